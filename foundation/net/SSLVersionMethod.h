// The TLS protocol versions a connection may be limited to, as settings and server configuration
// records store them (by ordinal or by the value's name).
//
// Contract: plain values, no state. `sslVerMax` stands for "the highest version available".
#pragma once

#include "foundation/params/Rtti.h"

enum TSSLVersionMethod { sslVerMax, sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2, sslVerTLS1_3 };
KESTROVA_ENUM_NAMES(TSSLVersionMethod, sslVerMax, sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2,
                    sslVerTLS1_3);

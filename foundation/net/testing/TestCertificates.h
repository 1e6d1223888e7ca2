// Throw-away TLS certificates for tests: a root made at test time and a server certificate it
// signs. Nothing here is committed or reused between runs.
//
// Contract: plain function, any thread; raises std::runtime_error when OpenSSL fails.
#pragma once

#include <QByteArray>
#include <QString>

struct TTestCertificates {
    QByteArray RootCertificatePem; // the root that signed the server certificate
    QByteArray ServerCertificatePem;
    QByteArray ServerKeyPem;
};

// A fresh root and a server certificate for `serverName` (a DNS name in the subject and the
// alternative names), valid from `validFrom` to `validUntil` seconds from now (by default from an
// hour ago for a day). P-256 keys.
TTestCertificates MakeTestCertificates(const QString& serverName, long validFrom = -3600,
                                       long validUntil = 86400);

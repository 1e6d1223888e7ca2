// The product's name for window captions, report variables and document metadata, so that every
// caller spells it the same way. Both texts are constants: not translated, not configurable.
//
// Contract: free functions; callable from any thread; nothing raises.
#pragma once

#include <QString>

// "Kestrova".
QString GetProductName();
// "Kestrova - IP Surveillance System".
QString GetProductTitle();

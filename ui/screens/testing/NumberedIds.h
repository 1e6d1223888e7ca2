// Test helper: the identifier 00000000-0000-0000-0000-<n as 12 digits>, readable in failures.
#pragma once

#include "foundation/util/DUID.h"

#include <QString>

inline TDUID Id(int n) {
    return TDUID::CreateNew(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Test support for the records that store points: a point's blob written field by field, as a
// writer elsewhere makes it (Integer "X" then "Y"), to read back or compare with what we write.
#pragma once

#include "foundation/params/CommParams.h"

#include <QByteArray>

inline QByteArray PointBlob(int x, int y) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("X"), x);
    params.CreateIntegerParam(QStringLiteral("Y"), y);
    return params.Serialize();
}

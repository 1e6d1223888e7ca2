// Test helpers that list what a parameter list holds, for comparing with the expected layout.
#pragma once

#include "foundation/params/CommParams.h"

#include <QStringList>

#include <gtest/gtest.h>

// "Name:type" of each parameter, in order.
inline QStringList ParamNamesAndTypes(const TCommParams& params) {
    QStringList out;
    for (int i = 0; i < params.Count(); ++i)
        out << QStringLiteral("%1:%2").arg(params.Param(i).Name()).arg(int(params.Param(i).ParamType()));
    return out;
}

// The names of the parameters of a serialized list, in order (a failed read fails the test).
inline QStringList BlobParamNames(const QByteArray& blob) {
    TCommParams params;
    EXPECT_TRUE(params.Deserialize(blob));
    QStringList names;
    for (int32_t i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    return names;
}

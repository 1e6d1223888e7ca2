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

// The names a parameter blob holds more than once (compared as a set compares them: the case of
// A to Z ignored), also inside every Bytes value that is itself a whole blob (a nested record or
// list item), each as its path of names: "Items/REC0/Name". A set refuses such a blob but keeps
// its parameters, which are listed here without any lookup.
inline QStringList DuplicatedParamNames(const QByteArray& blob, const QString& path = {}) {
    TCommParams params;
    params.Deserialize(blob);
    QStringList duplicates;
    QStringList seen;
    for (int32_t i = 0; i < params.Count(); ++i) {
        const TCommParam& param = params.Param(i);
        QString folded = param.Name();
        for (QChar& c : folded)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        const QString at = path.isEmpty() ? param.Name() : path + QLatin1Char('/') + param.Name();
        if (seen.contains(folded))
            duplicates << at;
        seen << folded;
        if (param.ParamType() == ptBytes)
            duplicates << DuplicatedParamNames(static_cast<const TCommParamBytes&>(param).Value, at);
    }
    return duplicates;
}

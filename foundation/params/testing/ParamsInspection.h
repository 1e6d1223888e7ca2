// Test helpers that list what a parameter list holds, for comparing with the expected layout.
#pragma once

#include "foundation/params/CommParams.h"

#include <QStringList>

#include <cstring>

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
// list item), each as its path of names: "Items/REC0/Name". The bytes are walked here, since a
// set refuses such a blob.
inline QStringList DuplicatedParamNames(const QByteArray& blob, const QString& path = {}) {
    struct TEntry {
        QString name;
        uint8_t type;
        QByteArray value;
    };
    QList<TEntry> entries;
    if (blob.size() < 5 || blob[0] != 1)
        return {};
    int32_t declared = 0;
    std::memcpy(&declared, blob.constData() + 1, 4);
    for (qsizetype p = 5; p < blob.size();) {
        const qsizetype nameSize = quint8(blob[p]);
        if (p + 1 + nameSize + 1 + 4 > blob.size())
            break;
        TEntry entry{
            QString::fromLatin1(blob.constData() + p + 1, nameSize), uint8_t(blob[p + 1 + nameSize]), {}};
        uint32_t valueSize = 0;
        std::memcpy(&valueSize, blob.constData() + p + 1 + nameSize + 1, 4);
        p += 1 + nameSize + 1 + 4;
        if (valueSize > uint32_t(blob.size() - p))
            break;
        entry.value = blob.mid(p, qsizetype(valueSize));
        p += qsizetype(valueSize);
        entries << entry;
    }
    if (entries.size() != declared)
        return {};
    QStringList duplicates;
    QStringList seen;
    for (const TEntry& entry : entries) {
        QString folded = entry.name;
        for (QChar& c : folded)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        const QString at = path.isEmpty() ? entry.name : path + QLatin1Char('/') + entry.name;
        if (seen.contains(folded))
            duplicates << at;
        seen << folded;
        if (entry.type == ptBytes)
            duplicates << DuplicatedParamNames(entry.value, at);
    }
    return duplicates;
}

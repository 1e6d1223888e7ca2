// Test support for records and commands: copies of parameter sets with parameters left out or
// changed, to build the blobs that older or broken writers send.
#pragma once

#include "foundation/params/CommParams.h"

#include <QStringList>

// Appends parameter `index` of `from` to `to`, with its name, type and value.
inline void CopyParam(const TCommParams& from, int32_t index, TCommParams& to) {
    const TCommParam& param = from.Param(index);
    const QString& name = param.Name();
    switch (param.ParamType()) {
    case ptInteger:
        to.CreateIntegerParam(name, from.ReadIntegerParam(name, rmStrict, 0));
        break;
    case ptCardinal:
        to.CreateCardinalParam(name, from.ReadCardinalParam(name, rmStrict, 0));
        break;
    case ptInt64:
        to.CreateInt64Param(name, from.ReadInt64Param(name, rmStrict, 0));
        break;
    case ptDouble:
        to.CreateDoubleParam(name, from.ReadDoubleParam(name, rmStrict, 0));
        break;
    case ptDateTime:
        to.CreateDateTimeParam(name, from.ReadDateTimeParam(name, rmStrict, 0));
        break;
    case ptBoolean:
        to.CreateBooleanParam(name, from.ReadBooleanParam(name, rmStrict, false));
        break;
    case ptAnsiString:
        to.CreateAnsiStringParam(name, from.ReadAnsiStringParam(name, rmStrict, {}));
        break;
    case ptString:
        to.CreateStringParam(name, from.ReadStringParam(name, rmStrict, {}));
        break;
    case ptBytes:
        to.CreateBytesParam(name, from.ReadBytesParam(name, rmStrict, {}));
        break;
    case ptSingle:
        to.CreateSingleParam(name, from.ReadSingleParam(name, rmStrict, 0));
        break;
    default:
        break;
    }
}

// The blob of `data`'s parameters without those named in `names`; each one named in `asText`
// instead becomes a String holding "1", as a writer of another type would leave it.
inline QByteArray BlobWithout(const QByteArray& data, const QStringList& names,
                              const QStringList& asText = {}) {
    TCommParams from;
    from.Deserialize(data);
    TCommParams to;
    for (int32_t i = 0; i < from.Count(); ++i) {
        const QString& name = from.Param(i).Name();
        if (asText.contains(name))
            to.CreateStringParam(name, QStringLiteral("1"));
        else if (!names.contains(name))
            CopyParam(from, i, to);
    }
    return to.Serialize();
}

// The names and wire types of a blob's parameters, in order, as "Name:type".
inline QStringList BlobLayout(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    QStringList layout;
    for (int32_t i = 0; i < params.Count(); ++i)
        layout << params.Param(i).Name() + QLatin1Char(':') +
                      QString::number(int(params.Param(i).ParamType()));
    return layout;
}

// TDadosEstiloMosaico: one screen style as the lists of styles hold it and as it travels.
//
// Byte form: the field form of foundation/params/Serialization.h, Integer "ID" (required on
// reading) and String "Dados" (a missing one reads as empty).
//
// Contract: a plain value without thread affinity; nothing raises.
#pragma once

#include "foundation/params/Serialization.h"

#include <QString>

struct TDadosEstiloMosaico {
    int32_t ID = 0;
    // The layout text (ScreenStylePositioning.h); empty for the automatic grid.
    QString Dados;

    QByteArray Serialize() const;
    // False when "ID" is missing or no Integer, bytes that are no blob included.
    bool Deserialize(const QByteArray& data);

    friend bool operator==(const TDadosEstiloMosaico&, const TDadosEstiloMosaico&) = default;
};
KESTROVA_RECORD_FIELDS(TDadosEstiloMosaico, KFIELD(ID), KFIELD(Dados));

inline QByteArray TDadosEstiloMosaico::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

inline bool TDadosEstiloMosaico::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

// The event vocabulary: event categories with their keys, and the event records and lists that
// travel between a server and its clients. The player raises no events; it only reads and writes
// the records that carry them.
//
// Byte forms:
//  - `TDadosEvento`: String "NAM" (name), Integer "TYP" (kind, required), String "IDE" (ID),
//    String "DTA" (the metadata as one packed list);
//  - `TListaEventos`: Integer "CO", then Bytes "REC0", "REC1" ... each an event's blob.
//
// Contract: value types without thread affinity; nothing here raises. Readers report false as
// each says, and counts read from data never create more items than the data holds.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

enum TEventCategoryType : uint8_t {
    tleUnknown,
    tleAlarmInput,
    tleDeviceCommunication,
    tleRecording,
    tleMotionDetection,
    tleManualEvent,
    tleScheduledEvent,
    tleGlobalEvent,
    tleAnalytics,
    tleLPR,
    tleTimer,
    tleAudioLevelDetection,
    tleServerFailover,
    tleDeviceEvent,
    tleKestrovaServer,
};
KESTROVA_ENUM_NAMES(TEventCategoryType, tleUnknown, tleAlarmInput, tleDeviceCommunication, tleRecording,
                    tleMotionDetection, tleManualEvent, tleScheduledEvent, tleGlobalEvent, tleAnalytics,
                    tleLPR, tleTimer, tleAudioLevelDetection, tleServerFailover, tleDeviceEvent,
                    tleKestrovaServer);
using TEventCategoryTypes = TSet<TEventCategoryType>;

// The key of a category ("ALARM_INPUT" ...); empty for `tleUnknown` and values past the last.
QString EventCategoryTypeToText(TEventCategoryType value);
// The first category whose key equals `text` without regard to case; `tleUnknown` when none.
TEventCategoryType TextToEventCategoryType(const QString& text);
// Each member's key followed by a comma, in ordinal order ("ALARM_INPUT,LPR,").
QString EventCategoryTypesToText(const TEventCategoryTypes& set);
// The categories of the comma-separated keys; blanks around keys are ignored, keys that name no
// category and empty parts are skipped.
TEventCategoryTypes TextToEventCategoryTypes(const QString& text);

// An object name with its kind; no stored form of its own.
struct TIDEventoObjeto {
    QString Nome;
    int32_t Tipo = 0;
};

// The metadata items of an event, in order, stored as one packed list (empty items left out).
class TEventMetadata {
public:
    QString Serialize() const;
    void Deserialize(const QString& value);
    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& items) { items_ = items; }
    friend bool operator==(const TEventMetadata&, const TEventMetadata&) = default;

private:
    QStringList items_;
};

struct TDadosEvento {
    QString NomeEvento;
    int32_t TipoEvento = 0;
    QString ID;
    TEventMetadata Metadata;

    QByteArray Serialize() const;
    // False when "TYP" is missing or not an Integer (also for bytes that are no blob); the fields
    // read before it keep their new values.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TDadosEvento&, const TDadosEvento&) = default;
};

struct TListaEventos {
    QList<TDadosEvento> Eventos;

    QByteArray Serialize() const;
    // The array takes "CO" entries (0 when missing; never more than the blob has parameters);
    // each "REC" item is required. After the first failure the remaining entries stay empty and
    // the result is false. Bytes that are no blob give an empty list and true.
    bool Deserialize(const QByteArray& data);
    void Clear() { Eventos.clear(); }
};

/*
 * Turns event categories into texts and events into blobs, and back. The blobs nest: a list stores
 * each event as a blob of its own, and an event stores its metadata packed into one string. Both
 * blob loads fill the object in place under `GuardedLoad`, so after a false result the object may
 * be partly changed.
 */
#include "domain/events/Events.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/util/PackedStrings.h"

#include <algorithm>
#include <array>

namespace {

// The position of a key is the ordinal of its category, and the functions below cast between the
// two, so the order must follow `TEventCategoryType`.
const std::array<QString, 15> kCategoryKeys = {
    QString(),
    QStringLiteral("ALARM_INPUT"),
    QStringLiteral("DEVICE_COMMUNICATION"),
    QStringLiteral("RECORDING"),
    QStringLiteral("MOTION_DETECTION"),
    QStringLiteral("MANUAL_EVENT"),
    QStringLiteral("SCHEDULED_EVENT"),
    QStringLiteral("GLOBAL_EVENT"),
    QStringLiteral("ANALYTICS"),
    QStringLiteral("LPR"),
    QStringLiteral("TIMER"),
    QStringLiteral("AUDIO_LEVEL_DETECTION"),
    QStringLiteral("FAILOVER"),
    QStringLiteral("DEVICE_EVENT"),
    QStringLiteral("SERVER_EVENT"),
};

} // namespace

QString EventCategoryTypeToText(TEventCategoryType value) {
    return size_t(value) < kCategoryKeys.size() ? kCategoryKeys[value] : QString();
}

// Letter case is ignored. An empty text equals the first key and so gives the value with ordinal 0
// without reaching the fallback.
TEventCategoryType TextToEventCategoryType(const QString& text) {
    for (size_t i = 0; i < kCategoryKeys.size(); ++i) {
        if (kCategoryKeys[i].compare(text, Qt::CaseInsensitive) == 0)
            return TEventCategoryType(i);
    }
    return tleUnknown;
}

// Every key is followed by a comma, the last one too: the set of ordinals 3 and 9 gives
// "RECORDING,LPR,". The order is that of the table.
QString EventCategoryTypesToText(const TEventCategoryTypes& set) {
    QString text;
    for (size_t i = 0; i < kCategoryKeys.size(); ++i) {
        if (set.Contains(TEventCategoryType(i)))
            text += kCategoryKeys[i] + ',';
    }
    return text;
}

// A part that matches no key is dropped without failing the rest, so "RECORDING,FOO,LPR" gives two
// categories.
TEventCategoryTypes TextToEventCategoryTypes(const QString& text) {
    QStringList parts;
    StringArraySplit(parts, text, ',');
    TEventCategoryTypes set;
    for (const QString& part : parts) {
        const TEventCategoryType value = TextToEventCategoryType(part);
        if (value != tleUnknown)
            set.Include(value);
    }
    return set;
}

QString TEventMetadata::Serialize() const {
    return PackStringList(items_);
}

void TEventMetadata::Deserialize(const QString& value) {
    UnpackWholeStringList(value, items_);
}

QByteArray TDadosEvento::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("NAM"), NomeEvento);
    params.CreateIntegerParam(QStringLiteral("TYP"), TipoEvento);
    params.CreateStringParam(QStringLiteral("IDE"), ID);
    params.CreateStringParam(QStringLiteral("DTA"), Metadata.Serialize());
    return params.Serialize();
}

bool TDadosEvento::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        NomeEvento = params.ReadStringParam(u"NAM", rmUseDefaultOnException, {});
        // "TYP" is the one field that must be there, as an Integer. It is checked by hand because
        // the read below would turn its absence into a plausible 0. On this exit `NomeEvento` is
        // already overwritten, while the other members keep their old values.
        const TCommParam* kind = params.FindParam(u"TYP");
        if (kind == nullptr || kind->ParamType() != ptInteger)
            return false;
        TipoEvento = params.ReadIntegerParam(u"TYP", rmUseDefaultOnException, 0);
        ID = params.ReadStringParam(u"IDE", rmUseDefaultOnException, {});
        Metadata.Deserialize(params.ReadStringParam(u"DTA", rmUseDefaultOnException, {}));
        return true;
    });
}

QByteArray TListaEventos::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), int32_t(Eventos.size()));
    for (qsizetype i = 0; i < Eventos.size(); ++i)
        params.CreateBytesParam(QStringLiteral("REC%1").arg(i), Eventos[i].Serialize());
    return params.Serialize();
}

bool TListaEventos::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        // The declared count comes from the data and is capped before it sizes the list. With "CO"
        // and two records there are three parameters, so a declared 1000000 becomes 2; a negative
        // count becomes 0.
        const int32_t declared = params.ReadIntegerParam(u"CO", rmUseDefaultOnException, 0);
        // Each event needs a parameter of its own besides "CO".
        const int32_t count = std::clamp(declared, 0, std::max(params.Count() - 1, 0));
        // Replaces any old events with default ones. If record i fails, the list keeps its full
        // size, with the events after i still at their defaults.
        Eventos = QList<TDadosEvento>(count);
        for (int32_t i = 0; i < count; ++i) {
            const QString name = QStringLiteral("REC%1").arg(i);
            const TCommParam* item = params.FindParam(name);
            if (item == nullptr || item->ParamType() != ptBytes ||
                !Eventos[i].Deserialize(params.ReadBytesParam(name, rmUseDefaultOnException, {})))
                return false;
        }
        // A capped count is a failure even if each record present was read: 5 declared with two
        // records leaves two events and gives false.
        return count == declared;
    });
}

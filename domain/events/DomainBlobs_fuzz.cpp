// Fuzz target: the domain's blobs that arrive in configurations, exports and command frames:
// schedules (new blobs and older texts), events and their metadata, system objects and groups and
// their lists, action sets (new and older forms), counted action lists and their records, e-mail
// actions and string arrays. Reading must never crash, leak or allocate beyond the data; a record
// that reads whole must write back a blob that reads back to the same blob.
#include "domain/base/EventActionData.h"
#include "domain/base/EventActions.h"
#include "domain/base/Schedule.h"
#include "domain/events/Events.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/FuzzRoundTrip.h"
#include "foundation/params/SerializableStringArray.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    TSchedule schedule;
    schedule.Load(bytes, QStringLiteral("1"));
    schedule.GetValueAt(44087.5);
    TSchedule older;
    older.Load(TSchedule::ConvertOldData(text, size % 2 == 0), QStringLiteral("1"));

    FuzzReadAndWriteBack<TDadosEvento>(bytes);
    TListaEventos events;
    events.Deserialize(bytes);
    TEventMetadata metadata;
    metadata.Deserialize(text);

    FuzzReadAndWriteBack<TSystemObjectData>(bytes);
    FuzzReadAndWriteBack<TSystemObjectGroupData>(bytes);
    FuzzReadAndWriteBack<TSystemObjectID>(bytes);
    TSystemObjectData fields;
    fields.DeserializeFields(bytes);
    TSystemObjectDataList objects;
    objects.Deserialize(bytes);
    TSystemObjectGroupDataList groups;
    groups.Deserialize(bytes);

    TEventActions actions;
    actions.Deserialize(bytes);
    TEventActionRecordArray records;
    actions.GetActions(records);
    actions.DeserializeFields(bytes);
    actions.DeserializeOldFormat(text, size % 2 == 0);
    QList<QByteArray> items;
    LoadCountedItems(bytes, items);
    FuzzReadAndWriteBack<TEventActionRecord>(bytes);
    FuzzReadAndWriteBack<TEventActionSendEmailData>(bytes);

    TSerializableStringArray strings;
    strings.Deserialize(bytes);
    return 0;
}

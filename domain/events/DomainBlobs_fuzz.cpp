// Fuzz target: the domain's blobs that arrive in configurations, exports and command frames:
// schedules (new blobs and older texts), events and their metadata, system objects and groups and
// their lists, action sets (new and older forms), counted action lists and their records, e-mail
// actions and string arrays. The first byte picks the reader, so that each input is read once.
// Reading must never crash, leak or allocate beyond the data; a record that reads whole must write
// back a blob that reads back to the same blob.
#include "domain/base/EventActionData.h"
#include "domain/base/EventActions.h"
#include "domain/base/Schedule.h"
#include "domain/events/Events.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/FuzzRoundTrip.h"
#include "foundation/params/SerializableStringArray.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool older = size % 2 == 0;
    switch (data[0] % 17) {
    case 0: {
        TSchedule schedule;
        schedule.Load(bytes, QStringLiteral("1"));
        schedule.GetValueAt(44087.5);
        break;
    }
    case 1: {
        TSchedule schedule;
        schedule.Load(TSchedule::ConvertOldData(QString::fromUtf8(bytes), older), QStringLiteral("1"));
        break;
    }
    case 2:
        FuzzReadAndWriteBack<TDadosEvento>(bytes);
        break;
    case 3: {
        TListaEventos events;
        events.Deserialize(bytes);
        break;
    }
    case 4: {
        TEventMetadata metadata;
        metadata.Deserialize(QString::fromUtf8(bytes));
        break;
    }
    case 5:
        FuzzReadAndWriteBack<TSystemObjectData>(bytes);
        break;
    case 6:
        FuzzReadAndWriteBack<TSystemObjectGroupData>(bytes);
        break;
    case 7:
        FuzzReadAndWriteBack<TSystemObjectID>(bytes);
        break;
    case 8: {
        TSystemObjectData fields;
        fields.DeserializeFields(bytes);
        break;
    }
    case 9: {
        TSystemObjectDataList objects;
        objects.Deserialize(bytes);
        break;
    }
    case 10: {
        TSystemObjectGroupDataList groups;
        groups.Deserialize(bytes);
        break;
    }
    case 11: {
        TEventActions actions;
        actions.Deserialize(bytes);
        TEventActionRecordArray records;
        actions.GetActions(records);
        break;
    }
    case 12: {
        TEventActions actions;
        actions.DeserializeFields(bytes);
        actions.DeserializeOldFormat(QString::fromUtf8(bytes), older);
        break;
    }
    case 13: {
        QList<QByteArray> items;
        LoadCountedItems(bytes, items);
        break;
    }
    case 14:
        FuzzReadAndWriteBack<TEventActionRecord>(bytes);
        break;
    case 15:
        FuzzReadAndWriteBack<TEventActionSendEmailData>(bytes);
        break;
    default: {
        TSerializableStringArray strings;
        strings.Deserialize(bytes);
        break;
    }
    }
    return 0;
}

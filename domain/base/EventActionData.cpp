/*
 * Turns event actions and their settings records into parameter blobs and back. A record of
 * settings becomes a blob that a caller stores as `ActionData` of an action record, and arrays of
 * records go through the counted list form, so blobs nest inside blobs. Readers reset their target
 * before parsing, so a failed read leaves defaults or the elements read so far, and old values do
 * not survive. Writer and reader agree only through the parameter names, so a name has to change
 * on both sides together.
 */
#include "domain/base/EventActionData.h"

#include "domain/base/TypedFields.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/ParamName.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by the ordinal of `TEventActionType`, so the order must follow the enum. A type added
// there without a key here would get an empty string, and an empty text would then read as that
// type instead of `eaNone`.
const std::array<QString, kEventActionTypeCount> kActionKeys = {
    QString(),
    QStringLiteral("SEND_EMAIL"),
    QStringLiteral("SHOW_OBJECTS"),
    QStringLiteral("SHOW_SNAPSHOTS"),
    QStringLiteral("PLAY_SOUND"),
    QStringLiteral("SEND_MESSAGE"),
    QStringLiteral("REQUEST_ACK"),
    QStringLiteral("SEND_AUDIO_CLIP"),
    QStringLiteral("CALL_PRESET"),
    QStringLiteral("ACTIVATE_OUTPUT"),
    QStringLiteral("OBJECT_ACTIVATION"),
    QStringLiteral("HTTP_REQUEST"),
    QStringLiteral("CREATE_BOOKMARK"),
    QStringLiteral("DOWNLOAD_MEDIA"),
    QStringLiteral("CREATE_TIMER"),
};

template <typename Record>
QByteArray SaveArray(const QList<Record>& array) {
    QList<QByteArray> items;
    items.reserve(array.size());
    for (const Record& element : array)
        items << element.Serialize();
    return SaveCountedItems(items);
}

// The result covers only the list itself. An element whose own blob cannot be read still takes its
// place in the array, so the elements after it keep their positions.
template <typename Record>
bool LoadArray(const QByteArray& data, QList<Record>& array) {
    array.clear();
    QList<QByteArray> items;
    const bool complete = LoadCountedItems(data, items);
    for (const QByteArray& item : items) {
        Record element;
        element.Deserialize(item);
        array << element;
    }
    return complete;
}

} // namespace

// The ordinal is checked before it indexes the table because the enum's byte can hold values past
// the last type, for instance 200, which gives an empty key.
QString EventActionTypeKey(TEventActionType type) {
    return size_t(type) < kActionKeys.size() ? kActionKeys[type] : QString();
}

TEventActionType EventActionTypeFromKey(const QString& text) {
    // Starts at 1 because entry 0 is the empty key of `eaNone`, which is the answer for an
    // unmatched text anyway. The comparison is case-sensitive: "send_email" gives `eaNone`.
    for (size_t i = 1; i < kActionKeys.size(); ++i) {
        if (kActionKeys[i] == text)
            return TEventActionType(i);
    }
    return eaNone;
}

QString EventActionTypeToText(const TEventActionRecord& record) {
    return EventActionTypeKey(record.ActionType);
}

QByteArray SaveCountedItems(const QList<QByteArray>& items) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Count"), int32_t(items.size()));
    // Names count from 1 while the list counts from 0, so `items[0]` goes under "Item1". Three
    // items make four parameters, the relation on which the reader bases its cap.
    for (qsizetype i = 0; i < items.size(); ++i)
        params.CreateBytesParam(TParamName(u"Item", i + 1), items[i]);
    return params.Serialize();
}

bool LoadCountedItems(const QByteArray& data, QList<QByteArray>& items) {
    items.clear();
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    const int32_t declared = params.ReadIntegerParam(u"Count", rmUseDefaultOnException, 0);
    // Every element needs a parameter of its own besides "Count", so a count beyond them only
    // reads what is there and reports false.
    const int32_t count = std::min(declared, params.Count() - 1);
    for (int32_t i = 1; i <= count; ++i) {
        // The type must be checked before the cast below, which does not check it. A gap or a
        // wrong type ends the reading, and the items before it stay in the list.
        const TCommParam* item = params.FindParam(TParamName(u"Item", i));
        if (item == nullptr || item->ParamType() != ptBytes)
            return false;
        items << static_cast<const TCommParamBytes*>(item)->Value;
    }
    // With "Count" 5 but only three items, the blob has four parameters, so `count` is 3: three
    // items are read and the result is false. A negative "Count" skips the loop and is false too.
    return declared >= 0 && count == declared;
}

// Defaults come first so that a field the blob lacks gets its default, such as 8600 for `Port`,
// and not what the record held before.
#define KESTROVA_TYPED_FORM(Record)                                                                          \
    QByteArray Record::Serialize() const {                                                                   \
        return SerializeTypedFields(*this);                                                                  \
    }                                                                                                        \
    bool Record::Deserialize(const QByteArray& data) {                                                       \
        SetDefaults();                                                                                       \
        return DeserializeTypedFields(*this, data);                                                          \
    }

KESTROVA_TYPED_FORM(TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer)
KESTROVA_TYPED_FORM(TEventActionSendEmailAttachCameraImageDataPlaybackLink)
KESTROVA_TYPED_FORM(TEventActionShowObjectsData)
KESTROVA_TYPED_FORM(TEventActionShowSnapshotsData)
KESTROVA_TYPED_FORM(TEventActionPlaySoundData)
KESTROVA_TYPED_FORM(TEventActionSendMessageData)
KESTROVA_TYPED_FORM(TEventActionRequestAcknowledgeData)
KESTROVA_TYPED_FORM(TEventActionSendAudioClipData)
KESTROVA_TYPED_FORM(TEventActionCallPresetRecord)
KESTROVA_TYPED_FORM(TEventActionCallPresetData)
KESTROVA_TYPED_FORM(TEventActionActivateOutputRecord)
KESTROVA_TYPED_FORM(TEventActionActivateOutputData)
KESTROVA_TYPED_FORM(TEventActionObjectActivationData)
KESTROVA_TYPED_FORM(TEventActionHTTPRequestData)
KESTROVA_TYPED_FORM(TEventActionCreateBookmarkData)
KESTROVA_TYPED_FORM(TEventActionDownloadMediaData)
KESTROVA_TYPED_FORM(TEventActionCreateTimerData)

#undef KESTROVA_TYPED_FORM

QByteArray TEventActionSendEmailData::Serialize() const {
    // Written by hand, not from a field list, because the attachment settings are flattened into
    // this blob and two of them travel under names other than their members'.
    TCommParams params;
    params.CreateStringParam(QStringLiteral("EmailGroup"), EmailGroup);
    params.CreateStringParam(QStringLiteral("MessageText"), MessageText);
    params.CreateBooleanParam(QStringLiteral("AttachCameraImage"), AttachCameraImage.AttachCameraImage);
    params.CreateIntegerParam(QStringLiteral("AttachCameraImageQuantity"), AttachCameraImage.NumberOfImages);
    params.CreateStringParam(QStringLiteral("AttachCameraImageCameras"), AttachCameraImage.Cameras);
    params.CreateBytesParam(QStringLiteral("Playback"), Playback.Serialize());
    params.CreateIntegerParam(QStringLiteral("SMSType"), int32_t(SMSType));
    return params.Serialize();
}

bool TEventActionSendEmailData::Deserialize(const QByteArray& data) {
    SetDefaults();
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    // Each read passes the field's current value as the fallback. After `SetDefaults` that is the
    // default, so a missing "AttachCameraImageQuantity" leaves 1.
    EmailGroup = params.ReadStringParam(u"EmailGroup", rmUseDefaultOnException, EmailGroup);
    MessageText = params.ReadStringParam(u"MessageText", rmUseDefaultOnException, MessageText);
    TEventActionSendEmailAttachCameraImageData& attach = AttachCameraImage;
    attach.AttachCameraImage =
        params.ReadBooleanParam(u"AttachCameraImage", rmUseDefaultOnException, attach.AttachCameraImage);
    attach.NumberOfImages =
        params.ReadIntegerParam(u"AttachCameraImageQuantity", rmUseDefaultOnException, attach.NumberOfImages);
    attach.Cameras =
        params.ReadStringParam(u"AttachCameraImageCameras", rmUseDefaultOnException, attach.Cameras);
    // The nested result is dropped on purpose of the return value: only the outer blob decides
    // whether this record reads as true.
    if (params.ParamExists(QStringLiteral("Playback")))
        Playback.Deserialize(params.ReadBytesParam(u"Playback", rmUseDefaultOnException, {}));
    // The integer is narrowed to a byte and not compared with the named values: 1 gives
    // `smPersonalized`, while 7 stays 7 and is written back as 7.
    SMSType = TEventActionSendEmailSMSType(
        uint8_t(params.ReadIntegerParam(u"SMSType", rmUseDefaultOnException, int32_t(SMSType))));
    return true;
}

// Replaces the whole stored list; an empty array still stores a list blob, with "Count" 0.
void TEventActionCallPresetData::SetPresets(const TEventActionCallPresetRecordArray& presets) {
    Presets = SaveArray(presets);
}

bool TEventActionCallPresetData::GetPresets(TEventActionCallPresetRecordArray& presets) const {
    return LoadArray(Presets, presets);
}

void TEventActionActivateOutputData::SetOutputs(const TEventActionActivateOutputRecordArray& outputs) {
    Outputs = SaveArray(outputs);
}

// The array passed in is cleared first, even when `Outputs` turns out not to be a list.
bool TEventActionActivateOutputData::GetOutputs(TEventActionActivateOutputRecordArray& outputs) const {
    return LoadArray(Outputs, outputs);
}

// The type travels as its key and not as its ordinal, so stored records do not depend on the
// enum's numbering. `ActionData` is written as it stands; nothing here checks that it fits the
// type.
QByteArray TEventActionRecord::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("ActionType"), EventActionTypeToText(*this));
    params.CreateBytesParam(QStringLiteral("ActionData"), ActionData);
    params.CreateBytesParam(QStringLiteral("Schedule"), Schedule);
    return params.Serialize();
}

bool TEventActionRecord::Deserialize(const QByteArray& data) {
    Clear();
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    // An unknown key does not fail the load: the data and schedule are still taken, but the key
    // text is not kept, so saving the record again writes an empty "ActionType".
    ActionType = EventActionTypeFromKey(params.ReadStringParam(u"ActionType", rmUseDefaultOnException, {}));
    ActionData = params.ReadBytesParam(u"ActionData", rmUseDefaultOnException, {});
    Schedule = params.ReadBytesParam(u"Schedule", rmUseDefaultOnException, {});
    return true;
}

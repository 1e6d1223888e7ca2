#include "domain/base/EventActions.h"

#include "domain/base/Schedule.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/ParamName.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>
#include <algorithm>

void TEventActions::SetDefaults() {
    *this = TEventActions();
}

void TEventActions::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateBytesParam(TParamName(prefix, u"Actions"), Actions);
    params.CreateStringParam(TParamName(prefix, u"ReceiversUserGroups"), Receivers.UserGroups);
    params.CreateStringParam(TParamName(prefix, u"ReceiversUsers"), Receivers.Users);
}

void TEventActions::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    SetDefaults();
    Actions = params.ReadBytesParam(TParamName(prefix, u"Actions"), rmUseDefaultOnException, {});
    Receivers.UserGroups =
        params.ReadStringParam(TParamName(prefix, u"ReceiversUserGroups"), rmUseDefaultOnException, {});
    Receivers.Users =
        params.ReadStringParam(TParamName(prefix, u"ReceiversUsers"), rmUseDefaultOnException, {});
}

namespace {

QByteArray SerializedParams(const TEventActions& actions) {
    TCommParams params;
    actions.SaveParams(params, QString());
    return params.Serialize();
}

} // namespace

QByteArray TEventActions::Serialize() const {
    // Most owners (rules, event sources) hold no actions and no receivers: the blob of such a set
    // is made once. A set read from the older text holds the shared list of no actions.
    static const TEventActions kNone = [] {
        TEventActions none;
        none.SetActions({});
        return none;
    }();
    static const QByteArray kEmptyBlob = SerializedParams(TEventActions());
    static const QByteArray kNoneBlob = SerializedParams(kNone);
    if (Receivers.UserGroups.isEmpty() && Receivers.Users.isEmpty()) {
        if (Actions.isEmpty())
            return kEmptyBlob;
        if (Actions.constData() == kNone.Actions.constData() && Actions.size() == kNone.Actions.size())
            return kNoneBlob;
    }
    return SerializedParams(*this);
}

bool TEventActions::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        ReadParams(params, QString());
        return true;
    });
}

QByteArray TEventActions::SerializeFields() const {
    return TRecordSerialization::Serialize(*this);
}

bool TEventActions::DeserializeFields(const QByteArray& data) {
    SetDefaults();
    return TRecordSerialization::Deserialize(*this, data);
}

void TEventActions::SetActions(const TEventActionRecordArray& actions) {
    // Every set without actions holds the same list, made once.
    static const QByteArray kNoActions = SaveCountedItems({});
    if (actions.isEmpty()) {
        Actions = kNoActions;
        return;
    }
    QList<QByteArray> items;
    items.reserve(actions.size());
    for (const TEventActionRecord& action : actions)
        items << action.Serialize();
    Actions = SaveCountedItems(items);
}

bool TEventActions::GetActions(TEventActionRecordArray& actions) const {
    actions.clear();
    QList<QByteArray> items;
    const bool complete = LoadCountedItems(Actions, items);
    for (const QByteArray& item : items) {
        TEventActionRecord action;
        action.Deserialize(item);
        actions << action;
    }
    return complete;
}

bool TEventActions::Deserialize(const QByteArray& newFormat, const QString& oldFormat,
                                bool decompressOldFormat) {
    if (!newFormat.isEmpty())
        return Deserialize(newFormat);
    return DeserializeOldFormat(oldFormat, decompressOldFormat);
}

// The older action text: a packed list of named sections, each itself a packed list of named
// values. A section counts when its "AT" is exactly "1"; its "AG" is the action's schedule in
// the older schedule text. Sections, in the order of the resulting array:
//   "EM" send e-mail      "DGR" group, "DME" message, "ACIA" attach images ("1"), "ACIC"
//                         cameras, "SMS" SMS type
//   "IM" show objects     "DCA" objects
//   "SM" play sound       "DID" sound number n (file "AlarmNN.wav"), "DDR" play time
//   "ME" send message     "DME" message
//   "SC" request ack      "DSO" mandatory ("1")
//   "PR" call presets     "DPR" preset list: "CO" and "REG0" ... each "CAM", "ID"
//   "SA" activate outputs "DSA" output list: "CO" and "REG0" ... each "CAM" (a camera's output)
//                         or "NO" and "TP" (a device and its kind), and "ID" (the output)
//   "HR" HTTP request     "DMT" method, "DUR" URL, "DUS" user, "DPW" password, "DDT" data
//   "TI" create timer     "DTI" timers
//   "AR" receivers        "UGR" user groups, "USR" users
namespace {

QStringList Unpacked(const QString& text) {
    QStringList items;
    UnpackWholeStringList(text, items);
    return items;
}

QString Value(const QStringList& items, const char* name) {
    return FindNamedValue(items, QString::fromLatin1(name));
}

int IntegerOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// The entries of an older preset or output list, "CO" then "REG0", "REG1" ... The array gets
// "CO" entries, but never more than the list has items. `read` fills one entry from its items
// and tells whether it is valid; filling stops at the first entry that is missing or invalid,
// which keeps what was read of it, and the later entries stay empty.
template <typename Element, typename Read>
QList<Element> ReadOldList(const QString& text, Read read) {
    const QStringList items = Unpacked(text);
    const int count = std::clamp(IntegerOr(Value(items, "CO"), 0), 0, int(items.size()));
    QList<Element> entries(count);
    for (int i = 0; i < count; ++i) {
        const QString entry = FindNamedValue(items, QStringLiteral("REG%1").arg(i));
        if (entry.isEmpty() || !read(Unpacked(entry), entries[i]))
            break;
    }
    return entries;
}

bool ReadOldPreset(const QStringList& fields, TEventActionCallPresetRecord& preset) {
    preset.Camera = Value(fields, "CAM");
    bool numeric = false;
    const int id = Value(fields, "ID").toInt(&numeric);
    if (numeric)
        preset.Preset = id;
    return numeric && !preset.Camera.isEmpty();
}

bool ReadOldOutput(const QStringList& fields, TEventActionActivateOutputRecord& output) {
    output.Output = Value(fields, "ID");
    const QString camera = Value(fields, "CAM");
    if (!camera.isEmpty()) {
        output.DeviceName = camera;
        output.DeviceType = 0;
    } else {
        output.DeviceName = Value(fields, "NO");
        // A kind that is no number makes the entry invalid instead of failing the whole text.
        bool numeric = false;
        const int kind = Value(fields, "TP").toInt(&numeric);
        if (!numeric)
            return false;
        output.DeviceType = kind;
    }
    return !output.DeviceName.isEmpty() && !output.Output.isEmpty();
}

class TOldActionReader {
public:
    explicit TOldActionReader(const QStringList& items) : items_(items) {}

    // The items of section `name` when it is active, else nothing.
    bool Section(const char* name, QStringList& section) const {
        section = Unpacked(Value(items_, name));
        return Value(section, "AT") == QLatin1String("1");
    }

    // Each section is read once, so the array holds at most one action per type.
    void Put(TEventActionType type, const QStringList& section, const QByteArray& data) {
        actions_ << TEventActionRecord{type, data, TSchedule::ConvertOldData(Value(section, "AG"), false)};
    }

    const TEventActionRecordArray& Actions() const { return actions_; }

private:
    const QStringList& items_;
    TEventActionRecordArray actions_;
};

} // namespace

bool TEventActions::DeserializeOldFormat(const QString& oldFormat, bool decompress) {
    // Configurations without the older text (every one written since the byte form) hold no
    // section and no receivers: an action set without actions, made without reading sections.
    const QStringList items = oldFormat.isEmpty()
                                  ? QStringList()
                                  : Unpacked(decompress ? DecompressTextFromBase64(oldFormat) : oldFormat);
    SetDefaults();
    if (items.isEmpty()) {
        SetActions({});
        return true;
    }
    TOldActionReader reader(items);
    QStringList s;

    if (reader.Section("EM", s)) {
        TEventActionSendEmailData data;
        data.EmailGroup = Value(s, "DGR");
        data.MessageText = Value(s, "DME");
        data.AttachCameraImage.AttachCameraImage = Value(s, "ACIA") == QLatin1String("1");
        data.AttachCameraImage.Cameras = Value(s, "ACIC");
        data.SMSType = TEventActionSendEmailSMSType(uint8_t(IntegerOr(Value(s, "SMS"), smDefault)));
        reader.Put(eaSendEmail, s, data.Serialize());
    }
    if (reader.Section("IM", s)) {
        TEventActionShowObjectsData data;
        data.Objects = Value(s, "DCA");
        reader.Put(eaShowObjects, s, data.Serialize());
    }
    if (reader.Section("SM", s)) {
        TEventActionPlaySoundData data;
        data.Filename = QString::asprintf("Alarm%.2d.wav", IntegerOr(Value(s, "DID"), 1));
        data.PlayTime = IntegerOr(Value(s, "DDR"), 5);
        reader.Put(eaPlaySound, s, data.Serialize());
    }
    if (reader.Section("ME", s)) {
        TEventActionSendMessageData data;
        data.MessageText = Value(s, "DME");
        reader.Put(eaSendMessage, s, data.Serialize());
    }
    if (reader.Section("SC", s)) {
        TEventActionRequestAcknowledgeData data;
        data.Mandatory = Value(s, "DSO") == QLatin1String("1");
        reader.Put(eaRequestAck, s, data.Serialize());
    }
    if (reader.Section("PR", s)) {
        TEventActionCallPresetData data;
        data.SetPresets(ReadOldList<TEventActionCallPresetRecord>(Value(s, "DPR"), ReadOldPreset));
        reader.Put(eaCallPreset, s, data.Serialize());
    }
    if (reader.Section("SA", s)) {
        TEventActionActivateOutputData data;
        data.SetOutputs(ReadOldList<TEventActionActivateOutputRecord>(Value(s, "DSA"), ReadOldOutput));
        reader.Put(eaActivateOutput, s, data.Serialize());
    }
    if (reader.Section("HR", s)) {
        TEventActionHTTPRequestData data;
        data.HTTPMethod = TEventActionHTTPRequestMethod(uint8_t(IntegerOr(Value(s, "DMT"), rqHTTPGet)));
        data.URL = Value(s, "DUR");
        data.Username = Value(s, "DUS");
        data.Password = Value(s, "DPW");
        data.Data = Value(s, "DDT");
        reader.Put(eaHTTPRequest, s, data.Serialize());
    }
    if (reader.Section("TI", s)) {
        TEventActionCreateTimerData data;
        data.Timers = Value(s, "DTI");
        reader.Put(eaCreateTimer, s, data.Serialize());
    }

    SetActions(reader.Actions());
    const QStringList receivers = Unpacked(Value(items, "AR"));
    Receivers.UserGroups = Value(receivers, "UGR");
    Receivers.Users = Value(receivers, "USR");
    return true;
}

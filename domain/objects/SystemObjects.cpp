/*
 * Answers questions about system object types, packs object, group and reference records into
 * blobs, and keeps the object list that the commands carry. Type texts come from a table indexed
 * by ordinal, and ordinals beyond it get an empty text. TSystemObjectDataList adds a dictionary of
 * its groups to the base list; Add, Delete and Clear change the two together, and Assign and
 * LoadParams build on them. A group whose identifier is already present is refused, and LoadParams
 * reports that through a flag that Add sets.
 */
#include "domain/objects/SystemObjects.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"

#include <array>

// Both are filled by InitFixedSystemObjectGroupDUIDs during library initialisation, so code that
// runs in static initialisers cannot rely on them.
TDUID FixedSystemObjectGroupDUID0;
TDUID FixedSystemObjectGroupDUID1;

namespace {

// Key does not depend on the language and starts the sorting identifier of an object; DisplayKey
// is looked up in the translations for the user.
struct TTypeTexts {
    const char* Key;
    const char* DisplayKey;
};

// By ordinal; the display keys follow the ordinal minus one up to 18, except for I/O devices,
// whose key was given out later.
constexpr std::array<TTypeTexts, 25> kTypeTexts = {{
    {"", ""},
    {"CAMERA", "IDS_108000"},
    {"AUDIO_OUTPUT_DEVICE_GROUP", "IDS_108001"},
    {"IO_DEVICE", "IDS_108018"},
    {"ALERT_CONTACT", "IDS_108003"},
    {"ALERT_GROUP", "IDS_108004"},
    {"USER", "IDS_108005"},
    {"USER_GROUP", "IDS_108006"},
    {"SCREEN_STYLE", "IDS_108007"},
    {"MAP", "IDS_108008"},
    {"GLOBAL_EVENT", "IDS_108009"},
    {"SCHEDULED_EVENT", "IDS_108010"},
    {"ANALYTICS_CONFIGURATION", "IDS_108011"},
    {"LPR_CONFIGURATION", "IDS_108012"},
    {"LPR_LIST", "IDS_108013"},
    {"USER_SCREEN_VIEW", "IDS_108014"},
    {"PUBLIC_SCREEN_VIEW", "IDS_108015"},
    {"LPR_EVENT", "IDS_108016"},
    {"LPR_PLATE", "IDS_108017"},
    {"WEBPAGE", "IDS_108019"},
    {"FAILOVER_MONITOR", "IDS_108020"},
    {"LPR_PLATE_CATEGORY_GROUP", "IDS_108021"},
    {"CAMERA_GROUP", "IDS_108022"},
    {"OPERATIONAL_MAP", "IDS_108023"},
    {"SERVER", "IDS_108024"},
}};

[[maybe_unused]] const bool kFixedGroupsRegistered = [] {
    RegisterLibraryInitProc(&InitFixedSystemObjectGroupDUIDs);
    return true;
}();

// An identifier carried as its 16 bytes; anything else reads as all zero.
TDUID DUIDFromBytes(const QByteArray& bytes) {
    TDUID duid;
    duid.FromBytes(bytes);
    return duid;
}

} // namespace

void InitFixedSystemObjectGroupDUIDs() {
    FixedSystemObjectGroupDUID0 = TDUID::CreateNew(QStringLiteral("0B13C700-0000-0000-0000-F17735000000"));
    FixedSystemObjectGroupDUID1 = TDUID::CreateNew(QStringLiteral("0B13C700-0000-0000-0000-F17735000001"));
}

QString GetSystemObjectTypeKey(TSystemObjectType type) {
    // A type read from a frame can be any byte value, hence the range test: 24 is the last ordinal
    // with an entry, and 25 gives an empty string.
    return size_t(type) < kTypeTexts.size() ? QString::fromLatin1(kTypeTexts[type].Key) : QString();
}

QString GetSystemObjectTypeDisplayName(TSystemObjectType type) {
    // soUnknown has a table entry but no display name, so it returns before any translation is
    // looked up.
    if (type == soUnknown || size_t(type) >= kTypeTexts.size())
        return {};
    return GetLocalizedText(QString::fromLatin1(kTypeTexts[type].DisplayKey));
}

bool IsScreenViewObjectType(TSystemObjectType type) {
    return type == soUserScreenView || type == soPublicScreenView;
}

// Accepts the same six types that ScreenObjectCodeToSystemObjectType can return besides soUnknown,
// so a type added to one belongs in the other as well.
bool IsScreenObjectType(TSystemObjectType type) {
    switch (type) {
    case soCamera:
    case soMap:
    case soAnalyticsConfiguration:
    case soLPRConfiguration:
    case soWebPage:
    case soOperationalMap:
        return true;
    default:
        return false;
    }
}

// Decides which items TSystemObjectDataList mirrors in its dictionary. Accepting another type here
// would also make identifiers of that type unique within a list.
bool IsGroupObjectType(TSystemObjectType type) {
    return type == soCameraGroup;
}

// A camera group maps to itself, so applying this twice gives the same answer as once.
TSystemObjectType GetGroupObjectType(TSystemObjectType type) {
    return type == soCamera || type == soCameraGroup ? soCameraGroup : soUnknown;
}

TSystemObjectType ScreenObjectCodeToSystemObjectType(int32_t code) {
    // Codes 0 and 1 both stand for a camera, so a type cannot be turned back into a single code.
    // Code 2 gives soMap and 6 soOperationalMap, while -1 and 7 give soUnknown.
    static constexpr TSystemObjectType kTypes[] = {
        soCamera, soCamera, soMap, soAnalyticsConfiguration, soLPRConfiguration, soWebPage, soOperationalMap};
    return code >= 0 && code < int32_t(std::size(kTypes)) ? kTypes[code] : soUnknown;
}

// Writes the hand-made form, with identifiers as bytes. SerializeFields produces a separate form,
// and each has to be read by its own counterpart.
QByteArray TSystemObjectData::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("ObjectType"), int32_t(ObjectType));
    params.CreateBytesParam(QStringLiteral("ObjectDUID"), ObjectDUID.ToBytes());
    params.CreateStringParam(QStringLiteral("ObjectName"), ObjectName);
    params.CreateStringParam(QStringLiteral("ObjectDescription"), ObjectDescription);
    params.CreateBytesParam(QStringLiteral("ObjectGroup"), ObjectGroup.ToBytes());
    params.CreateBytesParam(QStringLiteral("ObjectData"), ObjectData);
    return params.Serialize();
}

bool TSystemObjectData::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    try {
        // The two identifiers are optional and fall back to all zero; the other four values are
        // required. Members are assigned as they are read, so a blob without "ObjectName" returns
        // false with the identifier and type already replaced.
        ObjectDUID = DUIDFromBytes(params.ReadBytesParam(u"ObjectDUID", rmUseDefaultOnException, {}));
        ObjectType = TSystemObjectType(uint8_t(params.ReadIntegerParam(u"ObjectType", rmStrict, 0)));
        ObjectName = params.ReadStringParam(u"ObjectName", rmStrict, {});
        ObjectDescription = params.ReadStringParam(u"ObjectDescription", rmStrict, {});
        ObjectData = params.ReadBytesParam(u"ObjectData", rmStrict, {});
        ObjectGroup = DUIDFromBytes(params.ReadBytesParam(u"ObjectGroup", rmUseDefaultOnException, {}));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

QByteArray TSystemObjectData::SerializeFields() const {
    return TRecordSerialization::Serialize(*this);
}

bool TSystemObjectData::DeserializeFields(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QString TSystemObjectData::GetSortingIdent(TSystemObjectType type, const TDUID& duid, const QString& name) {
    // Without an identifier the name has to tell objects of one type apart. With one, the name is
    // left out, so renaming an object does not move it in a sorted list.
    if (duid.IsEmpty())
        return GetSystemObjectTypeKey(type) + duid.ToString() + name;
    return GetSystemObjectTypeKey(type) + duid.ToString().toLower();
}

QByteArray TSystemObjectGroupData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TSystemObjectGroupData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TSystemObjectID::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TSystemObjectID::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

int TSystemObjectDataList::Compare(const TSystemObjectData& a, const TSystemObjectData& b) const {
    // The type key leads the compared text, so types sort by key and not by ordinal: ALERT_CONTACT
    // (4) comes before CAMERA (1). Two objects with the same type and identifier compare as equal
    // whatever their names.
    return CompareTextNoCase(a.GetSortingIdent(), b.GetSortingIdent());
}

int TSystemObjectDataList::Add(const TSystemObjectData& data) {
    const bool group = IsGroupObjectType(data.ObjectType);
    // The dictionary is asked first, so a refused item leaves the list and the dictionary as
    // they were.
    if (group && groups_.ContainsKey(data.ObjectDUID)) {
        // Stays set until the next LoadParams, which needs it to report the refusal; a direct
        // caller of Add sees the -1.
        refused_ = true;
        return -1;
    }
    const int index = TSerializableSimpleDataList::Add(data);
    if (group)
        groups_.Add(data.ObjectDUID,
                    TSystemObjectGroupData::Create(data.ObjectDUID, data.ObjectName, data.ObjectGroup));
    return index;
}

int TSystemObjectDataList::Add(TSystemObjectType objectType, const TDUID& objectDUID,
                               const QString& objectName, const QString& objectDescription,
                               const TDUID& objectGroup, const QByteArray& objectData) {
    // Goes through the other overload, so the check for a repeated group applies here too.
    return Add(
        TSystemObjectData{objectType, objectDUID, objectName, objectDescription, objectGroup, objectData});
}

void TSystemObjectDataList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // The dictionary entry is removed while this reference is still good; after the base Delete
    // the item it names may be gone.
    const TSystemObjectData& item = GetItem(index);
    if (IsGroupObjectType(item.ObjectType))
        groups_.Remove(item.ObjectDUID);
    TSerializableSimpleDataList::Delete(index);
}

void TSystemObjectDataList::Clear() {
    TSerializableSimpleDataList::Clear();
    // An entry left behind would make Add refuse a group that the emptied list no longer holds.
    groups_.Clear();
}

void TSystemObjectDataList::Assign(const TSimpleDataList<TSystemObjectData>* list) {
    // The list is emptied before the source is read, so the source must be a different list; a
    // null source just leaves this one empty.
    Clear();
    if (list == nullptr)
        return;
    // Items go in unsorted and the list sorts once at the end, as it does when switched to sorted.
    const bool wasSorted = Sorted();
    sorted_ = false;
    // Passing each item through Add refills the dictionary. A repeated group is skipped here as
    // well, and since nothing is returned, a caller who needs to know has to compare the counts.
    for (const TSystemObjectData& item : *list)
        Add(item.ObjectType, item.ObjectDUID, item.ObjectName, item.ObjectDescription, item.ObjectGroup,
            item.ObjectData);
    SetSorted(wasSorted);
}

bool TSystemObjectDataList::LoadParams(TCommParams& params) {
    // Reset first, so a refusal from an earlier Add or load does not fail this one. A frame with
    // two groups of one identifier then loads the first and returns false, even when the base load
    // itself succeeds.
    refused_ = false;
    const bool loaded = TSerializableSimpleDataList::LoadParams(params);
    return loaded && !refused_;
}

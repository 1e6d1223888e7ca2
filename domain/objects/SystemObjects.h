// System objects: what an administrator configures on a server (cameras, devices, users,
// screen styles and views, maps, events, analytics and LPR configurations, servers), each a
// typed record with an identifier, a name, a description, the group (folder) it sits in and an
// opaque data blob holding the object's own configuration record.
//
// Contract:
//  1. Records are plain values; lists belong to the thread that uses them and own their items
//     and group dictionary. No locks, no settings.
//  2. Nothing here raises: readers report false, list operations with an index outside the list
//     do nothing where said, and a group that is already in a list's dictionary is refused.
//  3. The two fixed group identifiers are set by the library initialisation list; nothing in the
//     player reads them.
#pragma once

#include "foundation/params/Dictionaries.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/DUID.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

enum TSystemObjectType : uint8_t {
    soUnknown,
    soCamera,
    soAudioOutputDeviceGroup,
    soIODevice,
    soAlertContact,
    soAlertGroup,
    soUser,
    soUserGroup,
    soScreenStyle,
    soMap,
    soGlobalEvent,
    soScheduledEvent,
    soAnalyticsConfiguration,
    soLPRConfiguration,
    soLPRList,
    soUserScreenView,
    soPublicScreenView,
    soLPREvent,
    soLPRPlate,
    soWebPage,
    soFailoverMonitor,
    soLPRPlateCategoryGroup,
    soCameraGroup,
    soOperationalMap,
    soKestrovaServer,
};
KESTROVA_ENUM_NAMES(TSystemObjectType, soUnknown, soCamera, soAudioOutputDeviceGroup, soIODevice,
                    soAlertContact, soAlertGroup, soUser, soUserGroup, soScreenStyle, soMap, soGlobalEvent,
                    soScheduledEvent, soAnalyticsConfiguration, soLPRConfiguration, soLPRList,
                    soUserScreenView, soPublicScreenView, soLPREvent, soLPRPlate, soWebPage,
                    soFailoverMonitor, soLPRPlateCategoryGroup, soCameraGroup, soOperationalMap,
                    soKestrovaServer);

using TSystemObjectTypeArray = QList<TSystemObjectType>;
using TSystemObjectTypes = TSet<TSystemObjectType>;

// What happened to an object, in change notifications.
enum TSystemObjectUpdateType : uint8_t { souNone, souAdded, souModified, souDeleted };
KESTROVA_ENUM_NAMES(TSystemObjectUpdateType, souNone, souAdded, souModified, souDeleted);

// Whether a query configures objects or serves a user's own use of them.
enum TSystemObjectQueryType : uint8_t { sqRegistration, sqUser };

// What a list query returns besides identity.
enum TSystemObjectRegistrationGetSystemObjectsDataType : uint8_t { odNoData, odData, odExtendedColumns };

// The key text of a type ("CAMERA" ...); empty for `soUnknown` and values past the last type.
QString GetSystemObjectTypeKey(TSystemObjectType type);
// The translated name of a type; empty for `soUnknown` and values past the last type.
QString GetSystemObjectTypeDisplayName(TSystemObjectType type);
bool IsScreenViewObjectType(TSystemObjectType type);
// The types a screen pane shows directly.
bool IsScreenObjectType(TSystemObjectType type);
bool IsGroupObjectType(TSystemObjectType type);
// `soCameraGroup` for cameras and camera groups, `soUnknown` for every other type.
TSystemObjectType GetGroupObjectType(TSystemObjectType type);
// The type of an object code of screen-view texts (0 and 1 cameras, 2 maps, 3 analytics, 4 LPR,
// 5 web pages, 6 operational maps); `soUnknown` for any other code.
TSystemObjectType ScreenObjectCodeToSystemObjectType(int32_t code);

// Two forms:
//  - `Serialize`/`Deserialize`, the object's own blob: Integer "ObjectType" (ordinal), Bytes
//    "ObjectDUID" (16 bytes), String "ObjectName", String "ObjectDescription", Bytes
//    "ObjectGroup" (16 bytes), Bytes "ObjectData". Reading requires "ObjectType", "ObjectName",
//    "ObjectDescription" and "ObjectData" with their types; an identifier that is missing or not
//    16 bytes reads as all zero. Fields read before a failure keep their new values.
//  - `SerializeFields`/`DeserializeFields`, the field form of records that embed one as a field:
//    the type by its value name and the identifiers as text.
struct TSystemObjectData {
    TSystemObjectType ObjectType = soUnknown;
    TDUID ObjectDUID;
    QString ObjectName;
    QString ObjectDescription;
    // All zero when the object belongs to no group.
    TDUID ObjectGroup;
    QByteArray ObjectData;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    QByteArray SerializeFields() const;
    bool DeserializeFields(const QByteArray& data);

    // The type's key followed by the identifier's lower-case text; for an object without an
    // identifier the key, the all-zero identifier's text and the name. Sorted lists order by it.
    static QString GetSortingIdent(TSystemObjectType type, const TDUID& duid, const QString& name);
    QString GetSortingIdent() const { return GetSortingIdent(ObjectType, ObjectDUID, ObjectName); }

    friend bool operator==(const TSystemObjectData&, const TSystemObjectData&) = default;
};
KESTROVA_RECORD_FIELDS(TSystemObjectData, KFIELD(ObjectType), KFIELD(ObjectDUID), KFIELD(ObjectName),
                       KFIELD(ObjectDescription), KFIELD(ObjectGroup), KFIELD(ObjectData));

// A folder of the object tree. Blob: the field form, String "DUID", "Name", "Parent" (identifiers
// as text), all optional on reading.
struct TSystemObjectGroupData {
    TDUID DUID;
    QString Name;
    // All zero at the top level.
    TDUID Parent;

    static TSystemObjectGroupData Create(const TDUID& duid, const QString& name, const TDUID& parent) {
        return {duid, name, parent};
    }
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TSystemObjectGroupData&, const TSystemObjectGroupData&) = default;
};
KESTROVA_RECORD_FIELDS(TSystemObjectGroupData, KFIELD(DUID), KFIELD(Name), KFIELD(Parent));

// A short reference. Blob: the field form, String "ObjectDUID" (text) and String "ObjectName".
struct TSystemObjectID {
    TDUID ObjectDUID;
    QString ObjectName;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TSystemObjectID&, const TSystemObjectID&) = default;
};
KESTROVA_RECORD_FIELDS(TSystemObjectID, KFIELD(ObjectDUID), KFIELD(ObjectName));

// Lists in the form "CO" and "REC0" ..., each item in its record's blob; insertion order.
class TSystemObjectGroupDataList : public TSerializableSimpleDataList<TSystemObjectGroupData> {};
class TSystemObjectIDList : public TSerializableSimpleDataList<TSystemObjectID> {};
using TSystemObjectGroupDataDictionary = TDUIDIndexedDictionary<TSystemObjectGroupData>;

// Objects with a dictionary of the group objects among them (the group view of each: its
// identifier, name and parent group), kept in step with the items by `Add`, `Delete`, `Clear`,
// `Assign` and loading; `Insert` and `SetItem` of the generic list leave it alone, so callers
// change items through those four. Created unsorted; switched to sorted it orders by
// `GetSortingIdent`, without regard to case.
class TSystemObjectDataList : public TSerializableSimpleDataList<TSystemObjectData> {
public:
    int Compare(const TSystemObjectData& a, const TSystemObjectData& b) const override;
    // Adds the item; a group item also enters the dictionary. A group item whose identifier the
    // dictionary already holds is refused: nothing changes and the result is -1.
    int Add(const TSystemObjectData& data) override;
    int Add(TSystemObjectType objectType, const TDUID& objectDUID, const QString& objectName,
            const QString& objectDescription, const TDUID& objectGroup, const QByteArray& objectData);
    // An index outside the list does nothing.
    void Delete(int index) override;
    void Clear() override;
    // Copies the items of `list` (none when it is null) and rebuilds the dictionary; a sorted
    // list stays sorted.
    void Assign(const TSimpleDataList<TSystemObjectData>* list) override;
    // Also false when an item was refused as a second group of the same identifier.
    bool LoadParams(TCommParams& params) override;

    QByteArray SerializeItem(const TSystemObjectData& value) override { return value.Serialize(); }
    bool DeserializeItem(TSystemObjectData& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }

    const TSystemObjectGroupDataDictionary& Groups() const { return groups_; }

private:
    TSystemObjectGroupDataDictionary groups_;
    bool refused_ = false;
};

// Fixed group identifiers, set by `InitFixedSystemObjectGroupDUIDs` on the library
// initialisation list.
extern TDUID FixedSystemObjectGroupDUID0;
extern TDUID FixedSystemObjectGroupDUID1;
void InitFixedSystemObjectGroupDUIDs();

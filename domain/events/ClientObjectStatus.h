// The working state of a server's objects as a client receives it (the states describe cameras),
// with `TClientObjectStatusType`, which the object tree shows as picture indexes and map records
// store, and the two commands of the status monitor. The player registers the commands so that
// received commands of these names are understood; it sends neither.
//
// Byte forms:
//  - `TClientObjectStatus` (field form of foundation/params/Serialization.h): String "ObjectType"
//    (the type's name, "soCamera"), String "ObjectName", Integer "ObjectStatus" (the ordinal of a
//    `TClientObjectStatusType`, required on reading);
//  - `TClientObjectStatusList`: Integer "CO", then Bytes "REC0" ... each a status's blob.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Nothing here raises.
#pragma once

#include "domain/objects/SystemObjects.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <array>
#include <cstdint>

enum TClientObjectStatusType : uint8_t {
    ccsNone,
    ccsDisabled,
    ccsWorkingNotRecording,
    ccsWorkingRecording,
    ccsOutOfOrder,
    ccsMotionNotRecording,
    ccsMotionRecording,
};
KESTROVA_ENUM_NAMES(TClientObjectStatusType, ccsNone, ccsDisabled, ccsWorkingNotRecording,
                    ccsWorkingRecording, ccsOutOfOrder, ccsMotionNotRecording, ccsMotionRecording);

struct TClientObjectStatus {
    TSystemObjectType ObjectType = soUnknown;
    QString ObjectName;
    int32_t ObjectStatus = ccsNone; // a `TClientObjectStatusType` ordinal

    static TClientObjectStatus SetData(TSystemObjectType objectType, const QString& objectName,
                                       int32_t objectStatus) {
        return {objectType, objectName, objectStatus};
    }
    friend bool operator==(const TClientObjectStatus&, const TClientObjectStatus&) = default;
};
KESTROVA_RECORD_FIELDS(TClientObjectStatus, KFIELD(ObjectType), KFIELD(ObjectName), KFIELD(ObjectStatus));

// Insertion order.
class TClientObjectStatusList : public TSerializableSimpleDataList<TClientObjectStatus> {};

class TCommCommandSetClientObjectStatusMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetClientObjectStatusMonitor, TCommCommand)
};

// "List" Bytes: the list's blob through zlib. A "List" that is missing or does not inflate gives
// an empty list and false; otherwise the load gives the list's result.
class TCommCommandClientObjectStatusData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandClientObjectStatusData, TCommCommand)
    TClientObjectStatusList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// The two classes in their order of registration.
const std::array<TCommCommandClass, 2>& ClientObjectStatusCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterClientObjectStatusCommands();

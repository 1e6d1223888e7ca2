// The commands with which a client lists, fetches, creates, changes and deletes system objects
// and groups and follows their changes. The player registers them so that received commands of
// these names are understood; it sends none.
//
// Wire forms (each command's name is its class name):
//  - hand-written parameters, as each class says below; lists marked compressed are the list's
//    blob through zlib, and a payload that does not inflate reads as an empty list;
//  - the field form of foundation/params (types and update kinds by value name, identifiers as
//    text) for the classes marked so.
// "RegistrationError" is the Integer ordinal in every answer here (domain/base/RegistrationResult.h).
//
// Contract: as every command (foundation/params/CommCommand.h); commands own their lists. Loads
// never raise: they report false as each class says, and counts read from a frame never create
// more items than the frame holds.
#pragma once

#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/SystemObjects.h"

#include <array>

// "DTA" Integer (`DataType`), "CO" Integer, "RID" Bytes (16), "QRT" Integer, then "REC0" ...
// Integer type ordinals. "DTA", "QRT" and every "REC" up to the count are required.
class TCommCommandGetSystemObjects : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetSystemObjects, TCommCommand)
    TSystemObjectRegistrationGetSystemObjectsDataType DataType = odNoData;
    TSystemObjectTypeArray Objects;
    TDUID RequestID;
    TSystemObjectQueryType QueryType = sqRegistration;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "RequestID" Bytes (exactly 16, required), "Objects" Bytes (compressed list, optional).
class TCommCommandSystemObjects : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSystemObjects, TCommCommand)
    TDUID RequestID;
    TSystemObjectDataList Objects;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandSetSystemObjects : public TCommCommandSystemObjects {
    KESTROVA_CLASS(TCommCommandSetSystemObjects, TCommCommandSystemObjects)
};

class TCommCommandDelSystemObjects : public TCommCommandSystemObjects {
    KESTROVA_CLASS(TCommCommandDelSystemObjects, TCommCommandSystemObjects)
};

// "RequestID" Bytes (exactly 16, required), "QueryType" and "ObjectType" Integer (required),
// "Objects" Bytes (the reference list, not compressed, optional).
class TCommCommandGetSystemObject : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetSystemObject, TCommCommand)
    TDUID RequestID;
    TSystemObjectQueryType QueryType = sqRegistration;
    TSystemObjectType ObjectType = soUnknown;
    TSystemObjectIDList Objects;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// As `TCommCommandSystemObjects`, then "RegistrationError", which is read first and required.
class TCommCommandSystemObject : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandSystemObject, TCommCommandRegistrationResult)
    TDUID RequestID;
    TSystemObjectDataList Objects;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "RequestID" Bytes (16), "ObjectName" String, "RegistrationError"; all required, and the
// identifier must hold exactly 16 bytes.
class TCommCommandSystemObjectRegistrationResult : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandSystemObjectRegistrationResult, TCommCommandRegistrationResult)
    TDUID RequestID;
    QString ObjectName;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Field form: "GroupType" by value name.
class TCommCommandGetSystemObjectGroups : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetSystemObjectGroups, TCommCommand)
    TSystemObjectType GroupType = soUnknown;
};

// "GroupType" Integer (required), "Groups" Bytes (compressed list, optional).
class TCommCommandSystemObjectGroups : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSystemObjectGroups, TCommCommand)
    TSystemObjectType GroupType = soUnknown;
    TSystemObjectGroupDataList Groups;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandSetSystemObjectGroups : public TCommCommandSystemObjectGroups {
    KESTROVA_CLASS(TCommCommandSetSystemObjectGroups, TCommCommandSystemObjectGroups)
};

// Field form: "GroupType" by value name, "GroupID" as text.
class TCommCommandGetSystemObjectGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetSystemObjectGroup, TCommCommand)
    TSystemObjectType GroupType = soUnknown;
    TDUID GroupID;
};

// "Data" Bytes (the group's blob, optional), "RegistrationError" (read first, required).
class TCommCommandSystemObjectGroup : public TCommCommandRecordAnswer<TSystemObjectGroupData> {
    KESTROVA_CLASS(TCommCommandSystemObjectGroup, TCommCommandRegistrationResult)
};

// Field form: "GroupType" by value name, "DUIDs" the groups to delete as one text, which only
// the server reads.
class TCommCommandDelSystemObjectGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelSystemObjectGroup, TCommCommand)
    TSystemObjectType GroupType = soUnknown;
    QString DUIDs;
};

// "GroupType" Integer, then "RegistrationError"; both required.
class TCommCommandSystemObjectGroupOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandSystemObjectGroupOK, TCommCommandRegistrationResult)
    TSystemObjectType GroupType = soUnknown;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "CO" Integer, then "REC0" ... Integer ordinals of the types whose changes the sender wants.
class TCommCommandSetSystemObjectUpdateMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetSystemObjectUpdateMonitor, TCommCommand)
    TSystemObjectTypeArray Items;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Field form: "ObjectType" and "UpdateType" by value name, "ObjectDUID" as text, "ObjectName",
// "CustomData" Bytes.
class TCommCommandSystemObjectUpdateNotification : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSystemObjectUpdateNotification, TCommCommand)
    TSystemObjectType ObjectType = soUnknown;
    TDUID ObjectDUID;
    QString ObjectName;
    TSystemObjectUpdateType UpdateType = souNone;
    QByteArray CustomData;
};

// The sixteen classes in their order of registration.
const std::array<TCommCommandClass, 16>& SystemObjectCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterSystemObjectCommands();

// A server's audio output device groups: named groups of output devices, their list types and the
// commands that read, change and delete them. They serve the server's audio output
// configuration; the stand-alone player does not send these commands, and registers them so a
// connection can make them again from their names.
//
// Contract:
//  1. Records and lists are plain values without locks and belong to the thread that uses them.
//     A command owns its record or list; whoever creates a command owns it
//     (foundation/params/CommCommand.h).
//  2. Both lists are sorted from creation by `Name` without regard to case (the user's locale).
//  3. Nothing here raises. Reading a blob reports failure as false; saving or loading a command
//     that raises inside reports false.
//  4. The compressed group list ("List") is untrusted input: a block that does not inflate, or
//     whose inflated size exceeds the shared cap (kMaxInflatedSize), is refused (false, empty
//     list) rather than read as an empty list. A missing "List" is an empty list.
#pragma once

#include "domain/base/RegistrationResult.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>

// One output device of a server.
struct TAudioOutputDeviceID {
    QString Name;
    QString ServerID;

    void SetDefaults();
    static TAudioOutputDeviceID SetData(const QString& AName, const QString& AServerID);
    // A parameter blob: String "Name", String "ServerID".
    QByteArray Serialize() const;
    // Clears the record, then reads both texts, each empty when missing or of another type; false
    // when Data is no blob.
    bool Deserialize(const QByteArray& Data);
    bool operator==(const TAudioOutputDeviceID&) const = default;
};

// Device identities, item blob `TAudioOutputDeviceID::Serialize`.
class TAudioOutputDeviceIDList : public TSerializableSimpleDataList<TAudioOutputDeviceID> {
public:
    TAudioOutputDeviceIDList();
    int Compare(const TAudioOutputDeviceID& A, const TAudioOutputDeviceID& B) const override;
    QByteArray SerializeItem(const TAudioOutputDeviceID& Value) override;
    bool DeserializeItem(TAudioOutputDeviceID& Value, const QByteArray& Data) override;
    // Among the items whose name equals Name without regard to case, the first whose ServerID
    // equals ServerID exactly; -1 when there is none.
    int IndexOf(const QString& Name, const QString& ServerID) const;
};

// A named group. Blob: the field form, String "Name", String "Description", Bytes "Devices".
struct TAudioOutputDeviceGroupData {
    QString Name;
    QString Description;
    QByteArray Devices; // a serialized TAudioOutputDeviceIDList

    void SetDefaults();
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& Data);
    bool operator==(const TAudioOutputDeviceGroupData&) const = default;
};
KESTROVA_RECORD_FIELDS(TAudioOutputDeviceGroupData, KFIELD(Name), KFIELD(Description), KFIELD(Devices));

// Groups, one per name (without regard to case), item blob the group's field form.
class TAudioOutputDeviceGroupDataList : public TSerializableSimpleDataList<TAudioOutputDeviceGroupData> {
public:
    TAudioOutputDeviceGroupDataList();
    int Compare(const TAudioOutputDeviceGroupData& A, const TAudioOutputDeviceGroupData& B) const override;
    // The group of that name (without regard to case), or -1.
    int IndexOf(const QString& Name) const;
    // Replaces the group of the same name, else inserts in order; gives its index. Loading a
    // list goes through here too, so a later item of a name replaces an earlier one.
    int Add(const TAudioOutputDeviceGroupData& Data) override;
};

// Client: asks for one group. String "Name".
class TCommCommandGetAudioOutputDeviceGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAudioOutputDeviceGroup, TCommCommand)
    QString Name;
};

// Server: the group asked for. Bytes "Data" = `Data.Serialize` is its only parameter (the
// registration result does not travel); loading gives the result of reading the group.
class TCommCommandAudioOutputDeviceGroup : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandAudioOutputDeviceGroup, TCommCommandRegistrationResult)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TAudioOutputDeviceGroupData Data;
};

// Client: creates or changes a group. Bytes "Data" = `Data.Serialize`.
class TCommCommandSetAudioOutputDeviceGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAudioOutputDeviceGroup, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TAudioOutputDeviceGroupData Data;
};

// Client: deletes a group. String "Name".
class TCommCommandDelAudioOutputDeviceGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelAudioOutputDeviceGroup, TCommCommand)
    QString Name;
};

// Client: asks for every group. No parameters.
class TCommCommandGetAudioOutputDeviceGroupDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAudioOutputDeviceGroupDataList, TCommCommand)
};

// Server: every group. Bytes "List" = the list's blob, zlib-compressed (see contract 4).
class TCommCommandAudioOutputDeviceGroupDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAudioOutputDeviceGroupDataList, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TAudioOutputDeviceGroupDataList List;
};

// Registers the six command classes above; put on the registration list at start-up.
void RegisterAudioOutputDeviceGroupCommands();

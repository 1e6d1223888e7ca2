// Screen views: saved arrangements of the screen matrix (which object sits in which pane of a
// screen style, and a configuration text), their stored texts, the two view lists and the
// screen-view command set.
//
// View text (the stored form of a `TScreenViewData`): a packed string list
// (foundation/util/PackedStrings.h) of named items:
//  - "OB": the objects, a packed list of "CO" (the number of panes, decimal) and one item
//    "OD<p>" per occupied pane p, counted from 1 (OD1 is pane 0); each object is a packed list of
//    "ID" (the object's identifier), "OT" (its code: 0 or 1 camera, 2 map, 3 analytics
//    configuration, 4 LPR configuration, 5 web page, 6 operational map) and "OD" (its data);
//  - "DT": the configuration text.
// Names are found without regard to case, the first item of a name winning. A view text is
// outside data (stored views, server answers): reading never fails. A missing or unknown code,
// or a missing object, gives an empty pane (`soUnknown`); "CO" that is missing or no number gives
// no pane, and a count above the most panes a screen style can have (64 x 64) is cut to that.
//
// View reference (the target of an object link to a public view): the screen-style identifier
// in decimal, a hyphen and the view name ("3-Entrance").
//
// Record blobs (field form): `TPublicScreenViewData` String "Name", Integer "ScreenStyleID",
// String "Data"; a user view is `TDadosMosaicoUsuario` (media/frames/Types.h). The Integer is
// required on reading. The lists travel as "CO" and "REC0" ..., items in insertion order.
//
// Commands, in parameter order:
//  - the Get and Del commands of a view: field form, String "Name", Integer "ScreenStyleID";
//  - the list requests: nothing; the list answers: Bytes "List", the list's blob through zlib;
//  - the Set commands: Bytes "Data", the record's blob, which must read;
//  - the view answers: Bytes "Data", then Integer "RegistrationError", which is read first and
//    required.
//
// Contract: free functions of their arguments and plain records, any thread; commands as every
// command (foundation/params/CommCommand.h). Nothing here raises.
#pragma once

#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "media/frames/Types.h"
#include "ui/screens/ScreenViewData.h"

#include <QString>
#include <array>
#include <cstdint>

// A public view as a server stores it.
struct TPublicScreenViewData {
    QString Name;
    int32_t ScreenStyleID = 0;
    // The view text.
    QString Data;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // False when "ScreenStyleID" is missing or no Integer, bytes that are no blob included.
    bool Deserialize(const QByteArray& data);
    // The view as a system object of type `soPublicScreenView`: its name as the object's name,
    // no identifier, description or group, and its blob as the object's data when IncludeData.
    TSystemObjectData ToSystemObject(bool IncludeData) const;
    // Takes the view from a `soPublicScreenView` object: from its data when it holds any (false
    // when that is no view blob), otherwise the object's name with the other fields cleared.
    // False, the record unchanged, for an object of another type.
    bool FromSystemObject(const TSystemObjectData& Data);
    friend bool operator==(const TPublicScreenViewData&, const TPublicScreenViewData&) = default;
};
KESTROVA_RECORD_FIELDS(TPublicScreenViewData, KFIELD(Name), KFIELD(ScreenStyleID), KFIELD(Data));

// Insertion order; never sorted.
class TUserScreenViewDataList : public TSerializableSimpleDataList<TDadosMosaicoUsuario> {
public:
    QByteArray SerializeItem(const TDadosMosaicoUsuario& value) override { return value.Serialize(); }
    bool DeserializeItem(TDadosMosaicoUsuario& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};
class TPublicScreenViewDataList : public TSerializableSimpleDataList<TPublicScreenViewData> {};

// Reads a view text; true for every text.
bool ParseScreenViewData(const QString& Text, TScreenViewData& View);
// Reads an object list (the "OB" value) into `View.Objects`; true for every text.
bool ParseScreenViewObjects(const QString& Text, TScreenViewData& View);
// Reads one object text; true for every text.
bool ParseScreenViewObject(const QString& Text, TScreenViewObjectData& Obj);
// The number of occupied panes of a view text.
int CountScreenViewObjects(const QString& Text);
// The view text of a view: empty panes, and objects of a type that has no code, are left out
// and read back as empty panes; cameras are written with the code 0.
QString EncodeScreenViewData(const TScreenViewData& View);

// True, with the identifier and the name, only when the text splits at hyphens into exactly two
// trimmed parts of which the first is a decimal integer.
bool SplitViewReference(const QString& Text, int32_t& ScreenStyleID, QString& Name);

// The fields the Get and Del commands of one view carry.
class TCommCommandScreenViewKey : public TCommCommand {
    KESTROVA_CLASS(TCommCommandScreenViewKey, TCommCommand)
    QString Name;
    int32_t ScreenStyleID = 0;
};

class TCommCommandSetUserScreenView : public TCommCommandWithRecord<TDadosMosaicoUsuario> {
    KESTROVA_CLASS(TCommCommandSetUserScreenView, TCommCommand)
};

class TCommCommandDelUserScreenView : public TCommCommandScreenViewKey {
    KESTROVA_CLASS(TCommCommandDelUserScreenView, TCommCommandScreenViewKey)
};

class TCommCommandGetUserScreenViewDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetUserScreenViewDataList, TCommCommand)
};

class TCommCommandUserScreenViewDataList : public TCommCommandWithCompressedList<TUserScreenViewDataList> {
    KESTROVA_CLASS(TCommCommandUserScreenViewDataList, TCommCommand)
};

class TCommCommandGetUserScreenView : public TCommCommandScreenViewKey {
    KESTROVA_CLASS(TCommCommandGetUserScreenView, TCommCommandScreenViewKey)
};

class TCommCommandUserScreenView : public TCommCommandRecordAnswer<TDadosMosaicoUsuario> {
    KESTROVA_CLASS(TCommCommandUserScreenView, TCommCommandRegistrationResult)
};

class TCommCommandSetPublicScreenView : public TCommCommandWithRecord<TPublicScreenViewData> {
    KESTROVA_CLASS(TCommCommandSetPublicScreenView, TCommCommand)
};

class TCommCommandDelPublicScreenView : public TCommCommandScreenViewKey {
    KESTROVA_CLASS(TCommCommandDelPublicScreenView, TCommCommandScreenViewKey)
};

class TCommCommandGetPublicScreenViewDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetPublicScreenViewDataList, TCommCommand)
};

class TCommCommandPublicScreenViewDataList
    : public TCommCommandWithCompressedList<TPublicScreenViewDataList> {
    KESTROVA_CLASS(TCommCommandPublicScreenViewDataList, TCommCommand)
};

class TCommCommandGetPublicScreenView : public TCommCommandScreenViewKey {
    KESTROVA_CLASS(TCommCommandGetPublicScreenView, TCommCommandScreenViewKey)
};

class TCommCommandPublicScreenView : public TCommCommandRecordAnswer<TPublicScreenViewData> {
    KESTROVA_CLASS(TCommCommandPublicScreenView, TCommCommandRegistrationResult)
};

// The twelve classes in their order of registration.
const std::array<TCommCommandClass, 12>& ScreenViewCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterScreenViewCommands();

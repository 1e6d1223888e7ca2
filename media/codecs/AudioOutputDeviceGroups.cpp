/*
 * Turns device identities, device groups and the commands that carry them into parameter blobs and
 * back. A group holds its devices as an already serialized blob, so reading a group doesn't parse
 * its devices. Both list types order by name alone, and their lookups rely on that order for a
 * binary search. The single-group commands share one pair of load and save helpers, while the list
 * command also compresses its blob. A static initialiser hands over the function that registers
 * the command classes.
 */
#include "media/codecs/AudioOutputDeviceGroups.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/GeneralFunctions.h"

namespace {

// The comma expression makes the registration call during static initialisation and then yields
// true; nothing reads the constant.
[[maybe_unused]] const bool kAudioOutputDeviceGroupsRegistered =
    (RegisterCommandRegistrationProc(RegisterAudioOutputDeviceGroupCommands), true);

// A missing "Data" reaches `Deserialize` as empty bytes, so the result of reading those decides.
// False means either a refused blob or an exception inside.
bool LoadGroup(TCommParams& params, TAudioOutputDeviceGroupData& Data) {
    return GuardedLoad(
        [&] { return Data.Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {})); });
}

bool SaveGroup(TCommParams& params, const TAudioOutputDeviceGroupData& Data) {
    return GuardedLoad([&] {
        params.CreateBytesParam(QStringLiteral("Data"), Data.Serialize());
        return true;
    });
}

} // namespace

void TAudioOutputDeviceID::SetDefaults() {
    Name.clear();
    ServerID.clear();
}

// Builds a new record from its arguments; being static, it changes no existing one.
TAudioOutputDeviceID TAudioOutputDeviceID::SetData(const QString& AName, const QString& AServerID) {
    return {AName, AServerID};
}

QByteArray TAudioOutputDeviceID::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("ServerID"), ServerID);
    return params.Serialize();
}

bool TAudioOutputDeviceID::Deserialize(const QByteArray& Data) {
    // Clearing first means a refused blob leaves an empty record instead of the old values, and it
    // makes the fields passed as defaults below empty.
    SetDefaults();
    TCommParams params;
    if (!params.Deserialize(Data))
        return false;
    Name = params.ReadStringParam(u"Name", rmUseDefaultOnException, Name);
    ServerID = params.ReadStringParam(u"ServerID", rmUseDefaultOnException, ServerID);
    return true;
}

// `IndexOf` uses a binary search, which needs the sorted order from the first item on.
TAudioOutputDeviceIDList::TAudioOutputDeviceIDList() {
    SetSorted(true);
}

// ServerID takes no part in the order, so devices of equal name stand side by side in a run that
// `IndexOf` has to walk.
int TAudioOutputDeviceIDList::Compare(const TAudioOutputDeviceID& A, const TAudioOutputDeviceID& B) const {
    return CompareTextNoCase(A.Name, B.Name);
}

QByteArray TAudioOutputDeviceIDList::SerializeItem(const TAudioOutputDeviceID& Value) {
    return Value.Serialize();
}

bool TAudioOutputDeviceIDList::DeserializeItem(TAudioOutputDeviceID& Value, const QByteArray& Data) {
    return Value.Deserialize(Data);
}

// With "Hall"/"1" at index 0 and "hall"/"2" at index 1, looking for "HALL" and "2" lands on 0,
// finds another ServerID, steps on and returns 1. The walk ends at the first different name.
int TAudioOutputDeviceIDList::IndexOf(const QString& Name, const QString& ServerID) const {
    const TAudioOutputDeviceID wanted{Name, {}};
    // The exact search lands on the first item of the run of equal names.
    const int first = BinarySearch(wanted, bsExact);
    if (first < 0)
        return -1;
    for (int i = first; i < Count() && Compare(GetItem(i), wanted) == 0; ++i) {
        if (GetItem(i).ServerID == ServerID)
            return i;
    }
    return -1;
}

void TAudioOutputDeviceGroupData::SetDefaults() {
    Name.clear();
    Description.clear();
    Devices.clear();
}

// The fields written are the ones named in the header's KESTROVA_RECORD_FIELDS line, so a new
// member must be added there to travel.
QByteArray TAudioOutputDeviceGroupData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TAudioOutputDeviceGroupData::Deserialize(const QByteArray& Data) {
    return TRecordSerialization::Deserialize(*this, Data);
}

TAudioOutputDeviceGroupDataList::TAudioOutputDeviceGroupDataList() {
    SetSorted(true);
}

int TAudioOutputDeviceGroupDataList::Compare(const TAudioOutputDeviceGroupData& A,
                                             const TAudioOutputDeviceGroupData& B) const {
    return CompareTextNoCase(A.Name, B.Name);
}

// The probe needs only a name because `Compare` looks at nothing else.
int TAudioOutputDeviceGroupDataList::IndexOf(const QString& Name) const {
    TAudioOutputDeviceGroupData wanted;
    wanted.Name = Name;
    return BinarySearch(wanted, bsExact);
}

// Adding "hall" when "Hall" exists overwrites that item, including the spelling of its name. The
// two compare equal, so replacing in place keeps the list sorted.
int TAudioOutputDeviceGroupDataList::Add(const TAudioOutputDeviceGroupData& Data) {
    const int index = IndexOf(Data.Name);
    if (index < 0)
        return TSerializableSimpleDataList::Add(Data);
    SetItem(index, Data);
    return index;
}

KESTROVA_CLASS_FIELDS(TCommCommandGetAudioOutputDeviceGroup, KFIELD(Name));
// No field is listed for the classes that carry `Data` or `List`, because their own `SaveParams`
// and `LoadParams` handle those.
KESTROVA_CLASS_FIELDS(TCommCommandAudioOutputDeviceGroup);
KESTROVA_CLASS_FIELDS(TCommCommandSetAudioOutputDeviceGroup);
KESTROVA_CLASS_FIELDS(TCommCommandDelAudioOutputDeviceGroup, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandGetAudioOutputDeviceGroupDataList);
KESTROVA_CLASS_FIELDS(TCommCommandAudioOutputDeviceGroupDataList);

bool TCommCommandAudioOutputDeviceGroup::SaveParams(TCommParams& params) {
    return SaveGroup(params, Data);
}

bool TCommCommandAudioOutputDeviceGroup::LoadParams(TCommParams& params) {
    return LoadGroup(params, Data);
}

bool TCommCommandSetAudioOutputDeviceGroup::SaveParams(TCommParams& params) {
    return SaveGroup(params, Data);
}

bool TCommCommandSetAudioOutputDeviceGroup::LoadParams(TCommParams& params) {
    return LoadGroup(params, Data);
}

// Serializes first and compresses second; `LoadParams` undoes the steps in reverse, so both must
// change together.
bool TCommCommandAudioOutputDeviceGroupDataList::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        params.CreateBytesParam(QStringLiteral("List"), CompressBytes(List.Serialize()));
        return true;
    });
}

bool TCommCommandAudioOutputDeviceGroupDataList::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // Emptied first, so a missing or refused "List" doesn't leave groups from an earlier load.
        List.Clear();
        const QByteArray compressed = params.ReadBytesParam(u"List", rmUseDefaultOnException, {});
        if (compressed.isEmpty())
            return true;
        // Inflating gives nothing for a block that is no zlib stream or that grows past the shared
        // cap; a list always has a blob, so that is a refusal, not an empty list.
        const QByteArray inflated = DecompressBytes(compressed);
        // The emptiness test comes first, so `List.Deserialize` runs only on data that did
        // inflate.
        return !inflated.isEmpty() && List.Deserialize(inflated);
    });
}

// A command class added to this unit needs its own line here to be registered with the others.
void RegisterAudioOutputDeviceGroupCommands() {
    RegisterCommandClass<TCommCommandGetAudioOutputDeviceGroup>();
    RegisterCommandClass<TCommCommandAudioOutputDeviceGroup>();
    RegisterCommandClass<TCommCommandSetAudioOutputDeviceGroup>();
    RegisterCommandClass<TCommCommandDelAudioOutputDeviceGroup>();
    RegisterCommandClass<TCommCommandGetAudioOutputDeviceGroupDataList>();
    RegisterCommandClass<TCommCommandAudioOutputDeviceGroupDataList>();
}

// Every record and command the program writes holds each parameter name once (the case of A to Z
// ignored), also inside the records and list items it nests: a set that holds a name twice answers
// no lookup, so a record written that way could never be read back, here or by a peer.
#include "foundation/params/testing/ParamsInspection.h"

#include "domain/analytics/AnalyticsConfiguration.h"
#include "domain/analytics/AnalyticsConfigurationCommands.h"
#include "domain/analytics/AnalyticsSessionCommands.h"
#include "domain/base/EventActionData.h"
#include "domain/base/EventActions.h"
#include "domain/commands/EventLogQueryReports.h"
#include "domain/commands/FileTransfer.h"
#include "domain/commands/MobileCameraServer.h"
#include "domain/commands/RelayCommands.h"
#include "domain/commands/ReportAuthentication.h"
#include "domain/events/ClientObjectStatus.h"
#include "domain/events/EventCommands.h"
#include "domain/events/Events.h"
#include "domain/events/FailoverMonitors.h"
#include "domain/events/GlobalEvents.h"
#include "domain/events/IODevices.h"
#include "domain/events/ServerHealthMonitor.h"
#include "domain/lpr/LPRCommands.h"
#include "domain/lpr/LPRConfigurations.h"
#include "domain/lpr/LPRData.h"
#include "domain/lpr/LPREngineConfigurations.h"
#include "domain/lpr/LPRPlateLists.h"
#include "domain/lpr/LPRSessionProtocol.h"
#include "domain/objects/Audit.h"
#include "domain/objects/SystemObjectCommands.h"
#include "domain/objects/SystemObjects.h"
#include "domain/objects/UserCommands.h"
#include "domain/objects/Users.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/net/UserAuthenticationLibrary.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/params/Serialization.h"
#include "media/camera/CameraCommands.h"
#include "media/camera/CameraConnection.h"
#include "media/camera/CameraData.h"
#include "media/codecs/AudioOutputDeviceGroups.h"
#include "media/frames/Types.h"
#include "playback/types/BookmarkLibrary.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"
#include "player/script/PlaybackScript.h"
#include "presentation/objectlinks/VisualObjectLinkCommands.h"
#include "presentation/objectlinks/VisualObjectLinks.h"
#include "presentation/ptz/PTZLibrary.h"
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"
#include "ui/screens/DadosEstiloMosaico.h"
#include "ui/screens/ScreenStyleCommands.h"
#include "ui/screens/ScreenViews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// The registration procedures of every library that declares commands: naming them links the
// files that register their classes, so the sweep below meets every class the program has.
[[maybe_unused]] void (*const kCommandLibraries[])() = {
    RegisterVisualObjectLinkCommands,
    RegisterOperationalMapCommands,
    RegisterMapCommands,
    RegisterScreenStyleCommands,
    RegisterScreenViewCommands,
    RegisterAudioOutputDeviceGroupCommands,
    RegisterCameraCommands,
    RegisterBookmarkCommandClasses,
    RegisterPlaybackCommandClasses,
    RegisterBookmarkQueryCommandClasses,
    RegisterServerInfoCommandClasses,
    RegisterUserAuthenticationCommandClasses,
    RegisterSystemObjectCommands,
    RegisterAuditCommands,
    RegisterUserCommands,
    RegisterLPRCommands,
    RegisterLPRSessionCommands,
    RegisterServerHealthMonitorCommands,
    RegisterGlobalEventCommands,
    RegisterIODeviceCommands,
    RegisterEventListCommands,
    RegisterFailoverMonitorCommands,
    RegisterClientObjectStatusCommands,
    RegisterEventLogQueryReportCommands,
    RegisterRelayCommands,
    RegisterMobileCameraServerCommands,
    RegisterFileTransferCommands,
    RegisterReportAuthenticationCommands,
    RegisterAnalyticsSessionCommands,
    RegisterAnalyticsConfigurationCommands,
};

// Saves an object by the route its type calls for: a command or a stored object through its own
// SaveParams, anything else through the generic class writer. The result is the serialized bytes,
// so the name check works on what would really be stored or sent.
QByteArray SavedBlob(TRttiObject& object) {
    TCommParams params;
    // The order of the casts decides for a class that is both a command and a stored object: the
    // command route wins.
    if (auto* command = dynamic_cast<TCommCommand*>(&object))
        command->SaveParams(params);
    else if (auto* stored = dynamic_cast<TSerializableObject*>(&object))
        stored->SaveParams(params);
    else
        TClassSerialization::SaveClassParams(object, params);
    return params.Serialize();
}

// Takes its classes from the run-time type registry, so a newly registered class is covered
// without an entry here. The objects are freshly created ones; lists with items in them are left
// to the last test.
TEST(RecordWriters, EveryRegisteredClassWritesEachNameOnce) {
    int written = 0;
    for (const TClassInfo* info : TRtti::RegisteredTypes()) {
        // A class that cannot be created offers no object to save, so it is passed over and not
        // counted.
        if (!info->CanCreate())
            continue;
        SCOPED_TRACE(info->ClassName.toStdString());
        // Create hands over a raw pointer, which is owned here from the start. The assertion ends
        // the whole test on null, because SavedBlob dereferences the object.
        const std::unique_ptr<TRttiObject> object(info->Create());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(DuplicatedParamNames(SavedBlob(*object)), QStringList());
        ++written;
    }
    // Keeps the sweep from passing on an empty registry: if the registering files were not linked
    // in, the loop would meet few classes or none and report no duplicates. The number is a loose
    // floor, not an exact count.
    EXPECT_GT(written, 100) << "the sweep meets the commands of every library";
}

// Hides the record type behind two functions, so that unrelated records fit in one table. The name
// is a plain pointer, which suits the string literals that KRECORD passes.
struct TRecordCase {
    const char* name;
    std::function<QByteArray()> write;
    std::function<bool(const QByteArray&)> read;
};

// Needs a record with a default constructor, a Serialize() without arguments and a Deserialize
// that takes a blob and returns whether it could be read.
template <typename Record>
TRecordCase RecordCase(const char* name) {
    return {name, [] { return Record().Serialize(); },
            [](const QByteArray& blob) {
                // Reading starts from a new record each time, so nothing from an earlier read can
                // affect the answer.
                Record record;
                return record.Deserialize(blob);
            }};
}

// `blob` with its first parameter once more at its end: the same name twice.
QByteArray WithFirstNameTwice(const QByteArray& blob) {
    // The code below relies on this layout: one leading byte, a four-byte count at offset 1, then
    // the parameters from offset 5. A parameter is a length byte, the name, one more byte, a
    // four-byte value size and the value.
    TCommParams params;
    // A blob that does not parse, or has no parameters, offers nothing to repeat. A small set with
    // "ID" and "id" stands in, which counts as one name twice because case is ignored.
    if (!params.Deserialize(blob) || params.Count() == 0) {
        TCommParams twice;
        twice.CreateIntegerParam(QStringLiteral("ID"), 1);
        twice.CreateIntegerParam(QStringLiteral("id"), 2);
        return twice.Serialize();
    }
    // The cast matters where char is signed: a name of 128 bytes or more would otherwise give a
    // negative length.
    const qsizetype nameSize = quint8(blob[5]);
    // Just four bytes are copied into this variable, which is eight bytes wide on 64-bit builds.
    // Starting from zero keeps the upper half clear, and the low half takes the size on a
    // little-endian machine.
    qsizetype valueSize = 0;
    std::memcpy(&valueSize, blob.constData() + 5 + 1 + nameSize + 1, 4);
    // Copies the first parameter whole. With a two-byte name and a four-byte value, the size is
    // read at offset 9 and the copy is 1 + 2 + 1 + 4 + 4 = 12 bytes, from offset 5 to 16.
    QByteArray twice = blob + blob.mid(5, 1 + nameSize + 1 + 4 + valueSize);
    // The stored count has to grow with the data; under the old count the appended bytes would be
    // left over after the last parameter, not read as one more.
    const std::int32_t count = params.Count() + 1;
    std::memcpy(twice.data() + 1, &count, 4);
    return twice;
}

// Uses the type's own spelling as the case name, which SCOPED_TRACE prints when a check in the
// loop fails.
#define KRECORD(Type) RecordCase<Type>(#Type)

// Each stored record writes each name once.
TEST(RecordWriters, EveryStoredRecordWritesEachNameOnce) {
    // Unlike the sweep over registered classes, this table is kept by hand: a new stored record is
    // covered here once it is added to the list.
    const TRecordCase cases[] = {
        KRECORD(TAnalyticsConfigurationData),
        KRECORD(TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer),
        KRECORD(TEventActionSendEmailAttachCameraImageDataPlaybackLink),
        KRECORD(TEventActionSendEmailData),
        KRECORD(TEventActionShowObjectsData),
        KRECORD(TEventActionShowSnapshotsData),
        KRECORD(TEventActionPlaySoundData),
        KRECORD(TEventActionSendMessageData),
        KRECORD(TEventActionRequestAcknowledgeData),
        KRECORD(TEventActionSendAudioClipData),
        KRECORD(TEventActionCallPresetRecord),
        KRECORD(TEventActionCallPresetData),
        KRECORD(TEventActionActivateOutputRecord),
        KRECORD(TEventActionActivateOutputData),
        KRECORD(TEventActionObjectActivationData),
        KRECORD(TEventActionHTTPRequestData),
        KRECORD(TEventActionCreateBookmarkData),
        KRECORD(TEventActionDownloadMediaData),
        KRECORD(TEventActionCreateTimerData),
        KRECORD(TEventActionRecord),
        KRECORD(TEventActions),
        KRECORD(TMobileCameraServerConfigData),
        KRECORD(TMobileDeviceData),
        KRECORD(TMobileCameraServerStatus),
        KRECORD(TDadosEvento),
        KRECORD(TListaEventos),
        KRECORD(TFailoverServerMonitorData),
        KRECORD(TGlobalEventData),
        KRECORD(TIODeviceData),
        KRECORD(TIODeviceStatusData),
        KRECORD(TLPRConfigurationData),
        KRECORD(TLPREventData),
        KRECORD(TLPRCoordinates),
        KRECORD(TLPRPlateChar),
        KRECORD(TLPRCustomLicensePlateData),
        KRECORD(TLPRDBData),
        KRECORD(TLPRRealtimeMonitorData),
        KRECORD(TCustomLPRConfigurationData),
        KRECORD(TLPRPlateData),
        KRECORD(TLPRPlateImportFromFileData),
        KRECORD(TLPRPlateCategoryData),
        KRECORD(TLPRPlateCategoryGroupData),
        KRECORD(TSystemObjectData),
        KRECORD(TSystemObjectGroupData),
        KRECORD(TSystemObjectID),
        KRECORD(TDadosUsuario),
        KRECORD(TUserGroupData),
        KRECORD(TExtendedUserInfo),
        KRECORD(TExtendedUserGroupInfo),
        KRECORD(TServerFeatures),
        KRECORD(TServerInfoVersion),
        KRECORD(TServerInfoUsage),
        KRECORD(TServerInfoArchiving),
        KRECORD(TServerInfo),
        KRECORD(TSerializableStringArray),
        KRECORD(TCameraStatusData),
        KRECORD(TCameraConnectionData),
        KRECORD(TAudioOutputDeviceID),
        KRECORD(TAudioOutputDeviceGroupData),
        KRECORD(TDadosMosaicoUsuario),
        KRECORD(TBookmarkDBData),
        KRECORD(TBookmarkData),
        KRECORD(TBookmarkQueryFilter),
        KRECORD(TPlaybackScriptAction),
        KRECORD(TPlaybackActionsList),
        KRECORD(TVisualObjectLink),
        KRECORD(TPTZPatrolPreset),
        KRECORD(TPTZPatrolScheme),
        KRECORD(TPTZAuxiliaryCommand),
        KRECORD(TMapMetadataMonitorSubscribe),
        KRECORD(TMapMetadataObjectStatus),
        KRECORD(TOperationalMapData),
        KRECORD(TOperationalMapObjectData),
        KRECORD(TDadosEstiloMosaico),
        KRECORD(TPublicScreenViewData),
    };
    for (const TRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray blob = c.write();
        TCommParams params;
        // Needed on its own account, because WithFirstNameTwice quietly replaces a blob that does
        // not parse and the checks after it could still pass.
        EXPECT_TRUE(params.Deserialize(blob)) << "a whole parameter blob";
        EXPECT_EQ(DuplicatedParamNames(blob), QStringList());
        const QByteArray twice = WithFirstNameTwice(blob);
        // Shows that the empty result above means something: a checker that found nothing in any
        // blob would fail here. Exactly one name is expected, since one parameter was repeated.
        EXPECT_EQ(DuplicatedParamNames(twice).size(), 1) << "the check sees a name written twice";
        // Starts as true so that an exception, which leaves it unchanged, also fails the
        // expectation that the read was refused.
        bool read = true;
        EXPECT_NO_THROW(read = c.read(twice));
        EXPECT_FALSE(read) << "a blob that names a field twice reads as false";
    }
    // TCameraData stands outside the table because its Serialize takes a mode, which RecordCase
    // does not pass. The written names are checked for the three modes listed; reading back is not
    // tried.
    for (const TCameraDataSerializationMode mode : {cdsFull, cdsView, cdsFilters})
        EXPECT_EQ(DuplicatedParamNames(TCameraData().Serialize(mode)), QStringList()) << mode;
}

#undef KRECORD

// The list forms ("CO" and one "REC" per item) with items of every kind in them.
TEST(RecordWriters, FilledListsWriteEachNameOnce) {
    // The list gets three different kinds of action, created by class name as text, so that its
    // items do not all write the same fields.
    TPlaybackActionsList actions;
    for (const char* name : {"TPlaybackScriptActionAddCamera", "TPlaybackScriptActionRemoveObject",
                             "TPlaybackScriptActionChangeScreenStyle"}) {
        std::unique_ptr<TPlaybackScriptAction> action = CreatePlaybackScriptAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // The list takes over the action, and the local pointer is null from here on.
        actions.Add(std::move(action));
    }
    TVisualObjectLinkList links;
    // Two items are the least that can expose a clash between items: a writer that gave them all
    // one "REC" name would still look right with a single item.
    links.Add(TVisualObjectLink());
    links.Add(TVisualObjectLink());
    TListaEventos events;
    events.Eventos = {TDadosEvento(), TDadosEvento()};
    for (const QByteArray& blob : {actions.Serialize(), links.Serialize(), events.Serialize()}) {
        // Proves that the items were written as well: the count and two records already make three
        // names, while an empty list would pass the duplicate check without testing anything.
        EXPECT_GT(BlobParamNames(blob).size(), 2);
        EXPECT_EQ(DuplicatedParamNames(blob), QStringList());
    }
}

} // namespace

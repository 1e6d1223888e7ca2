/*
 * Turns the messages of a playback session into named parameters and back, and makes their classes
 * known to the command registry. Commands with plain fields only list them in the field macros
 * below; the others override SaveParams and LoadParams, and each such pair must agree on parameter
 * names and types. A custom load reads its scalar parameters first and its blob afterwards, so a
 * failed load can leave an object partly filled. The export end runs the export start's code
 * before handling its own parameter. Registration is queued during static initialization, so no
 * caller has to ask for it.
 */
#include "playback/types/PlaybackCommands.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/GeneralFunctions.h"

namespace {

// The comma expression makes the call for its side effect and yields true, which gives a
// namespace-scope constant something to hold. Nothing reads the constant, hence maybe_unused;
// removing it would also remove the queued registration.
[[maybe_unused]] const bool kPlaybackCommandsRegistered =
    (RegisterCommandRegistrationProc(RegisterPlaybackCommandClasses), true);

} // namespace

// Each KFIELD name is also the parameter name on the wire, and the order of the list is the order
// of the parameters. Renaming or reordering a field here therefore changes what peers receive.
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackOpenSession, KFIELD(SessionData));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackSessionOpened, KFIELD(SessionInfo));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackCloseSession);
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackExtendSession, KFIELD(ExtendToMax), KFIELD(FinalTimestamp));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackSessionUpdated, KFIELD(SessionInfo));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackSessionMessage, KFIELD(MsgType), KFIELD(Msg));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackGetFrame, KFIELD(RequestID), KFIELD(FrameIndex),
                      KFIELD(MetadataOnly));
// Only the fields this class adds are listed. RequestID, FrameIndex and MetadataOnly come from the
// list of the base class and follow these three, so repeating them here would describe them twice.
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackFrame, KFIELD(ErrorCode), KFIELD(Metadata), KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackGetTimelineData, KFIELD(Operation), KFIELD(IdentifyFrameType));
// The list is empty although the class has fields, because its SaveParams and LoadParams handle
// them by hand. The two export notices and the archive answer below do the same; for the close and
// clear commands an empty list means that there is nothing to send.
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackTimelineData);
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackGetSnapshot, KFIELD(RequestID), KFIELD(Timestamp), KFIELD(Width),
                      KFIELD(Height));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackSnapshot, KFIELD(ErrorCode), KFIELD(RequestID), KFIELD(Timestamp),
                      KFIELD(JPEGSnapshot));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackClearPendingSnapshots);
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackExportStart);
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackExportEnd);
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackGetArchivedRecords, KFIELD(Camera));
KESTROVA_CLASS_FIELDS(TCommCommandPlaybackArchivedRecords);

TCommCommandPlaybackOpenSession::TCommCommandPlaybackOpenSession(const TPlaybackSessionData& ASessionData)
    : SessionData(ASessionData) {}

TCommCommandPlaybackSessionOpened::TCommCommandPlaybackSessionOpened(const TPlaybackSessionInfo& ASessionInfo)
    : SessionInfo(ASessionInfo) {}

TCommCommandPlaybackExtendSession::TCommCommandPlaybackExtendSession(bool AExtendToMax,
                                                                     TDateTime AFinalTimestamp)
    : ExtendToMax(AExtendToMax), FinalTimestamp(AFinalTimestamp) {}

TCommCommandPlaybackSessionUpdated::TCommCommandPlaybackSessionUpdated(
    const TPlaybackSessionInfo& ASessionInfo)
    : SessionInfo(ASessionInfo) {}

TCommCommandPlaybackSessionMessage::TCommCommandPlaybackSessionMessage(TPlaybackMsgType AMsgType,
                                                                       const QString& AMsg)
    : MsgType(AMsgType), Msg(AMsg) {}

TCommCommandPlaybackGetFrame::TCommCommandPlaybackGetFrame(std::int32_t ARequestID, std::int64_t AFrameIndex,
                                                           bool AMetadataOnly)
    : RequestID(ARequestID), FrameIndex(AFrameIndex), MetadataOnly(AMetadataOnly) {}

// RequestID and MetadataOnly belong to the base class, so they cannot stand in the initializer
// list and are assigned in the body after the default base constructor has run. FrameIndex is not
// a parameter: it stays 0 until the caller sets it, which an answer must do to repeat the index
// that was asked for.
TCommCommandPlaybackFrame::TCommCommandPlaybackFrame(std::int32_t ARequestID, TPlaybackErrorCode AErrorCode,
                                                     bool AMetadataOnly)
    : ErrorCode(AErrorCode) {
    RequestID = ARequestID;
    MetadataOnly = AMetadataOnly;
}

TCommCommandPlaybackGetTimelineData::TCommCommandPlaybackGetTimelineData(
    TPlaybackGetTimelineDataOperation AOperation, bool AIdentifyFrameType)
    : Operation(AOperation), IdentifyFrameType(AIdentifyFrameType) {}

// The list is taken by value and moved into place. Its items are owned by the list, so a caller
// hands over a temporary or moves its own list in and no longer holds the items afterwards.
TCommCommandPlaybackTimelineData::TCommCommandPlaybackTimelineData(
    TPlaybackErrorCode AErrorCode, TPlaybackTimelineDataResponseType AResponseType,
    TPlaybackTimelineDataList AData, std::int32_t AProgress)
    : ErrorCode(AErrorCode), ResponseType(AResponseType), Data(std::move(AData)), Progress(AProgress) {}

// ErrorCode and ResponseType go out as Integer ordinals, whereas field serialization would write
// their identifiers. Reordering either enumeration would therefore change the meaning of this
// message for a peer. For example, tdrContainsProgress travels as 1.
bool TCommCommandPlaybackTimelineData::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("ErrorCode"), ErrorCode);
    params.CreateIntegerParam(QStringLiteral("ResponseType"), ResponseType);
    params.CreateBytesParam(QStringLiteral("Data"),
                            SerializeTimelineDataList(Data, TBlobCompression::bcZlib));
    params.CreateIntegerParam(QStringLiteral("Progress"), Progress);
    return true;
}

// Reads the three required numbers before touching Data, so a missing number returns false with
// the old timeline still in place. Numbers read before the failing one keep their new values.
bool TCommCommandPlaybackTimelineData::LoadParams(TCommParams& params) {
    // In strict mode a missing parameter raises instead of giving the default passed beside it.
    // The exception is turned into a false result here because a load must not raise.
    try {
        ErrorCode = static_cast<TPlaybackErrorCode>(params.ReadIntegerParam(u"ErrorCode", rmStrict, 0));
        ResponseType = static_cast<TPlaybackTimelineDataResponseType>(
            params.ReadIntegerParam(u"ResponseType", rmStrict, 0));
        Progress = params.ReadIntegerParam(u"Progress", rmStrict, 0);
    } catch (const Exception&) {
        return false;
    }
    // A step without data (progress, end, error) may leave "Data" out or send a block that does
    // not inflate: both stand for an empty timeline.
    const QByteArray Inflated = DecompressBytes(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    // The object may already hold a timeline from an earlier load or from its constructor. Without
    // the clear, a progress step that carries no data would appear to deliver those old items
    // again.
    if (Inflated.isEmpty()) {
        Data.clear();
        return true;
    }
    // The bytes were inflated above, so they are read as uncompressed. Inflating here instead of
    // inside the list reader is what lets a block that does not inflate count as an empty
    // timeline, while inflated bytes that do not form a list still give false.
    return DeserializeTimelineDataList(Inflated, Data, TBlobCompression::bcNone);
}

TCommCommandPlaybackGetSnapshot::TCommCommandPlaybackGetSnapshot(std::int32_t ARequestID,
                                                                 TDateTime ATimestamp, std::int32_t AWidth,
                                                                 std::int32_t AHeight)
    : RequestID(ARequestID), Timestamp(ATimestamp), Width(AWidth), Height(AHeight) {}

TCommCommandPlaybackSnapshot::TCommCommandPlaybackSnapshot(TPlaybackSessionSnapshotErrorCode AErrorCode,
                                                           std::int32_t ARequestID, TDateTime ATimestamp,
                                                           const QByteArray& AJPEGSnapshot)
    : ErrorCode(AErrorCode), RequestID(ARequestID), Timestamp(ATimestamp), JPEGSnapshot(AJPEGSnapshot) {}

TCommCommandPlaybackExportStart::TCommCommandPlaybackExportStart(const TSerializableStringArray& ACameras,
                                                                 TDateTime ARangeStart, TDateTime ARangeEnd,
                                                                 const QString& AExportPath)
    : Cameras(ACameras), RangeStart(ARangeStart), RangeEnd(ARangeEnd), ExportPath(AExportPath) {}

bool TCommCommandPlaybackExportStart::SaveParams(TCommParams& params) {
    // Cameras is written first but read last by LoadParams. That works because parameters are
    // found by name, not by position.
    params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
    params.CreateDateTimeParam(QStringLiteral("RangeStart"), RangeStart);
    params.CreateDateTimeParam(QStringLiteral("RangeEnd"), RangeEnd);
    params.CreateStringParam(QStringLiteral("ExportPath"), ExportPath);
    return true;
}

// Reads the range and the path strictly, then lets the camera list decide the result. When only
// the cameras fail, the range and path have already been replaced, so callers must not use the
// object after a false result.
bool TCommCommandPlaybackExportStart::LoadParams(TCommParams& params) {
    try {
        RangeStart = params.ReadDateTimeParam(u"RangeStart", rmStrict, 0);
        RangeEnd = params.ReadDateTimeParam(u"RangeEnd", rmStrict, 0);
        ExportPath = params.ReadStringParam(u"ExportPath", rmStrict, {});
    } catch (const Exception&) {
        return false;
    }
    // A missing Cameras parameter becomes an empty byte array instead of an exception, but the
    // string array does not accept that as a blob, so the load still fails. An export without
    // cameras must send the blob of an empty array.
    return Cameras.Deserialize(params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {}));
}

TCommCommandPlaybackExportEnd::TCommCommandPlaybackExportEnd(const TSerializableStringArray& ACameras,
                                                             TDateTime ARangeStart, TDateTime ARangeEnd,
                                                             const QString& AExportPath,
                                                             std::int64_t AExportSize)
    : TCommCommandPlaybackExportStart(ACameras, ARangeStart, ARangeEnd, AExportPath),
      ExportSize(AExportSize) {}

bool TCommCommandPlaybackExportEnd::SaveParams(TCommParams& params) {
    // The qualified name calls the base version directly; an unqualified call would be virtual and
    // come back to this method without end. The base has true as its only result, so nothing is
    // tested here.
    TCommCommandPlaybackExportStart::SaveParams(params);
    params.CreateInt64Param(QStringLiteral("ExportSize"), ExportSize);
    return true;
}

bool TCommCommandPlaybackExportEnd::LoadParams(TCommParams& params) {
    // The shared parameters are loaded first, and a failure there leaves ExportSize as it was. If
    // only the size is missing, the result is false although the inherited fields are already
    // filled.
    if (!TCommCommandPlaybackExportStart::LoadParams(params))
        return false;
    try {
        ExportSize = params.ReadInt64Param(u"ExportSize", rmStrict, 0);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TCommCommandPlaybackGetArchivedRecords::TCommCommandPlaybackGetArchivedRecords(const QString& ACamera)
    : Camera(ACamera) {}

// Only the camera is set here. Archive starts empty and the sender adds the periods to it before
// the command is saved.
TCommCommandPlaybackArchivedRecords::TCommCommandPlaybackArchivedRecords(const QString& ACamera)
    : Camera(ACamera) {}

bool TCommCommandPlaybackArchivedRecords::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("Camera"), Camera);
    params.CreateBytesParam(QStringLiteral("Archive"), Archive.Serialize());
    return true;
}

// Both reads fall back to defaults, so there is no exception to turn into a result. Without any
// parameters the camera is empty, the list reads as empty and the load succeeds; only a list blob
// that cannot be read gives false.
bool TCommCommandPlaybackArchivedRecords::LoadParams(TCommParams& params) {
    Camera = params.ReadStringParam(u"Camera", rmUseDefaultOnException, {});
    return Archive.Deserialize(params.ReadBytesParam(u"Archive", rmUseDefaultOnException, {}));
}

// Runs from the queued registration, and once only: a second run raises at the first class, whose
// name is already taken. A class left out here could not be created by name on receipt. The order
// differs from that of the field lists above and follows the protocol, so new entries should not
// be sorted.
void RegisterPlaybackCommandClasses() {
    RegisterCommandClass<TCommCommandPlaybackOpenSession>();
    RegisterCommandClass<TCommCommandPlaybackSessionOpened>();
    RegisterCommandClass<TCommCommandPlaybackCloseSession>();
    RegisterCommandClass<TCommCommandPlaybackGetFrame>();
    RegisterCommandClass<TCommCommandPlaybackFrame>();
    RegisterCommandClass<TCommCommandPlaybackExtendSession>();
    RegisterCommandClass<TCommCommandPlaybackSessionUpdated>();
    RegisterCommandClass<TCommCommandPlaybackSessionMessage>();
    RegisterCommandClass<TCommCommandPlaybackGetTimelineData>();
    RegisterCommandClass<TCommCommandPlaybackTimelineData>();
    RegisterCommandClass<TCommCommandPlaybackGetSnapshot>();
    RegisterCommandClass<TCommCommandPlaybackSnapshot>();
    RegisterCommandClass<TCommCommandPlaybackClearPendingSnapshots>();
    RegisterCommandClass<TCommCommandPlaybackExportStart>();
    RegisterCommandClass<TCommCommandPlaybackExportEnd>();
    RegisterCommandClass<TCommCommandPlaybackGetArchivedRecords>();
    RegisterCommandClass<TCommCommandPlaybackArchivedRecords>();
}

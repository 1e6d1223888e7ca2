// The messages of a playback session between a client and a recording server: opening, extending
// and closing a session, frames and their metadata, the timeline of recordings, snapshots, the
// two export notices and the archive query. The server playback driver sends the requests and
// handles the answers; the same classes serve a server.
//
// Wire form: a command's name is its class name. Classes without their own SaveParams/LoadParams
// carry their public fields by field serialization (records as nested blobs, enumerations and
// Booleans as their identifiers, date-times as Double); the timeline answer, the two export
// notices and the archive answer write their parameters themselves (see each class).
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): the creator owns a command, it has no
//     lock and belongs to the thread that uses it. Commands that hold a list own it and free it
//     with themselves.
//  2. Nothing here raises. Loads report a missing required parameter, a parameter of another
//     type or a list that cannot be read as false, keeping what was read before the failure.
//  3. Peers are not trusted: `ExportPath` of the export notices is a text to show, kept exactly as
//     it came. Loading it touches no file or folder, and callers never open, create or resolve it
//     as a path: the folder an export is written to is always the one the local user chose.
//  4. `RegisterPlaybackCommandClasses` is appended to the command registration list when this
//     component is linked, and registers the seventeen classes in the order of the protocol
//     description. Registering twice raises as any duplicate registration does.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Client: asks for a session over a camera's recordings.
class TCommCommandPlaybackOpenSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackOpenSession, TCommCommand)
    TCommCommandPlaybackOpenSession() = default;
    explicit TCommCommandPlaybackOpenSession(const TPlaybackSessionData& ASessionData);
    TPlaybackSessionData SessionData;
};

// Server: the session is open.
class TCommCommandPlaybackSessionOpened : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackSessionOpened, TCommCommand)
    TCommCommandPlaybackSessionOpened() = default;
    explicit TCommCommandPlaybackSessionOpened(const TPlaybackSessionInfo& ASessionInfo);
    TPlaybackSessionInfo SessionInfo;
};

// Client: ends the session. Name only.
class TCommCommandPlaybackCloseSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackCloseSession, TCommCommand)
};

// Client: extends the session to the newest recording or to a final timestamp.
class TCommCommandPlaybackExtendSession : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackExtendSession, TCommCommand)
    TCommCommandPlaybackExtendSession() = default;
    TCommCommandPlaybackExtendSession(bool AExtendToMax, TDateTime AFinalTimestamp);
    bool ExtendToMax = false;
    TDateTime FinalTimestamp = 0;
};

// Server: the session after an extension.
class TCommCommandPlaybackSessionUpdated : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackSessionUpdated, TCommCommand)
    TCommCommandPlaybackSessionUpdated() = default;
    explicit TCommCommandPlaybackSessionUpdated(const TPlaybackSessionInfo& ASessionInfo);
    TPlaybackSessionInfo SessionInfo;
};

// Server: a message about the session, at any time.
class TCommCommandPlaybackSessionMessage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackSessionMessage, TCommCommand)
    TCommCommandPlaybackSessionMessage() = default;
    TCommCommandPlaybackSessionMessage(TPlaybackMsgType AMsgType, const QString& AMsg);
    TPlaybackMsgType MsgType = pmNone;
    QString Msg;
};

// Client: asks for the frame of a session index, or only its metadata. The server copies
// RequestID into its answer.
class TCommCommandPlaybackGetFrame : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackGetFrame, TCommCommand)
    TCommCommandPlaybackGetFrame() = default;
    TCommCommandPlaybackGetFrame(std::int32_t ARequestID, std::int64_t AFrameIndex, bool AMetadataOnly);
    std::int32_t RequestID = 0;
    std::int64_t FrameIndex = 0;
    bool MetadataOnly = false;
};

// Server: the answer to a frame request. It repeats the request's three fields, so it tells which
// index was asked and whether only metadata was wanted (then Data is empty). On the wire its own
// fields come before the inherited ones.
class TCommCommandPlaybackFrame : public TCommCommandPlaybackGetFrame {
    KESTROVA_CLASS(TCommCommandPlaybackFrame, TCommCommandPlaybackGetFrame)
    TCommCommandPlaybackFrame() = default;
    TCommCommandPlaybackFrame(std::int32_t ARequestID, TPlaybackErrorCode AErrorCode, bool AMetadataOnly);
    TPlaybackErrorCode ErrorCode = peNone;
    TPlaybackMetadata Metadata;
    QByteArray Data; // the compressed frame
};

// Client: starts (tdoStart) or continues (tdoContinue) the transfer of the timeline.
class TCommCommandPlaybackGetTimelineData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackGetTimelineData, TCommCommand)
    TCommCommandPlaybackGetTimelineData() = default;
    TCommCommandPlaybackGetTimelineData(TPlaybackGetTimelineDataOperation AOperation,
                                        bool AIdentifyFrameType);
    TPlaybackGetTimelineDataOperation Operation = tdoStart;
    bool IdentifyFrameType = false;
};

// Server: one step of the timeline transfer.
//
// Wire form: Integer "ErrorCode" and Integer "ResponseType" (ordinals), Bytes "Data" (the timeline
// blob, deflated), Integer "Progress". Loading requires the three Integers; "Data" may be missing
// or hold a block that does not inflate, which gives an empty list; otherwise the result is that
// of reading the timeline blob.
class TCommCommandPlaybackTimelineData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackTimelineData, TCommCommand)
    TCommCommandPlaybackTimelineData() = default;
    // Takes over the items of AData.
    TCommCommandPlaybackTimelineData(TPlaybackErrorCode AErrorCode,
                                     TPlaybackTimelineDataResponseType AResponseType,
                                     TPlaybackTimelineDataList AData, std::int32_t AProgress);
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TPlaybackErrorCode ErrorCode = peNone;
    TPlaybackTimelineDataResponseType ResponseType = tdrContainsData;
    TPlaybackTimelineDataList Data; // owned items
    std::int32_t Progress = 0;
};

// Client: asks for a picture of the session at a timestamp, scaled to Width x Height.
class TCommCommandPlaybackGetSnapshot : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackGetSnapshot, TCommCommand)
    TCommCommandPlaybackGetSnapshot() = default;
    TCommCommandPlaybackGetSnapshot(std::int32_t ARequestID, TDateTime ATimestamp, std::int32_t AWidth,
                                    std::int32_t AHeight);
    std::int32_t RequestID = 0;
    TDateTime Timestamp = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Server: the picture asked for, a JPEG image.
class TCommCommandPlaybackSnapshot : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackSnapshot, TCommCommand)
    TCommCommandPlaybackSnapshot() = default;
    TCommCommandPlaybackSnapshot(TPlaybackSessionSnapshotErrorCode AErrorCode, std::int32_t ARequestID,
                                 TDateTime ATimestamp, const QByteArray& AJPEGSnapshot);
    TPlaybackSessionSnapshotErrorCode ErrorCode = srNone;
    std::int32_t RequestID = 0;
    TDateTime Timestamp = 0;
    QByteArray JPEGSnapshot;
};

// Client: drops the snapshot requests the server has not answered yet. Name only.
class TCommCommandPlaybackClearPendingSnapshots : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackClearPendingSnapshots, TCommCommand)
};

// Either side: an export of the cameras' recordings over a range has started.
//
// Wire form: Bytes "Cameras" (the string array's blob), DateTime "RangeStart", DateTime
// "RangeEnd", String "ExportPath". Loading requires the two DateTimes and "ExportPath"; the result
// is then that of reading "Cameras". ExportPath is only ever shown (contract 3).
class TCommCommandPlaybackExportStart : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackExportStart, TCommCommand)
    TCommCommandPlaybackExportStart() = default;
    TCommCommandPlaybackExportStart(const TSerializableStringArray& ACameras, TDateTime ARangeStart,
                                    TDateTime ARangeEnd, const QString& AExportPath);
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TSerializableStringArray Cameras;
    TDateTime RangeStart = 0;
    TDateTime RangeEnd = 0;
    QString ExportPath;
};

// Either side: the export has ended. The export start's parameters, then Int64 "ExportSize"
// (bytes written), required on load.
class TCommCommandPlaybackExportEnd : public TCommCommandPlaybackExportStart {
    KESTROVA_CLASS(TCommCommandPlaybackExportEnd, TCommCommandPlaybackExportStart)
    TCommCommandPlaybackExportEnd() = default;
    TCommCommandPlaybackExportEnd(const TSerializableStringArray& ACameras, TDateTime ARangeStart,
                                  TDateTime ARangeEnd, const QString& AExportPath, std::int64_t AExportSize);
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    std::int64_t ExportSize = 0;
};

// Client: asks which periods of a camera's recordings are archived.
class TCommCommandPlaybackGetArchivedRecords : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackGetArchivedRecords, TCommCommand)
    TCommCommandPlaybackGetArchivedRecords() = default;
    explicit TCommCommandPlaybackGetArchivedRecords(const QString& ACamera);
    QString Camera;
};

// Server: the archived periods of a camera.
//
// Wire form: String "Camera", Bytes "Archive" (the date-time list's blob). Both may be missing
// on load; the result is that of reading the list.
class TCommCommandPlaybackArchivedRecords : public TCommCommand {
    KESTROVA_CLASS(TCommCommandPlaybackArchivedRecords, TCommCommand)
    TCommCommandPlaybackArchivedRecords() = default;
    explicit TCommCommandPlaybackArchivedRecords(const QString& ACamera);
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    QString Camera;
    TSerializableDateTimeList Archive;
};

// Registers the session commands by name (see contract 4).
void RegisterPlaybackCommandClasses();

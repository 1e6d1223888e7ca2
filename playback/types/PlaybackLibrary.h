// The vocabulary of playback: session periods and descriptions, the metadata that travels with
// every frame, error and result codes, export and motion-search settings with their defaults, the
// presets of the time tools, and the timeline, motion and progress blobs.
//
// Contract:
//  1. Records and enumerations are plain data, usable from any thread; the ordinals are sent to
//     peers and stored, so they never change.
//  2. `TPlaybackTimelineRecordingData::Assign` raises Exception "Unsupported data class" for a
//     source of another class. Nothing else here raises.
//  3. The blob readers take data from files and peers: they never raise, read no further than the
//     blob holds (a "CO" count larger than the entries present is capped by the bytes of the
//     blob), inflate with the size cap of `DecompressBytes`, and report any failure as false.
//  4. The timeline list owns its items (unique pointers); a null item is an entry that could not
//     be read or is of an unknown kind.
#pragma once

#include "foundation/params/SerializableLists.h"
#include "foundation/util/MediaKind.h"
#include "media/frames/MediaFrame.h"
#include "media/frames/Types.h"
#include "platform/base/AnsiText.h"
#include "platform/base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

enum TPlaybackCommDriverType : std::uint8_t { pdNone = 0, pdKestrovaServer = 1, pdLocal = 2 };
enum TPlaybackExportFormat : std::uint8_t { efNative = 0, efMP4 = 1, efAvi = 2, efJPEG = 3 };
enum TPlaybackRecordLocateMethod : std::uint8_t { rlmPrior = 0, rlmNext = 1 };
enum TPlaybackErrorCode : std::uint8_t {
    peNone = 0,
    peSessionNotOpened = 1,
    peErrorReadingFrame = 2,
    peInternalDatabaseError = 3,
    peDecodingError = 4,
    peDecryptionError = 5,
};
KESTROVA_ENUM_NAMES(TPlaybackErrorCode, peNone, peSessionNotOpened, peErrorReadingFrame,
                    peInternalDatabaseError, peDecodingError, peDecryptionError);
enum TPlaybackMsgType : std::uint8_t { pmNone = 0, pmInfo = 1, pmWarning = 2, pmError = 3 };
KESTROVA_ENUM_NAMES(TPlaybackMsgType, pmNone, pmInfo, pmWarning, pmError);
enum TPlaybackSessionSnapshotErrorCode : std::uint8_t { srNone = 0, srSnapshotNotFound = 1, srError = 2 };
KESTROVA_ENUM_NAMES(TPlaybackSessionSnapshotErrorCode, srNone, srSnapshotNotFound, srError);
enum TPlaybackSourceStorage : std::uint8_t { psHotStorage = 0, psColdStorage = 1, psEdgeStorage = 2 };
KESTROVA_ENUM_NAMES(TPlaybackSourceStorage, psHotStorage, psColdStorage, psEdgeStorage);
enum TSnapshotRetrieverResult : std::uint8_t {
    srrOK = 0,
    srrImageNotFound = 1,
    srrDecodingError = 2,
    srrDatabaseError = 3,
};
KESTROVA_ENUM_NAMES(TSnapshotRetrieverResult, srrOK, srrImageNotFound, srrDecodingError, srrDatabaseError);
enum TPlaybackSnapshotResizeType : std::uint8_t { rsFull = 0, rsSizeTo = 1, rsMax = 2 };
KESTROVA_ENUM_NAMES(TPlaybackSnapshotResizeType, rsFull, rsSizeTo, rsMax);
enum TPlaybackGetTimelineDataOperation : std::uint8_t { tdoStart = 0, tdoContinue = 1 };
KESTROVA_ENUM_NAMES(TPlaybackGetTimelineDataOperation, tdoStart, tdoContinue);
enum TPlaybackTimelineDataResponseType : std::uint8_t {
    tdrContainsData = 0,
    tdrContainsProgress = 1,
    tdrEnd = 2,
    tdrError = 3,
};
// The media kind travels by name in the session records.
KESTROVA_ENUM_NAMES(TMediaKind, mkVideo, mkAudio, mkMetadata);

// A period of recordings. SecondsAgo >= 0 makes it relative (that many seconds before now until
// now); -1 makes it absolute. Each date and time field is -1.0 when unset.
struct TPlaybackTimePeriod {
    std::int32_t SecondsAgo = -1;
    TDateTime InitialDate = -1.0;
    TDateTime InitialTime = -1.0;
    TDateTime FinalDate = -1.0;
    TDateTime FinalTime = -1.0;

    void SetDefaults();
    // Makes the period absolute: dates become whole days, times fractions of a day; a relative
    // period becomes the span ending now (local time).
    void Prepare();
    // Like Prepare, with the current local date-time given, so a caller controls "now".
    void PrepareAt(TDateTime now);
    // Trunc(FinalDate) (0 when negative) plus Frac(FinalTime) when FinalTime > 0.
    TDateTime FinalTimestamp() const;
};
KESTROVA_RECORD_FIELDS(TPlaybackTimePeriod, KFIELD(SecondsAgo), KFIELD(InitialDate), KFIELD(InitialTime),
                       KFIELD(FinalDate), KFIELD(FinalTime));

struct TPlaybackSessionData {
    QString ID;
    QString Camera;
    TMediaKind MediaKind = mkVideo;
    TPlaybackTimePeriod TimePeriod;
    TPlaybackSourceStorage SourceStorage = psHotStorage;

    void Clear();
};
KESTROVA_RECORD_FIELDS(TPlaybackSessionData, KFIELD(ID), KFIELD(Camera), KFIELD(MediaKind),
                       KFIELD(TimePeriod), KFIELD(SourceStorage));

struct TPlaybackSessionInfo {
    TPlaybackSessionData Data;
    std::int32_t RecordCount = 0;
    TDateTime FirstTimestamp = 0;
    TDateTime LastTimestamp = 0;

    void Clear();
};
KESTROVA_RECORD_FIELDS(TPlaybackSessionInfo, KFIELD(Data), KFIELD(RecordCount), KFIELD(FirstTimestamp),
                       KFIELD(LastTimestamp));

// The digest a vault read computed of a frame's stored bytes, kept together with those very bytes
// (shared, not copied) so that whoever later stores the same bytes need not hash them again. The
// digest answers only for a buffer that is still the one it was computed from: writing to either
// copy gives that copy a buffer of its own, so changed bytes never come with this digest.
class TPlaybackFrameDigest {
public:
    TPlaybackFrameDigest() = default;
    // Bytes must be a buffer of its own (not raw data it does not own); otherwise nothing is kept.
    TPlaybackFrameDigest(AnsiString Digest, const QByteArray& Bytes);
    // The digest when Data is the buffer it was computed from; empty otherwise.
    AnsiString For(const QByteArray& Data) const;

private:
    AnsiString digest_;
    QByteArray bytes_;
};

// The description of one frame that travels up the pipeline beside its bytes.
struct TPlaybackMetadata {
    std::int64_t FrameNum = -1;
    bool Watermark = false;
    std::int32_t FrameType = -1;
    TDateTime Timestamp = -1.0;
    std::int32_t FPS = 0;
    TDateTime PriorTimestamp = -1.0;
    TDateTime NextTimestamp = -1.0;
    // Set by a reader whose watermark check hashed the frame's stored bytes, when those are the
    // frame's bytes as delivered (not deciphered); in process only, never serialized.
    TPlaybackFrameDigest StoredDigest;

    void Clear();
    std::uint16_t VideoFrameType() const { return static_cast<std::uint16_t>(FrameType & 0xFFFF); }
    std::uint16_t AudioFrameType() const { return static_cast<std::uint16_t>(FrameType & 0xFFFF); }
    std::uint8_t MetadataFrameType() const { return static_cast<std::uint8_t>(FrameType & 0xFF); }
};
KESTROVA_RECORD_FIELDS(TPlaybackMetadata, KFIELD(FrameNum), KFIELD(Watermark), KFIELD(FrameType),
                       KFIELD(Timestamp), KFIELD(FPS), KFIELD(PriorTimestamp), KFIELD(NextTimestamp));

struct TPlaybackExportOptionsResize {
    bool Resize = false;
    std::int32_t Width = 640;
    std::int32_t Height = 480;
    bool KeepAspectRatio = true;
    void SetDefaults();
};

struct TPlaybackExportAVIOptionsTimeSynchronizer {
    bool Disable = false;
    std::int32_t VideoFrameRate = 30;
    void SetDefaults();
};

struct TPlaybackExportAVIOptionsAudio {
    bool Enable = true;
    void SetDefaults();
};

struct TPlaybackExportAVIOptions {
    TPlaybackExportOptionsResize Resize;
    TPlaybackExportAVIOptionsTimeSynchronizer TimeSynchronizer;
    TPlaybackExportAVIOptionsAudio Audio;
    void SetDefaults();
};

struct TPlaybackExportMP4OptionsTranscoding {
    bool Active = false;
    TVideoCompressionType Format = vcH264;
    std::int32_t Quality = 70;
    TPlaybackExportOptionsResize Resize;
    void SetDefaults();
};

struct TPlaybackExportMP4Options {
    TPlaybackExportMP4OptionsTranscoding Transcode;
    void SetDefaults();
};

struct TPlaybackExportJPEGOptionsFrameRateLimit {
    bool LimitFrameRate = false;
    std::int32_t FrameRate = 1;
    TFrameRateMetric FrameRateMetric = frmSecond;
    void SetDefaults();
};

struct TPlaybackExportJPEGOptions {
    std::int32_t Quality = 70;
    TPlaybackExportOptionsResize Resize;
    TPlaybackExportJPEGOptionsFrameRateLimit FrameRateLimit;
    void SetDefaults();
};

struct TPlaybackExportConfigData {
    TDateTime InitialTime = -1.0;
    TDateTime FinalTime = -1.0;
    TPlaybackExportFormat MediaFormat = efNative;
    bool LimitMediaSize = false;
    std::int32_t MediaSize = 0;
    bool SaveScript = false;
    TPlaybackExportAVIOptions AVIOptions;
    TPlaybackExportMP4Options MP4Options;
    TPlaybackExportJPEGOptions JPEGOptions;
    void SetDefaults();
};

struct TPlaybackMotionSearchConfigData {
    TDateTime InitialTime = -1.0;
    TDateTime FinalTime = -1.0;
    std::int32_t Sensitivity = 0;
    bool KeyFrameOnly = false;
};

struct TPlaybackMotionSearchData {
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    QByteArray MotionData;
    QString MotionFrames;
};
using TPlaybackMotionSearchDataList = std::vector<TPlaybackMotionSearchData>;

struct TPlaybackMotionSearchProgress {
    std::int64_t AnalyzedFrames = 0;
    std::int64_t TotalFrames = 0;
};

struct TPlaybackSnapshotResponse {
    QString Camera;
    QByteArray Snapshot; // a JPEG picture
    TSnapshotRetrieverResult Result = srrOK;
};
KESTROVA_RECORD_FIELDS(TPlaybackSnapshotResponse, KFIELD(Camera), KFIELD(Snapshot), KFIELD(Result));

// Snapshot answers in the list form: "CO", then "REC" + i holding each answer's fields.
class TPlaybackSnapshotResponseList : public TSerializableSimpleDataList<TPlaybackSnapshotResponse> {};

// A timeline item. The base carries nothing; Assign of the base does nothing.
class TPlaybackTimelineData {
public:
    virtual ~TPlaybackTimelineData() = default;
    virtual void Assign(const TPlaybackTimelineData& Data);
};

// One span of recording.
class TPlaybackTimelineRecordingData : public TPlaybackTimelineData {
public:
    void Assign(const TPlaybackTimelineData& Data) override;

    TMediaKind MediaKind = mkVideo;
    std::int32_t FrameType = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
};

using TPlaybackTimelineDataList = std::vector<std::unique_ptr<TPlaybackTimelineData>>;

// Whether a blob is (to be) deflated as a zlib stream.
enum class TBlobCompression { bcNone, bcZlib };

QString GetPlaybackExportFormatText(TPlaybackExportFormat Format);
// The first format whose text equals Text without regard to case, stored into Format; Format
// unchanged when none matches. Returns Format.
TPlaybackExportFormat FindPlaybackExportFormatByText(TPlaybackExportFormat& Format, const QString& Text);
QString GetPlaybackSessionSnapshotErrorText(TPlaybackSessionSnapshotErrorCode Code);

inline constexpr int TimePeriodPresetCustom = 12;
inline constexpr int SnapshotIntervalPresetCustom = 11;
std::int32_t GetTimePeriodPresetSeconds(int Index);
int FindTimePeriodPreset(std::int32_t SecondsAgo);
QString GetTimePeriodPresetText(int Index);
std::int32_t GetSnapshotIntervalPresetSeconds(int Index);
QString GetSnapshotIntervalPresetText(int Index);

// 0 no error, 1 no frame, 2 decoding error, 3 decryption error; 0 for any other code.
std::int32_t ClassifyPlaybackErrorCode(int Code);

QByteArray SerializeTimelineDataList(const TPlaybackTimelineDataList& List, TBlobCompression Compress);
bool DeserializeTimelineDataList(const QByteArray& Data, TPlaybackTimelineDataList& List,
                                 TBlobCompression Compress);
bool DeserializeMotionSearchDataList(const QByteArray& Data, TPlaybackMotionSearchDataList& List,
                                     TBlobCompression Compress);
bool DeserializeMotionSearchProgress(const QByteArray& Data, TPlaybackMotionSearchProgress& Progress);

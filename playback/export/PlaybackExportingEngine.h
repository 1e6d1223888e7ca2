// TPlaybackExportingEngine: writes the frames of one exporting layer into one part folder of an
// export ("<export>/Media <n>/<camera>/"). The base keeps what every engine needs: the export's
// configuration, the folder and part number, the camera's caption, image filters, privacy mask
// and watermarks, the encryption setting and the bytes counted for the part, and it reports
// failures through one event. The native engine (PlaybackExportingEngineNative.h) stores the
// frames as they are in a media vault; the MP4, AVI and JPEG engines derive from the same base.
// TPlaybackExportingEngineFactory creates the engine of the configured format.
//
// Contract:
//  1. Ownership and threads: the exporting layer owns its engine. Any one engine is used by one
//     export thread at a time, always under the layer's engine lock, and is replaced or destroyed
//     only under that lock, so an engine needs no lock of its own. `ExportedBytes` alone is read
//     from other threads (the export manager sums it on the main thread), so it is atomic.
//  2. Failures: `ExportMediaFrame` answers false for a frame it did not store and raises `OnEvent`
//     with the engine's code when the failure must stop the export (codes below). Nothing raises
//     exceptions but std::bad_alloc. `PrepareMediaDir` reports nothing: an export into a folder
//     that cannot be made fails at the first frame.
//  3. Safety: `PrepareMediaDir` deletes only files whose names match the given patterns, in the
//     camera's folder and its sub-folders (its video vault, and the "Audio" and "Metadata" vaults
//     below it), never through a symbolic link: a linked folder is not entered, a linked file is
//     removed as a name, and a camera folder that is itself a link is left alone. An empty camera
//     folder (the layer gives one when a camera name would leave the export) prepares nothing.
//     Each engine removes the files of its own format (ExportedMediaPatterns), so that an export
//     into a folder that holds an earlier one replaces it: HoldsExportedMedia tells beforehand
//     whether a folder holds media that an export of any format would remove or write over.
//  4. The frame handed to `ExportMediaFrame` is read during the call only.
//  5. An export reads the frames from the key frame before the period's first frame, which that
//     frame's picture needs; they come through `ExportLeadingFrame`. The engines that keep the
//     recorded frames (native, MP4 as recorded) write them, so that the file's first picture can
//     be shown; those that re-encode (AVI, JPEG, MP4 re-encoded) only decode them, write nothing
//     for them and answer false without an event, so that their files hold the period's pictures
//     alone, from its first one on.
//  6. What became of a frame (`Export`, `ExportLeading`): true from `ExportMediaFrame` means that
//     the frame is in the engine's files, or will be once they are complete (`Finish`). A frame it
//     answers false for was either left out on purpose (`LeaveOut`: a kind of frame the format
//     does not write, a picture its rate limit or its frame grid does not keep; and every leading
//     frame not written) or could not be written (a picture that does not decode, a frame its
//     file cannot take); only the latter is lost. So the export counts a picture as exported only
//     once it is in the files, and tells the pictures it lost apart from those it was not meant
//     to write.
#pragma once

#include "media/camera/CameraFiltersEngine.h"
#include "media/camera/CameraWatermark.h"
#include "media/frames/MediaFrame.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct TMediaVaultStoredBlock;

class TPlaybackExportingEngine;
class TPlaybackExportingLayer;

// Event codes an engine raises; each stops the export, and the export manager reports it to the
// player as a layer error with the same number.
inline constexpr std::uint8_t ExportEventAVIFailure = 5;
inline constexpr std::uint8_t ExportEventNativeWriteFailure = 6;
inline constexpr std::uint8_t ExportEventMP4Failure = 7;
inline constexpr std::uint8_t ExportEventMP4WriteFailure = 8;
inline constexpr std::uint8_t ExportEventJPEGWriteFailure = 9;

// The bytes of one index record of a vault, counted with every natively exported frame.
inline constexpr std::int32_t ExportIndexRecordBytes = 69;

// One frame on its way from an exporting layer's channel to its engine.
struct TPlaybackExportData {
    TPlaybackErrorCode ErrorCode = peNone;
    TMediaKind MediaKind = mkVideo;
    // The exporting layer that forwarded the frame to its master layer; null when it came from
    // the layer's own export channel. Not owned.
    TPlaybackExportingLayer* Layer = nullptr;
    TPlaybackMetadata Metadata;
    QByteArray Data;
};

// What became of a frame handed to an engine (contract 6).
enum TExportFrameResult : std::uint8_t {
    // In the engine's files, or in them once they are complete.
    frTaken,
    // Not written, on purpose: nothing of the export is missing for it.
    frLeftOut,
    // Not written although the export was to hold it.
    frNotWritten,
};

// Fired on the export thread that hit the failure; the exporting layer posts it to its owner.
using TPlaybackExportingEngineEvent =
    std::function<void(TPlaybackExportingEngine* Sender, std::uint8_t Code)>;

class TPlaybackExportingEngine {
public:
    TPlaybackExportingEngine(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir,
                             std::int32_t AMediaNum);
    virtual ~TPlaybackExportingEngine();
    TPlaybackExportingEngine(const TPlaybackExportingEngine&) = delete;
    TPlaybackExportingEngine& operator=(const TPlaybackExportingEngine&) = delete;

    // Writes one frame through ExportMediaFrame, or ExportPreparedMediaFrame with the frame's
    // stored block, and says what became of it (contract 6).
    TExportFrameResult Export(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock* Block,
                              std::int32_t& ExportedBytes);
    // The same for a leading frame, through ExportLeadingFrame: one the engine does not write is
    // left out (contracts 5 and 6).
    TExportFrameResult ExportLeading(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes);
    // Writes one frame; ExportedBytes receives the bytes the engine counts for it. The base stores
    // nothing and answers false.
    virtual bool ExportMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes);
    // The same with the frame's stored block made ahead (TPlaybackExportingEngineNative::
    // MakeStoredBlock); engines that store no such block write the frame as ExportMediaFrame does.
    virtual bool ExportPreparedMediaFrame(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock& Block,
                                          std::int32_t& ExportedBytes);
    // Takes a frame from before the period's first frame (contract 5); true when the files will
    // hold it. The base writes it as ExportMediaFrame does.
    virtual bool ExportLeadingFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes);
    // The base stores both for whatever the engine creates later.
    virtual void SetEncryption(bool Active, const QString& Key);
    // Completes what the engine wrote: writes what it still holds back and closes its files. Gives
    // 0, or the engine's event code when the files could not be completed (they are then not
    // what was exported); the event itself is not raised. The engine takes no frame afterwards.
    // The base has nothing to complete.
    virtual std::uint8_t Finish();
    // How far the engine's files hold the frames of Kind it took (ExportMediaFrame answered true),
    // each kind by what the files hold of it (a video track's samples for pictures, a sound
    // track's samples or a file's sound chunks for sound): the timestamp of the newest frame of
    // that kind taken that is in its files, every one taken before it being there too; 0 while
    // none is. An engine that keeps frames back in memory (samples gathered for one write,
    // pictures or sound inside an encoder) names less than it took until it writes them; after a
    // failed write, and after Finish, it names what its files then hold. std::nullopt (the base):
    // the engine keeps nothing of that kind back, so its files hold every such frame it took.
    // Read under the layer's engine lock, like every other call.
    virtual std::optional<TDateTime> FramesInFiles(TMediaKind Kind) const;

    const TPlaybackExportConfigData& Config() const { return config_; }
    const QString& MediaDir() const { return mediaDir_; }
    std::int32_t MediaNum() const { return mediaNum_; }
    std::int64_t ExportedBytes() const { return exportedBytes_.load(std::memory_order_relaxed); }
    bool EncryptionActive() const { return encryptionActive_; }
    const QString& EncryptionKey() const { return encryptionKey_; }
    TCameraFiltersEngine& FiltersEngine() { return *filtersEngine_; }

    // Set by the layer after creation.
    QString CaptionText;
    bool DrawCaption = true;
    TCameraWatermarkData UserWatermark;
    TCameraWatermarkData ExportWatermark;
    TPlaybackExportingEngineEvent OnEvent;

protected:
    // Says, inside ExportMediaFrame, that the frame is left out on purpose (contract 6); answers
    // false, the engine's answer for it.
    bool LeaveOut();
    // Adds Count to the part's bytes and returns the new total.
    std::int64_t AddExportedBytes(std::int32_t Count);
    // Deletes the files matching Patterns (wildcards "*" and "?", compared without regard to case)
    // under MediaDir at any depth when it exists; creates it otherwise. See the contract for what
    // is never touched.
    void PrepareMediaDir(const QStringList& Patterns);
    void DoEvent(std::uint8_t Code);

private:
    TPlaybackExportConfigData config_;
    QString mediaDir_;
    std::int32_t mediaNum_;
    std::atomic<std::int64_t> exportedBytes_{0};
    bool encryptionActive_ = false;
    QString encryptionKey_;
    std::unique_ptr<TCameraFiltersEngine> filtersEngine_;
    // The frame being written was left out on purpose.
    bool leftOut_ = false;
};

// The names of the media files an engine of Format writes into its camera folder, and removes there
// as it starts (wildcards, compared without regard to case): "*.dar" and "*.dix" for a native
// export, "*.mp4", "*.avi", "*.jpg" for the others; none for another value.
QStringList ExportedMediaPatterns(TPlaybackExportFormat Format);
// Whether Folder, or a folder below it, holds a media file of any export format (by the names the
// engines write), looked for as PrepareMediaDir looks: never through a linked folder. False when
// Folder does not exist.
bool HoldsExportedMedia(const QString& Folder);

using TPlaybackExportingEngineCreator = std::function<std::unique_ptr<TPlaybackExportingEngine>(
    const TPlaybackExportConfigData& AConfig, const QString& AMediaDir, std::int32_t AMediaNum)>;

// Creates engines by export format. Each format has one creator; the table in the .cpp names the
// engines of this program. Any thread may call it.
class TPlaybackExportingEngineFactory {
public:
    // The engine of AConfig.MediaFormat, or null for a format without an engine.
    static std::unique_ptr<TPlaybackExportingEngine>
    CreateEngine(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir, std::int32_t AMediaNum);
    // Replaces the creator of Format (an empty creator leaves the format without an engine) and
    // returns the one it replaced, so that a test can put a failing engine in place and back.
    // Formats outside efNative..efJPEG are ignored and give an empty creator.
    static TPlaybackExportingEngineCreator RegisterEngine(TPlaybackExportFormat Format,
                                                          TPlaybackExportingEngineCreator Creator);
};

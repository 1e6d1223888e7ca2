// TPlaybackExportingEngineNative: writes the frames of one camera and media kind unchanged into a
// media vault in the part folder ("<part>/<camera>/" for video, its "Audio/" or "Metadata/"
// sub-folder for the other kinds), so that the stand-alone player plays the export. With an
// export key the frames are stored enciphered (AES, key hashed with SHA-256).
//
// Contract (beside the base's):
//  1. Creating the engine deletes the vault files (".dar", ".dix") a former export left in the
//     part folder and its "Audio" and "Metadata" sub-folders; the vault itself is created with
//     the first frame, so an engine that receives no frame leaves only its folder behind.
//  2. Every frame counts its length plus one index record (69 bytes) towards the part, whether
//     or not it is stored. A frame the vault cannot store answers false and raises event 6
//     (ExportEventNativeWriteFailure).
//  3. Each frame reaches the files before the call returns (the vault writer appends the data
//     block and then its index record), so an export that is killed keeps every frame whose call
//     returned, up to its last complete index record. Nothing is kept back in memory:
//     `FramesInFiles` keeps the base answer.
//  4. A frame's stored block (its container under the export key, and its digest) may be made
//     ahead on another thread with MakeStoredBlock and handed to ExportPreparedMediaFrame, so that
//     enciphering and digesting run beside the writes; a block made under another key than the
//     engine's is made again, so the files hold the same bytes either way.
#pragma once

#include "playback/export/PlaybackExportingEngine.h"

class TMediaVault;
class TMediaVaultBlockMaker;

class TPlaybackExportingEngineNative : public TPlaybackExportingEngine {
public:
    TPlaybackExportingEngineNative(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir,
                                   std::int32_t AMediaNum);
    ~TPlaybackExportingEngineNative() override;

    bool ExportMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    bool ExportPreparedMediaFrame(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock& Block,
                                  std::int32_t& ExportedBytes) override;
    void SetEncryption(bool Active, const QString& Key) override;

    // The block a native engine with export key Key (empty: none) stores for the frame; any
    // thread, with a maker that thread owns.
    static TMediaVaultStoredBlock MakeStoredBlock(TMediaVaultBlockMaker& Maker, const TMediaFrame& MediaFrame,
                                                  const QString& Key);
    // The block such an engine without export key stores for a frame whose digest is already known:
    // its bytes as they are, under that digest.
    static TMediaVaultStoredBlock PlainStoredBlock(AnsiString Digest);

private:
    // Creates the vault of the frame's media kind; false when its folder cannot be named.
    bool CreateVault(TMediaKind MediaKind);
    // Block: made ahead, or null.
    bool Write(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock* Block,
               std::int32_t& ExportedBytes);

    std::unique_ptr<TMediaVault> vault_;
};

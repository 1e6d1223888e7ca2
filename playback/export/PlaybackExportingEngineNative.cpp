/*
 * Writes the frames of one media kind into a vault that comes into being with the first frame.
 * Both export calls end in Write, which counts the bytes, creates the vault if there is none,
 * records the frame and raises an event when either step fails. Until the vault exists, an export
 * key is held by the base class alone; after that SetEncryption must change both.
 */
#include "playback/export/PlaybackExportingEngineNative.h"

#include "platform/base/Exception.h"
#include "playback/vault/MediaVault.h"
#include "playback/vault/MediaVaultFiles.h"

#include <limits>
#include <utility>

namespace {

// How a native export's blocks are enciphered (with an export key) and digested.
constexpr TCipherId kStoredCipher = ciAES;
constexpr THashId kStoredHash = hiSHA256;

} // namespace

TPlaybackExportingEngineNative::TPlaybackExportingEngineNative(const TPlaybackExportConfigData& AConfig,
                                                               const QString& AMediaDir,
                                                               std::int32_t AMediaNum)
    : TPlaybackExportingEngine(AConfig, AMediaDir, AMediaNum) {
    // Clears former vault files, those in the sub-folders of other kinds included, so engines
    // sharing a folder must all be constructed before one of them writes.
    PrepareMediaDir(ExportedMediaPatterns(efNative));
}

TPlaybackExportingEngineNative::~TPlaybackExportingEngineNative() = default;

bool TPlaybackExportingEngineNative::CreateVault(TMediaKind MediaKind) {
    const QString root = TMediaVaultPathUtils::GetPath(MediaKind, MediaDir());
    if (root.isEmpty())
        return false;
    try {
        // If the constructor throws, vault_ stays null, so the next frame tries the creation
        // again.
        vault_ = std::make_unique<TMediaVault>(MediaKind, root, nullptr, -1, -1);
    } catch (const Exception&) {
        return false;
    }
    // Hands over a key that was set before the first frame.
    if (EncryptionActive() && !EncryptionKey().isEmpty())
        vault_->Encryption().Initialize(EncryptionKey(), ciAES, hiSHA256);
    return true;
}

bool TPlaybackExportingEngineNative::ExportMediaFrame(const TMediaFrame& MediaFrame,
                                                      std::int32_t& ExportedBytes) {
    return Write(MediaFrame, nullptr, ExportedBytes);
}

bool TPlaybackExportingEngineNative::ExportPreparedMediaFrame(const TMediaFrame& MediaFrame,
                                                              const TMediaVaultStoredBlock& Block,
                                                              std::int32_t& ExportedBytes) {
    return Write(MediaFrame, &Block, ExportedBytes);
}

TMediaVaultStoredBlock TPlaybackExportingEngineNative::MakeStoredBlock(TMediaVaultBlockMaker& Maker,
                                                                       const TMediaFrame& MediaFrame,
                                                                       const QString& Key) {
    return Maker.Make(MediaFrame, Key, kStoredCipher, kStoredHash);
}

TMediaVaultStoredBlock TPlaybackExportingEngineNative::PlainStoredBlock(AnsiString Digest) {
    TMediaVaultStoredBlock block;
    block.Digest = std::move(Digest);
    block.Cipher = kStoredCipher;
    block.Hash = kStoredHash;
    return block;
}

bool TPlaybackExportingEngineNative::Write(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock* Block,
                                           std::int32_t& ExportedBytes) {
    // A frame of nearly 2 GiB would carry the count past 32 bits; it is counted at the most.
    const std::int64_t counted = std::int64_t(std::max(MediaFrame.Len, 0)) + ExportIndexRecordBytes;
    // A length of 1000 counts 1069; a negative length is taken as 0 and counts 69.
    ExportedBytes = std::int32_t(std::min<std::int64_t>(counted, std::numeric_limits<std::int32_t>::max()));
    // Counted before the write is tried, so a refused frame still adds to the part.
    AddExportedBytes(ExportedBytes);
    // The first frame's kind settles the vault's folder; later frames go to the same vault
    // whatever their kind.
    bool written = vault_ || CreateVault(MediaFrame.MediaKind);
    if (written)
        written = Block ? vault_->Writer().RecordMediaFrame(MediaFrame, *Block)
                        : vault_->Writer().RecordMediaFrame(MediaFrame);
    if (!written)
        DoEvent(ExportEventNativeWriteFailure);
    return written;
}

void TPlaybackExportingEngineNative::SetEncryption(bool Active, const QString& Key) {
    // CreateVault does not run again once a vault exists, so a changed key has to reach it here
    // and applies to the frames that follow.
    if (vault_) {
        if (Active)
            vault_->Encryption().Initialize(Key, ciAES, hiSHA256);
        else
            vault_->Encryption().Deinitialize();
    }
    TPlaybackExportingEngine::SetEncryption(Active, Key);
}

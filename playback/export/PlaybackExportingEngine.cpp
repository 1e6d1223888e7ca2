/*
 * Base behaviour shared by the export engines: finding and clearing earlier media in a folder,
 * handing frames on, and counting bytes. A derived engine clears its folder with PrepareMediaDir,
 * using the patterns of its format; HoldsExportedMedia makes the same kind of walk but only looks.
 * Frames then enter through Export or ExportLeading, which call the virtual methods and turn their
 * bool answer into a result. Export tells a deliberate omission from a loss by a flag that
 * LeaveOut sets during the call.
 */
#include "playback/export/PlaybackExportingEngine.h"

#include "foundation/fs/FileSystem.h"
#include "playback/vault/MediaVaultFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {

// Calls Found with the path of each file under Folder, at any depth and never through a linked
// folder, whose name matches one of Patterns, until it answers false.
void ForEachMatchingFile(const QString& Folder, const QStringList& Patterns,
                         const std::function<bool(const QString& Path)>& Found) {
    // The iterator does not descend into linked folders; a linked file is named as it stands.
    QDirIterator it(Folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The bare name is matched, without its folders, so a folder called "old.mp4" does not
        // make the files inside it match.
        const QString name = it.fileName();
        const bool matches = std::any_of(Patterns.begin(), Patterns.end(), [&name](const QString& Pattern) {
            return MatchesFileMask(name, Pattern);
        });
        if (matches && !Found(path))
            return;
    }
}

} // namespace

QStringList ExportedMediaPatterns(TPlaybackExportFormat Format) {
    switch (Format) {
    case efNative:
        return {QStringLiteral("*") + MediaVaultFileExtension(mftData),
                QStringLiteral("*") + MediaVaultFileExtension(mftIndex)};
    case efMP4:
        return {QStringLiteral("*.mp4")};
    case efAvi:
        return {QStringLiteral("*.avi")};
    case efJPEG:
        return {QStringLiteral("*.jpg")};
    // With no patterns nothing matches, so a walk with this list finds and deletes nothing.
    default:
        return {};
    }
}

bool HoldsExportedMedia(const QString& Folder) {
    QStringList patterns;
    // A format added to ExportedMediaPatterns must be listed here too, or its files go unnoticed.
    for (TPlaybackExportFormat format : {efNative, efMP4, efAvi, efJPEG})
        patterns += ExportedMediaPatterns(format);
    bool holds = false;
    if (QFileInfo(Folder).isDir())
        ForEachMatchingFile(Folder, patterns, [&holds](const QString&) {
            holds = true;
            // One hit settles the answer, so the walk ends here.
            return false;
        });
    return holds;
}

TPlaybackExportingEngine::TPlaybackExportingEngine(const TPlaybackExportConfigData& AConfig,
                                                   const QString& AMediaDir, std::int32_t AMediaNum)
    : config_(AConfig), mediaDir_(AMediaDir), mediaNum_(AMediaNum),
      filtersEngine_(std::make_unique<TCameraFiltersEngine>()) {}

TPlaybackExportingEngine::~TPlaybackExportingEngine() = default;

bool TPlaybackExportingEngine::ExportMediaFrame(const TMediaFrame&, std::int32_t&) {
    // Neither the flag nor ExportedBytes is touched, so Export reports frNotWritten for an engine
    // that does not override this.
    return false;
}

bool TPlaybackExportingEngine::ExportPreparedMediaFrame(const TMediaFrame& MediaFrame,
                                                        const TMediaVaultStoredBlock&,
                                                        std::int32_t& ExportedBytes) {
    return ExportMediaFrame(MediaFrame, ExportedBytes);
}

bool TPlaybackExportingEngine::ExportLeadingFrame(const TMediaFrame& MediaFrame,
                                                  std::int32_t& ExportedBytes) {
    return ExportMediaFrame(MediaFrame, ExportedBytes);
}

std::uint8_t TPlaybackExportingEngine::Finish() {
    return 0;
}

std::optional<TDateTime> TPlaybackExportingEngine::FramesInFiles(TMediaKind) const {
    return std::nullopt;
}

TExportFrameResult TPlaybackExportingEngine::Export(const TMediaFrame& MediaFrame,
                                                    const TMediaVaultStoredBlock* Block,
                                                    std::int32_t& ExportedBytes) {
    // Cleared for each frame; otherwise a failed write after a left-out frame would also be
    // reported as frLeftOut.
    leftOut_ = false;
    const bool taken = Block ? ExportPreparedMediaFrame(MediaFrame, *Block, ExportedBytes)
                             : ExportMediaFrame(MediaFrame, ExportedBytes);
    if (taken)
        return frTaken;
    return leftOut_ ? frLeftOut : frNotWritten;
}

TExportFrameResult TPlaybackExportingEngine::ExportLeading(const TMediaFrame& MediaFrame,
                                                           std::int32_t& ExportedBytes) {
    // The flag is not consulted: a false answer is enough, as from the AVI engine, which only
    // decodes leading frames.
    return ExportLeadingFrame(MediaFrame, ExportedBytes) ? frTaken : frLeftOut;
}

bool TPlaybackExportingEngine::LeaveOut() {
    leftOut_ = true;
    return false;
}

void TPlaybackExportingEngine::SetEncryption(bool Active, const QString& Key) {
    encryptionActive_ = Active;
    encryptionKey_ = Key;
}

std::int64_t TPlaybackExportingEngine::AddExportedBytes(std::int32_t Count) {
    // fetch_add gives the value before the addition, so Count is added again: with 100 counted,
    // adding 40 returns 140. Relaxed order suffices for a plain total that publishes no other
    // data.
    return exportedBytes_.fetch_add(Count, std::memory_order_relaxed) + Count;
}

void TPlaybackExportingEngine::PrepareMediaDir(const QStringList& Patterns) {
    if (mediaDir_.isEmpty())
        return;
    const QFileInfo dir(mediaDir_);
    // Tested before exists(), which follows links: a link with a missing target would otherwise
    // pass for an absent folder and be sent to creation.
    if (dir.isSymLink())
        return;
    if (!dir.exists()) {
        ForceDirectoriesDirect(mediaDir_);
        return;
    }
    if (!dir.isDir())
        return;
    // A linked file is removed as a name.
    ForEachMatchingFile(mediaDir_, Patterns, [](const QString& Path) {
        DeleteFileDirect(Path);
        // Every match has to go, so the walk continues whatever the deletion gave.
        return true;
    });
}

void TPlaybackExportingEngine::DoEvent(std::uint8_t Code) {
    // The handler is assigned after construction and may be empty; calling an empty std::function
    // would throw.
    if (OnEvent)
        OnEvent(this, Code);
}

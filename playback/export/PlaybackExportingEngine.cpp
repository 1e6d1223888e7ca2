#include "playback/export/PlaybackExportingEngine.h"

#include "foundation/fs/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

TPlaybackExportingEngine::TPlaybackExportingEngine(const TPlaybackExportConfigData& AConfig,
                                                   const QString& AMediaDir, std::int32_t AMediaNum)
    : config_(AConfig), mediaDir_(AMediaDir), mediaNum_(AMediaNum),
      filtersEngine_(std::make_unique<TCameraFiltersEngine>()) {}

TPlaybackExportingEngine::~TPlaybackExportingEngine() = default;

bool TPlaybackExportingEngine::ExportMediaFrame(const TMediaFrame&, std::int32_t&) {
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

std::optional<TDateTime> TPlaybackExportingEngine::PicturesInFiles() const {
    return std::nullopt;
}

void TPlaybackExportingEngine::SetEncryption(bool Active, const QString& Key) {
    encryptionActive_ = Active;
    encryptionKey_ = Key;
}

std::int64_t TPlaybackExportingEngine::AddExportedBytes(std::int32_t Count) {
    return exportedBytes_.fetch_add(Count, std::memory_order_relaxed) + Count;
}

void TPlaybackExportingEngine::PrepareMediaDir(const QStringList& Patterns) {
    if (mediaDir_.isEmpty())
        return;
    const QFileInfo dir(mediaDir_);
    if (dir.isSymLink())
        return;
    if (!dir.exists()) {
        ForceDirectoriesDirect(mediaDir_);
        return;
    }
    if (!dir.isDir())
        return;
    // The iterator does not descend into linked folders; a linked file is removed as a name.
    QDirIterator it(mediaDir_, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        for (const QString& pattern : Patterns) {
            if (MatchesFileMask(name, pattern)) {
                DeleteFileDirect(path);
                break;
            }
        }
    }
}

void TPlaybackExportingEngine::DoEvent(std::uint8_t Code) {
    if (OnEvent)
        OnEvent(this, Code);
}

/*
 * Maps an export format to the function that builds its engine. Creation and registration share
 * one table guarded by a mutex, and both turn away a format beyond the last known one before they
 * index it. Registering replaces an entry for the whole process, so it affects the engines created
 * afterwards and not those already built.
 */
#include "playback/export/PlaybackExportingEngine.h"
#include "playback/export/PlaybackExportingEngineAVI.h"
#include "playback/export/PlaybackExportingEngineJPEG.h"
#include "playback/export/PlaybackExportingEngineMP4.h"
#include "playback/export/PlaybackExportingEngineNative.h"

#include <array>
#include <mutex>

namespace {

template <typename TEngine>
std::unique_ptr<TPlaybackExportingEngine> Create(const TPlaybackExportConfigData& AConfig,
                                                 const QString& AMediaDir, std::int32_t AMediaNum) {
    return std::make_unique<TEngine>(AConfig, AMediaDir, AMediaNum);
}

struct TEngineTable {
    std::mutex Lock;
    // Indexed by TPlaybackExportFormat: efNative, efMP4, efAvi, efJPEG.
    std::array<TPlaybackExportingEngineCreator, 4> Creators{
        Create<TPlaybackExportingEngineNative>,
        Create<TPlaybackExportingEngineMP4>,
        Create<TPlaybackExportingEngineAVI>,
        Create<TPlaybackExportingEngineJPEG>,
    };
};

TEngineTable& Table() {
    static TEngineTable table;
    return table;
}

// Guards the array index: the table has one entry per format up to efJPEG, so a new format needs
// this bound and the table extended together.
bool KnownFormat(TPlaybackExportFormat Format) {
    return Format <= efJPEG;
}

} // namespace

std::unique_ptr<TPlaybackExportingEngine>
TPlaybackExportingEngineFactory::CreateEngine(const TPlaybackExportConfigData& AConfig,
                                              const QString& AMediaDir, std::int32_t AMediaNum) {
    if (!KnownFormat(AConfig.MediaFormat))
        return nullptr;
    TPlaybackExportingEngineCreator creator;
    {
        // The creator is copied out and called after the lock is released, so a slow engine
        // constructor does not hold up other threads.
        std::lock_guard lock(Table().Lock);
        creator = Table().Creators[AConfig.MediaFormat];
    }
    return creator ? creator(AConfig, AMediaDir, AMediaNum) : nullptr;
}

TPlaybackExportingEngineCreator
TPlaybackExportingEngineFactory::RegisterEngine(TPlaybackExportFormat Format,
                                                TPlaybackExportingEngineCreator Creator) {
    if (!KnownFormat(Format))
        return nullptr;
    std::lock_guard lock(Table().Lock);
    // After the swap the parameter holds the former creator, which the caller can register again
    // later. Registering null makes CreateEngine return null for that format.
    std::swap(Table().Creators[Format], Creator);
    return Creator;
}

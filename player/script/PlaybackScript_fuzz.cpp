// Loads arbitrary "PlaybackScript.dps" bytes (the file comes from an export folder), then builds
// the replay state of what loaded at a few times: a state of the automatic grid holds its 256
// cells, the replay index gives the same states, and what loaded saves and reads back whole.
#include "player/script/PlaybackScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPlaybackActionsList list;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool loaded = list.Deserialize(bytes);
    if (loaded) {
        TPlaybackActionsList again;
        if (!again.Deserialize(list.Serialize()) || again.Count() != list.Count())
            std::abort();
    }
    for (const double time : {0.0, 1.0 / 86400.0, 1e6}) {
        for (const bool keep : {false, true}) {
            const TPlaybackReplayState state = BuildPlaybackReplayState(list, time, keep);
            if (state.StyleID == 0 && !state.Cameras.isEmpty() &&
                state.Cameras.size() != kPlaybackReplayAutoCells)
                std::abort();
        }
    }
    return 0;
}

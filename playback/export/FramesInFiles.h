// TFramesInFiles: how far an export engine's files hold the frames of one kind it took (its
// pictures, or its blocks of sound), for engines that keep frames back in memory before they
// reach a file (samples gathered for one write, pictures or sound inside an encoder, packets
// waiting for a file's header). The engine notes each frame it took with a mark that its file's
// writer counts in (an MP4 track's sample number, an AVI stream's grid or sample position), and
// hands on what the writer says of the file: that it holds every frame up to a mark, or, once
// closed, that no reader can open it. `InFiles` then names the frame the export counts up to
// (TPlaybackExportingEngine::FramesInFiles).
//
// Contract:
//  1. Owned by one engine and used under its layer's engine lock, like the engine; nothing locks,
//     nothing raises.
//  2. Marks grow within a file and start again in the next one (`StartFile`). A frame whose
//     mark its file never reaches (a failed write, a file closed incomplete) is never in the
//     files, and nor is any frame taken after it, whichever file that went into: `InFiles`
//     stops before it. A file no reader can open holds none of its frames.
//  3. `InFiles` is the timestamp of the newest frame in the files such that every frame taken
//     at or before that time is there too (frames may share a timestamp): the export counts the
//     frames it took up to that time as written. 0 while there is none.
//  4. Only the frames not yet in the files are kept, so memory follows what the writers hold
//     back, not the length of the export.
#pragma once

#include "platform/base/DateTime.h"

#include <cstdint>
#include <deque>
#include <optional>

class TFramesInFiles {
public:
    // The frames taken from now on go into a new file, their marks counted from the start again.
    void StartFile();
    // A frame of that time went to the current file's writer under Mark.
    void Took(TDateTime Time, std::int64_t Mark);
    // The current file holds every frame taken into it with a mark up to Mark.
    void Reached(std::int64_t Mark);
    // The current file, closed whole, holds every frame taken into it.
    void ReachedAll();
    // The current file, just closed, cannot be read: none of its frames is in the files.
    void FileUnreadable();

    TDateTime InFiles() const;

private:
    struct TFrame {
        TDateTime Time = 0;
        std::int64_t Mark = 0;
        std::int64_t File = 0;
    };
    // The newest frame in the files, and the newest one before its time.
    struct TInFiles {
        TDateTime Newest = 0;
        TDateTime BeforeNewest = 0;
    };

    std::deque<TFrame> heldBack_;
    TInFiles inFiles_;
    // What the files held when the current file started, and the time of its first frame (0
    // while it has none).
    TInFiles beforeFile_;
    TDateTime fileFirst_ = 0;
    std::int64_t file_ = 0;
    // The time of the first frame that will never be in the files, when there is one.
    std::optional<TDateTime> lost_;
};

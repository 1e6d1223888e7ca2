// TPicturesInFiles: how far an export engine's files hold the pictures it took, for engines that
// keep pictures back in memory before they reach a file (samples gathered for one write, a
// picture inside an encoder, packets waiting for a file's header). The engine notes each picture
// it took with a mark that its file's writer counts in (an MP4 track's sample number, an AVI
// stream's grid position), and hands on what the writer says of the file: that it holds every
// picture up to a mark, or, once closed, that no reader can open it. `InFiles` then names the
// picture the export counts up to (TPlaybackExportingEngine::PicturesInFiles).
//
// Contract:
//  1. Owned by one engine and used under its layer's engine lock, like the engine; nothing locks,
//     nothing raises.
//  2. Marks grow within a file and start again in the next one (`StartFile`). A picture whose
//     mark its file never reaches (a failed write, a file closed incomplete) is never in the
//     files, and nor is any picture taken after it, whichever file that went into: `InFiles`
//     stops before it. A file no reader can open holds none of its pictures.
//  3. `InFiles` is the timestamp of the newest picture in the files such that every picture taken
//     at or before that time is there too (pictures may share a timestamp): the export counts the
//     pictures it took up to that time as written. 0 while there is none.
//  4. Only the pictures not yet in the files are kept, so memory follows what the writers hold
//     back, not the length of the export.
#pragma once

#include "platform/base/DateTime.h"

#include <cstdint>
#include <deque>
#include <optional>

class TPicturesInFiles {
public:
    // The pictures taken from now on go into a new file, their marks counted from the start again.
    void StartFile();
    // A picture of that time went to the current file's writer under Mark.
    void Took(TDateTime Time, std::int64_t Mark);
    // The current file holds every picture taken into it with a mark up to Mark.
    void Reached(std::int64_t Mark);
    // The current file, just closed, cannot be read: none of its pictures is in the files.
    void FileUnreadable();

    TDateTime InFiles() const;

private:
    struct TPicture {
        TDateTime Time = 0;
        std::int64_t Mark = 0;
        std::int64_t File = 0;
    };
    // The newest picture in the files, and the newest one before its time.
    struct TInFiles {
        TDateTime Newest = 0;
        TDateTime BeforeNewest = 0;
    };

    std::deque<TPicture> heldBack_;
    TInFiles inFiles_;
    // What the files held when the current file started, and the time of its first picture (0
    // while it has none).
    TInFiles beforeFile_;
    TDateTime fileFirst_ = 0;
    std::int64_t file_ = 0;
    // The time of the first picture that will never be in the files, when there is one.
    std::optional<TDateTime> lost_;
};

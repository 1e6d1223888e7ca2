// TJPEGPicturesOfPeriod: how many pictures a JPEG export of a period keeps under its rate limit,
// counted before the export writes any, so that the export's total names the pictures it is to
// write rather than every frame of the period. It asks the camera's recordings for the frames the
// limit lets through, one question at a time, and judges them with the same limiter and by the
// same rules as the JPEG engine (PlaybackExportingEngineJPEG.h): the period's first frame is a
// picture; after it, a frame becomes due once an interval has gone by since the last frame let
// through; with intervals under ten seconds that frame is the picture, with longer ones the
// first key frame at or after it (or the frame itself when it follows the last picture, which
// left the decoder ready), and two due moments before one key frame make one picture.
//
// Contract:
//  1. Owned by the export manager, main thread only; nothing locks, nothing raises.
//  2. The owner asks what each question says (the first frame at or after a time; the first key
//     frame at or after a frame number) and hands the answer to FrameFound or KeyFrameFound,
//     which give the next question; qkNone ends the count. Every answer moves the count forward
//     (frames found at or before the one found last, or past the period, end it), so a count
//     ends after at most one question for each picture kept and one more.
//  3. A limit that keeps every frame (off, or 30 a second) asks nothing: KeepsEvery is true and
//     the period's frames are its pictures.
#pragma once

#include "media/codecs/LimitadorTaxaQuadros.h"
#include "playback/types/PlaybackLibrary.h"

#include <cstdint>

class TJPEGPicturesOfPeriod {
public:
    // What the recordings are asked next.
    struct TQuestion {
        enum TKind : std::uint8_t {
            // The count is complete.
            qkNone,
            // The first frame at or after Time.
            qkFrameAt,
            // The first key frame at or after frame number Index.
            qkKeyFrameFrom,
        };
        TKind Kind = qkNone;
        TDateTime Time = 0;
        std::int64_t Index = -1;
    };

    explicit TJPEGPicturesOfPeriod(const TPlaybackExportJPEGOptionsFrameRateLimit& Limit);

    bool KeepsEvery() const;
    // Counts the pictures of the period from its first frame to the frame numbered Last.
    TQuestion Start(const TPlaybackMetadata& First, std::int64_t Last);
    // The frame a qkFrameAt question found.
    TQuestion FrameFound(const TPlaybackMetadata& Frame);
    // The key frame a qkKeyFrameFrom question found; -1 when there is none.
    TQuestion KeyFrameFound(std::int64_t Index);
    // The pictures counted so far: all of them once a question was qkNone.
    std::int64_t Count() const { return count_; }

private:
    // The question for the next due frame after the one let through last.
    TQuestion NextDue() const;

    TLimitadorTaxaQuadros limiter_;
    // Milliseconds between pictures.
    std::int64_t interval_ = 0;
    std::int64_t last_ = -1;
    std::int64_t count_ = 0;
    // The newest frame an answer named, the time of the last frame let through, and the last
    // frame that became a picture.
    std::int64_t seen_ = -1;
    TDateTime passed_ = 0;
    std::int64_t picture_ = -1;
};

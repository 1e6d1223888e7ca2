#include "playback/export/JPEGPicturesOfPeriod.h"

#include "playback/export/PlaybackExportingEngineJPEG.h"

TJPEGPicturesOfPeriod::TJPEGPicturesOfPeriod(const TPlaybackExportJPEGOptionsFrameRateLimit& Limit)
    : interval_(TPlaybackExportingEngineJPEG::ApplyFrameRateLimit(Limit, limiter_)) {}

bool TJPEGPicturesOfPeriod::KeepsEvery() const {
    return !limiter_.Active() || (limiter_.FrameRate() == 30 && limiter_.FrameRateMetric() == frmSecond);
}

TJPEGPicturesOfPeriod::TQuestion TJPEGPicturesOfPeriod::Start(const TPlaybackMetadata& First,
                                                              std::int64_t Last) {
    limiter_.Inicializar();
    last_ = Last;
    count_ = 0;
    if (First.FrameNum < 0 || First.FrameNum > Last)
        return {};
    // The first frame of the period passes the limiter that starts with it, and is a picture
    // itself: the export reads it from the key frame before it, so it decodes.
    limiter_.Check(First.Timestamp);
    seen_ = picture_ = First.FrameNum;
    passed_ = First.Timestamp;
    count_ = 1;
    return NextDue();
}

TJPEGPicturesOfPeriod::TQuestion TJPEGPicturesOfPeriod::NextDue() const {
    return {TQuestion::qkFrameAt, IncMilliSecond(passed_, interval_), -1};
}

TJPEGPicturesOfPeriod::TQuestion TJPEGPicturesOfPeriod::FrameFound(const TPlaybackMetadata& Frame) {
    // A search past the last recording finds the last frame again; one past the period ends it.
    if (Frame.FrameNum <= seen_ || Frame.FrameNum > last_)
        return {};
    seen_ = Frame.FrameNum;
    // The interval is a whole number of milliseconds shorter than the limiter's own by less than
    // one: a frame it still refuses is passed, as the engine passes it.
    if (!limiter_.Check(Frame.Timestamp))
        return {TQuestion::qkFrameAt, IncMilliSecond(Frame.Timestamp, 1), -1};
    passed_ = Frame.Timestamp;
    // With long intervals nothing is decoded between pictures: the picture waits for a key frame,
    // unless the frame follows the last picture, whose decoding it can go on from.
    if (interval_ >= TPlaybackExportingEngineJPEG::DecodeBetweenLimit && Frame.FrameNum != picture_ + 1)
        return {TQuestion::qkKeyFrameFrom, 0, Frame.FrameNum};
    picture_ = Frame.FrameNum;
    ++count_;
    return NextDue();
}

TJPEGPicturesOfPeriod::TQuestion TJPEGPicturesOfPeriod::KeyFrameFound(std::int64_t Index) {
    // No key frame left in the period: no later due moment has one either.
    if (Index < 0 || Index > last_)
        return {};
    if (Index > picture_) {
        picture_ = Index;
        ++count_;
    }
    return NextDue();
}

#include "playback/export/FramesInFiles.h"

#include <algorithm>
#include <limits>

void TFramesInFiles::StartFile() {
    // Frames the file before never reached will not be in the files: nothing after them counts.
    if (!heldBack_.empty() && !lost_)
        lost_ = heldBack_.front().Time;
    heldBack_.clear();
    ++file_;
    beforeFile_ = inFiles_;
    fileFirst_ = 0;
}

void TFramesInFiles::Took(TDateTime Time, std::int64_t Mark) {
    if (lost_)
        return;
    if (fileFirst_ == 0)
        fileFirst_ = Time;
    heldBack_.push_back({Time, Mark, file_});
}

void TFramesInFiles::Reached(std::int64_t Mark) {
    while (!heldBack_.empty() && heldBack_.front().File == file_ && heldBack_.front().Mark <= Mark) {
        const TDateTime time = heldBack_.front().Time;
        if (time > inFiles_.Newest) {
            inFiles_.BeforeNewest = inFiles_.Newest;
            inFiles_.Newest = time;
        }
        heldBack_.pop_front();
    }
}

void TFramesInFiles::ReachedAll() {
    Reached(std::numeric_limits<std::int64_t>::max());
}

void TFramesInFiles::FileUnreadable() {
    if (fileFirst_ == 0)
        return;
    inFiles_ = beforeFile_;
    if (!lost_)
        lost_ = fileFirst_;
    heldBack_.clear();
}

TDateTime TFramesInFiles::InFiles() const {
    std::optional<TDateTime> missing = lost_;
    if (!heldBack_.empty())
        missing = missing ? std::min(*missing, heldBack_.front().Time) : heldBack_.front().Time;
    if (!missing || inFiles_.Newest < *missing)
        return inFiles_.Newest;
    // Frames of the newest time are missing: the files hold every frame only up to the time
    // before it. Should an earlier one be missing (timestamps that went back), none is named.
    return inFiles_.BeforeNewest < *missing ? inFiles_.BeforeNewest : 0;
}

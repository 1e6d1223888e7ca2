// The window the program opens owns the boxes and dialogs of callers that have no window of their
// own (playback's password prompt, the export's compressor choice), also while another window of
// the program, such as the start form, is the active one; once the window is gone it owns none.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/util/Dialogs.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MediaPlayerWindowDialogs : public TMediaPlayerWindowTest {};

TEST_F(MediaPlayerWindowDialogs, TheOpenedWindowOwnsTheDialogsOfCallersWithoutAWindow) {
    StartWindowTimers();
    QWidget start;
    start.show();
    window_ = ShowMediaPlayer(&start, TMediaPlayerOptions(), TMediaPlayerLocalObjectsList(), QString(),
                              QString(), -1, &TMediaPlayerStandInCamera::Create, {});
    Settle();
    QApplication::setActiveWindow(&start);
    std::vector<TModalOwnership> seen;
    {
        TModalAnswerer answerer([&](QWidget* Modal) {
            seen.push_back(ModalOwnership(Modal));
            static_cast<QDialog*>(Modal)->reject();
        });
        ShowMessageBox(nullptr, QStringLiteral("Texto"), mbError, mbbOK);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Window, window_.data());
    EXPECT_EQ(seen[0].TransientParent, window_->windowHandle());

    delete window_.data();
    EXPECT_EQ(DialogOwner(nullptr), QApplication::activeWindow());
}

} // namespace

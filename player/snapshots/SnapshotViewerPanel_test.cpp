// The snapshot grid over a pipeline whose driver is a fake: which times the cells ask for, what the
// cells past the recording or the bookmarks show, paging, the start time kept inside the
// recording, answers to freed cells, and what a cell paints and passes on when clicked.
#include "player/snapshots/SnapshotViewerPanel.h"

#include "media/imaging/SolidPictureTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/pipeline/PlaybackBookmarkLayer.h"
#include "player/snapshots/SnapshotViewer.h"
#include "ui/controls/FadeButton.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const TDateTime kStart = EncodeDateTime(2026, 3, 2, 10, 0, 0, 0);
constexpr double kSecond = 1.0 / 86400.0;

void Click(QWidget* Widget) {
    const QPointF centre = QRectF(Widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, Widget->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, Widget->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &release);
}

class SnapshotViewerPanelTest : public testing::Test {
protected:
    // A recording of Seconds + 1 frames, one a second from kStart; snapshot answers are held.
    void Open(int Seconds) {
        pipeline_ = NewFakePipeline<TPlaybackSnapshotLayer>({}, mkVideo, false);
        pipeline_.Driver->Frames = NumberedFrames(Seconds + 1, 1);
        pipeline_.Driver->FirstTime = kStart;
        pipeline_.Layer->Connect();
        Settle();
        TPlaybackSessionData data;
        data.MediaKind = mkVideo;
        pipeline_.Layer->OpenPlaybackSession(data);
        Settle();
        pipeline_.Driver->HoldAnswers = true;
        panel_.resize(800, 636);
        panel_.SetStartTime(kStart);
    }

    // The times of the snapshot requests since the last call, in seconds after kStart.
    std::vector<long> Asked() {
        std::vector<long> seconds;
        for (const auto& request : pipeline_.Driver->Log)
            if (request.Kind == TFakePlaybackCommDriver::rkSnapshot && request.RequestID >= 0)
                seconds.push_back(std::lround((request.Timestamp - kStart) / kSecond));
        pipeline_.Driver->Log.clear();
        return seconds;
    }

    QStringList Messages() const {
        QStringList messages;
        for (int i = 0; i < panel_.ViewerCount(); ++i)
            messages.append(panel_.Viewer(i)->Busy() ? QStringLiteral("busy") : panel_.Viewer(i)->Message());
        return messages;
    }

    TFakePipeline<TPlaybackSnapshotLayer> pipeline_;
    TSnapshotViewerPanel panel_;
};

QStringList Repeat(const QString& Text, int Count) {
    QStringList list;
    for (int i = 0; i < Count; ++i)
        list.append(Text);
    return list;
}

} // namespace

TEST_F(SnapshotViewerPanelTest, CellsPastTheRecordingShowNoVideoWithoutAsking) {
    Open(55 * 60);
    panel_.SetLayer(pipeline_.Layer.get());
    ASSERT_EQ(panel_.ViewerCount(), 16);
    EXPECT_EQ(Asked(), (std::vector<long>{0, 600, 1200, 1800, 2400, 3000}));
    EXPECT_EQ(Messages(), Repeat(QStringLiteral("busy"), 6) + Repeat(QStringLiteral("Sem vídeo"), 10));
    EXPECT_EQ(panel_.Viewer(6)->Timestamp(), 0);

    // A next page would start after the recording's end: nothing moves.
    panel_.NextPage();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(panel_.StartTime(), kStart);
    // Nor before its beginning.
    panel_.PriorPage();
    EXPECT_TRUE(Asked().empty());

    // Paging on a shorter interval, and back to the first recorded time, not before it.
    panel_.SetInterval(60);
    EXPECT_EQ(Asked().size(), 16u);
    panel_.ControlButtons().btnNext->Click();
    EXPECT_EQ(Asked().front(), 960);
    panel_.SetStartTime(kStart + 100 * kSecond);
    Asked();
    panel_.ControlButtons().btnPrior->Click();
    EXPECT_EQ(panel_.StartTime(), kStart);
    EXPECT_EQ(Asked().front(), 0);

    // The interval is at least one second.
    panel_.SetInterval(0);
    EXPECT_EQ(panel_.Interval(), 1);
}

TEST_F(SnapshotViewerPanelTest, TheStartTimeIsKeptInsideTheRecordingWhateverComesFirst) {
    Open(600);
    // Set while no layer is set: clamped once the layer comes.
    panel_.SetStartTime(kStart - 1.0);
    panel_.SetLayer(pipeline_.Layer.get());
    EXPECT_EQ(panel_.StartTime(), kStart);
    panel_.SetStartTime(kStart + 1.0);
    EXPECT_DOUBLE_EQ(panel_.StartTime(), kStart + 600 * kSecond);
    EXPECT_EQ(Messages().first(), QStringLiteral("busy"));
}

TEST_F(SnapshotViewerPanelTest, BookmarksFillTheirCellsAndTheRestShowNoBookmark) {
    Open(3600);
    for (int i = 0; i < 3; ++i) {
        TBookmarkData bookmark;
        bookmark.Bookmark.Title = QStringLiteral("Marca %1").arg(i + 1);
        bookmark.Bookmark.StartDate = kStart + (100 + i * 500) * kSecond;
        pipeline_.Layer->Bookmarks.Add(bookmark);
    }
    panel_.SetLayer(pipeline_.Layer.get());
    Asked();
    panel_.SetSourceType(1);
    EXPECT_EQ(Asked(), (std::vector<long>{100, 600, 1100}));
    EXPECT_EQ(Messages(), Repeat(QStringLiteral("busy"), 3) + Repeat(QStringLiteral("Sem bookmark"), 13));
    EXPECT_EQ(panel_.Viewer(1)->Title(), QStringLiteral("Marca 2"));
    panel_.NextPage();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(panel_.FirstBookmark(), 0);

    // On a 3 x 3 grid of one cell per bookmark... a smaller grid still pages from the first.
    panel_.SetImageSize(2);
    EXPECT_EQ(panel_.ViewerCount(), 9);
    Asked();
    // Changing the source goes back to the first bookmark.
    panel_.SetSourceType(0);
    panel_.SetSourceType(1);
    EXPECT_EQ(Asked().back(), 1100);
    EXPECT_EQ(panel_.FirstBookmark(), 0);
}

TEST_F(SnapshotViewerPanelTest, AnswersGoToTheirCellsAndThoseOfFreedCellsAreDropped) {
    Open(600);
    panel_.SetInterval(60);
    panel_.SetLayer(pipeline_.Layer.get());
    Asked();
    // The cells are freed and made again: the held answers belong to freed requesters.
    panel_.SetInterval(120);
    EXPECT_EQ(Asked().size(), 6u);
    pipeline_.Driver->AnswerAll();
    Settle();
    // The fake answers with the text of the request ID, which is no JPEG.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel_.Viewer(i)->Message(), QStringLiteral("Erro na decodificação")) << i;
    EXPECT_FALSE(panel_.Viewer(0)->Clickable());
    EXPECT_DOUBLE_EQ(panel_.Viewer(1)->Timestamp(), kStart + 120 * kSecond);
}

TEST_F(SnapshotViewerPanelTest, OnlyACellWithAPictureIsClickedAndItPaintsThePictureWithItsTime) {
    Open(600);
    panel_.SetLayer(pipeline_.Layer.get());
    std::vector<TDateTime> clicked;
    panel_.OnSnapshotClick = [&](QObject*, TDateTime Timestamp) { clicked.push_back(Timestamp); };

    TSnapshotSessionViewer* picture = panel_.Viewer(0);
    picture->LoadSnapshot(kStart + 5 * kSecond, SolidJPEG(QColor(200, 40, 40), 160, 120));
    EXPECT_TRUE(picture->Clickable());
    EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
    TSnapshotSessionViewer* broken = panel_.Viewer(1);
    broken->LoadSnapshot(kStart, QByteArray("no picture"));
    EXPECT_EQ(broken->Message(), QStringLiteral("Erro na decodificação"));
    TSnapshotSessionViewer* message = panel_.Viewer(2);
    message->LoadSnapshot(0, QStringLiteral("Sem vídeo"));

    Click(message);
    Click(broken);
    EXPECT_TRUE(clicked.empty());
    Click(picture);
    EXPECT_EQ(clicked, std::vector<TDateTime>{kStart + 5 * kSecond});

    picture->RenderBuffer();
    const QImage& buffer = picture->Buffer();
    const QRect area = picture->ImageArea();
    EXPECT_NEAR(buffer.pixelColor(area.center()).red(), 200, 12);
    EXPECT_NEAR(buffer.pixelColor(area.center()).green(), 40, 12);
    // The caption band holds the date and time in white and grey on black.
    bool light = false;
    for (int y = picture->height() - TSnapshotViewer::CaptionHeight; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x)
            light = light || buffer.pixelColor(x, y).lightness() > 100;
    EXPECT_TRUE(light);
    // With the proportions kept, a wide cell leaves black bars beside the picture.
    picture->ResizeType = trdCenter;
    picture->resize(400, 136);
    picture->RenderBuffer();
    EXPECT_EQ(picture->Buffer().pixelColor(5, 50), QColor(Qt::black));
}

TEST(SnapshotSessionViewerTest, ARequesterIsRequired) {
    EXPECT_THROW(TSnapshotSessionViewer(nullptr, nullptr), Exception);
}

TEST(SnapshotGridDimensionTest, EachImageSizeGivesItsGridSideAndAnyOtherValueTwo) {
    const struct {
        int ImageSize;
        int Side;
    } kCases[] = {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {-1, 2}, {255, 2}};
    for (const auto& c : kCases)
        EXPECT_EQ(GetSnapshotGridDimension(c.ImageSize), c.Side) << c.ImageSize;
}

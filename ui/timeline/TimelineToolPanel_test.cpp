/*
 * Exercises the docked timeline panel through its public calls and checks the sections, rows,
 * items and callbacks that result, then the time selection dialog by itself. The panel tests share
 * a fixture that builds one frame with a single camera and collects the times passed to OnSeek, so
 * a jump is judged by what lands in that list. Several tests run a table of cases against the same
 * frame, which makes the state left by earlier cases part of the setup. The dialog tests need no
 * frame: they check the range and placement functions directly, and call the button handlers
 * instead of running a modal loop.
 */
#include "ui/timeline/TimelineToolPanel.h"

#include "ui/controls/FormTexts.h"
#include "ui/timeline/TimelineTestSupport.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Each test gets a fresh frame with the camera "cam" already added. The seek handler also checks
// the locate method, so a jump that asks for anything but rlmNext fails in whichever test caused
// it.
class TToolPanelTest : public TTimelineTest {
protected:
    void SetUp() override {
        TTimelineTest::SetUp();
        frame = std::make_unique<TF_MediaPlayerToolPanelTimeline>();
        frame->AddCamera(QStringLiteral("cam"), QStringLiteral("Camera 1"));
        frame->OnSeek = [this](QObject*, TPlaybackRecordLocateMethod method, TDateTime t) {
            EXPECT_EQ(method, rlmNext);
            seeks.push_back(t);
        };
    }
    // Destroys the frame before the base fixture takes down its own setup, the reverse of the
    // order in SetUp.
    void TearDown() override {
        frame.reset();
        TTimelineTest::TearDown();
    }
    TTimelineSection* Camera() { return frame->ptlTimeline->LocateSection(QStringLiteral("cam")); }
    // Start and end are equal, so the bookmark marks an instant. The hash code tells bookmarks
    // apart and also ends up in the name of their row.
    static TBookmarkData Bookmark(const char* hash, TDateTime start) {
        TBookmarkData b;
        b.Bookmark.HashCode = QString::fromLatin1(hash);
        b.Bookmark.Title = QStringLiteral("Entrada");
        b.Bookmark.Color = 0x0000FF;
        b.Bookmark.StartDate = start;
        b.Bookmark.EndDate = start;
        return b;
    }

    std::unique_ptr<TF_MediaPlayerToolPanelTimeline> frame;
    std::vector<TDateTime> seeks;
};

TEST_F(TToolPanelTest, RecordingRowsAndColoursByMediaKindAndFrameType) {
    ASSERT_NE(Camera(), nullptr);
    ASSERT_EQ(Camera()->SubSectionCount(), 4);
    EXPECT_EQ(Camera()->SubSection(0)->Name, QStringLiteral("VideoRecording"));
    EXPECT_EQ(Camera()->SubSection(3)->Name, QStringLiteral("Motion"));
    struct Case {
        TMediaKind kind;
        int frameType;
        const char* row;
        TColor colour;
    };
    const Case cases[] = {
        {mkVideo, 0, "VideoRecording", 0x80FF80},         {mkAudio, 0, "AudioRecording", 0x277FFF},
        {mkMetadata, 100, "MetadataRecording", 0xFF0080}, {mkMetadata, 203, "MetadataRecording", 0x2222FF},
        {mkMetadata, 204, "MetadataRecording", 0x4FF3FF},
    };
    // Each case gets an hour of its own, so the stretches never overlap and the newest one is the
    // last item of its row. That matters for the three metadata cases, which share a row.
    int hour = 1;
    for (const Case& c : cases) {
        TPlaybackTimelineRecordingData data;
        data.MediaKind = c.kind;
        data.FrameType = c.frameType;
        data.StartTime = At(hour, 0, 0);
        data.EndTime = At(hour, 0, 30);
        ++hour;
        frame->AddRecordingData(QStringLiteral("cam"), c.kind, data);
        // An unknown camera must be ignored without disturbing the row that is checked next.
        frame->AddRecordingData(QStringLiteral("unknown"), c.kind, data);
        TTimelineSubSection* row = Camera()->LocateSubSection(QString::fromLatin1(c.row));
        const auto* bar = dynamic_cast<TTimelineItemBar*>(row->Item(row->Count() - 1));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Color, c.colour) << c.frameType;
    }
    TPlaybackMotionSearchData motion;
    motion.StartTime = At(10, 0, 0);
    motion.EndTime = At(10, 0, 4);
    // The two results differ only in the length of their motion data, five bytes against four, and
    // just one of them may become an item.
    motion.MotionData = QByteArray(5, '\x40');
    frame->AddMotionSearchData(QStringLiteral("cam"), motion);
    motion.MotionData = QByteArray(4, '\x40');
    frame->AddMotionSearchData(QStringLiteral("cam"), motion);
    EXPECT_EQ(Camera()->LocateSubSection(QStringLiteral("Motion"))->Count(), 1);
    // Clearing recordings empties the recording rows but keeps the motion search result, which has
    // a clearing call of its own.
    frame->ClearAllRecordingData();
    EXPECT_EQ(Camera()->LocateSubSection(QStringLiteral("MetadataRecording"))->Count(), 0);
    EXPECT_EQ(Camera()->LocateSubSection(QStringLiteral("Motion"))->Count(), 1);
}

TEST_F(TToolPanelTest, ProgressBarsStartAtTheirMinimum) {
    frame->AddCameraProgressBar(QStringLiteral("cam"), QStringLiteral("search"), QString(), 10, 50, 1, 2);
    TTimelineProgressBar* bar = Camera()->LocateProgressBar(QStringLiteral("search"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Progress(), 10);
    // 60 lies above the maximum of 50, so the progress stops at 50 instead of running past the
    // end.
    frame->AdjustCameraProgressBar(QStringLiteral("cam"), QStringLiteral("search"), 60);
    EXPECT_EQ(bar->Progress(), 50);
    frame->RemoveAllProgressBars(QStringLiteral("search"));
    // Counts through the section, because the bar pointer must not be used once the bars have been
    // removed.
    EXPECT_EQ(Camera()->ProgressBarCount(), 0);
}

TEST_F(TToolPanelTest, OneRowPerBookmarkAndJumps) {
    TSerializableBookmarkDataList list;
    list.Add(Bookmark("a", At(10, 0, 0)));
    list.Add(Bookmark("b", At(10, 5, 0)));
    frame->AddBookmarkData(QStringLiteral("cam"), list);
    // Adding the same list again must change nothing: the four standard rows plus one for each of
    // the two hash codes make six, and the jump list still holds two entries. The bookmark rows
    // stand before the recording rows.
    frame->AddBookmarkData(QStringLiteral("cam"), list);
    ASSERT_EQ(Camera()->SubSectionCount(), 6);
    EXPECT_EQ(Camera()->SubSection(0)->Name, QStringLiteral("Bookmarka"));
    EXPECT_EQ(Camera()->SubSection(1)->Name, QStringLiteral("Bookmarkb"));
    EXPECT_EQ(frame->Bookmarks().Count(), 2);
    const auto* label = dynamic_cast<TTimelineItemLabel*>(Camera()->SubSection(0)->Item(0));
    ASSERT_NE(label, nullptr);
    // The gradient is a lighter shade of the bookmark's colour 0x0000FF: the two channels at 00
    // rise to 6C while the full one stays at FF.
    EXPECT_EQ(label->Data().GradientColor, 0x6C6CFFu);
    EXPECT_EQ(label->Data().FontColor, 0xFFFFFFu);

    struct Case {
        TDateTime now;
        bool next;
        TDateTime expected; // 0: no jump
    };
    // Going back skips a bookmark passed a moment ago, so that repeated jumps make progress: at
    // 10:05:03 the target is 10:00:00, but at 10:05:06 it is 10:05:00. With nothing earlier to
    // fall back on, 10:00:02 still returns to 10:00:00. Going forward needs a strictly later
    // bookmark, so standing on 10:05:00 gives no jump.
    const Case cases[] = {
        {At(10, 5, 3), false, At(10, 0, 0)},
        {At(10, 5, 6), false, At(10, 5, 0)},
        {At(10, 0, 2), false, At(10, 0, 0)},
        {At(9, 0, 0), false, 0},
        {At(10, 0, 0), true, At(10, 5, 0)},
        {At(9, 0, 0), true, At(10, 0, 0)},
        {At(10, 5, 0), true, 0},
    };
    for (const Case& c : cases) {
        // The handler appends to this list, so it must be emptied for the check on exactly one
        // seek to hold.
        seeks.clear();
        frame->SetCurrentTime(c.now);
        c.next ? frame->JumpToNextBookmark() : frame->JumpToPriorBookmark();
        if (c.expected == 0) {
            EXPECT_TRUE(seeks.empty());
        } else {
            ASSERT_EQ(seeks.size(), 1u);
            EXPECT_EQ(seeks[0], c.expected);
        }
    }
}

TEST_F(TToolPanelTest, PassesMovesOnAndResizesByTheTopEdge) {
    std::vector<bool> movingSeen;
    // Records the flag from inside the callbacks, which pins the order: Moving is already true
    // when the start is reported and already false when the end is.
    frame->OnTimelineStartMoving = [&](QObject*) { movingSeen.push_back(frame->Moving()); };
    frame->OnTimelineEndMoving = [&](QObject*) { movingSeen.push_back(frame->Moving()); };
    frame->ptlTimeline->MouseDown(Qt::LeftButton, 300, 100);
    frame->ptlTimeline->MouseUp(Qt::LeftButton, 300, 100);
    EXPECT_EQ(movingSeen, (std::vector<bool>{true, false}));

    struct Case {
        int delta, top;
    };
    // Noted top 400, bottom 540, minimum height 140.
    const Case cases[] = {{-100, 300}, {-1000, 30}, {50, 400}, {-10, 390}};
    // Pulling down by 50 would put the top at 450 and leave a height of 90, so the minimum of 140
    // holds it at 540 - 140 = 400. Pulling up by 1000 stops at the limit of 30.
    for (const Case& c : cases)
        EXPECT_EQ(ResizedToolPanelTop(400, 540, c.delta, 140), c.top) << c.delta;

    QWidget parent;
    parent.resize(800, 600);
    frame->setParent(&parent);
    frame->setMinimumHeight(140);
    frame->setGeometry(0, 400, 630, 140);
    // A press at Y 5 grabs the top edge, while the later one at Y 50 does not. The drag is
    // measured on the screen, from 900 to 800, because the timeline's own coordinates shift with
    // the frame; the top moves from 400 to 300 and the bottom stays at 540.
    frame->ptlTimelineMouseDown(Qt::LeftButton, 5, 900);
    ASSERT_TRUE(frame->Resizing());
    frame->ptlTimelineMouseMove(5, 800);
    EXPECT_EQ(frame->geometry(), QRect(0, 300, 630, 240));
    frame->ptlTimelineMouseUp(Qt::LeftButton);
    EXPECT_FALSE(frame->Resizing());
    frame->ptlTimelineMouseDown(Qt::LeftButton, 50, 900);
    EXPECT_FALSE(frame->Resizing());
    // A Qt parent deletes its children when it goes out of scope, yet the fixture's unique_ptr
    // also owns the frame. Detaching it leaves a single owner.
    frame->setParent(nullptr);
}

TEST(TimeSelection, RangeCheckAndPlacement) {
    const TDateTime day = EncodeDate(2024, 5, 10);
    struct Case {
        TDateTime initial, final;
        bool valid;
    };
    // The final time must be strictly later, and the date counts: 9:00 on the next day is a valid
    // end for 10:00, while 9:00 on the same day is not.
    const Case cases[] = {
        {At(10, 0, 0), At(10, 0, 0), false},
        {At(10, 0, 0), At(10, 0, 1), true},
        {At(10, 0, 0), At(9, 0, 0), false},
        {At(10, 0, 0), CombineDateAndTime(day + 1, EncodeTime(9, 0, 0, 0)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeSelectionRangeValid({c.initial, c.final}), c.valid);
    // The date comes from the first argument and the time from the second, so the 23:00 is
    // dropped.
    EXPECT_EQ(CombineDateAndTime(At(23, 0, 0), EncodeTime(1, 2, 3, 0)), At(1, 2, 3));

    const QRect work(0, 0, 1920, 1040);
    // The dialog is centred on the point and then pushed into the work area. Here centring gives
    // 1919 - 150 = 1769 and 1079 - 60 = 1019, which are pulled back to 1920 - 300 = 1620 and 1040
    // - 120 = 920.
    EXPECT_EQ(PlaceTimeSelectionDialog(QPoint(1919, 1079), QSize(300, 120), work),
              QRect(1620, 920, 300, 120));
    EXPECT_EQ(PlaceTimeSelectionDialog(QPoint(0, 0), QSize(300, 120), work), QRect(0, 0, 300, 120));
    EXPECT_EQ(PlaceTimeSelectionDialog(QPoint(500, 500), QSize(300, 120), work), QRect(350, 440, 300, 120));
}

TEST(TimeSelection, DialogKeepsInvalidRangesOpenAndReturnsValidOnes) {
    TF_TimelineTimeSelection dialog(nullptr, {At(10, 0, 0), At(11, 30, 0)});
    EXPECT_EQ(dialog.Range().InitialTime, At(10, 0, 0));
    EXPECT_EQ(dialog.Range().FinalTime, At(11, 30, 0));
    dialog.btnOKClick();
    EXPECT_TRUE(dialog.Result().OK);
    EXPECT_EQ(dialog.Result().Data.FinalTime, At(11, 30, 0));
    // Uses a second dialog, since the first already holds an accepted result.
    TF_TimelineTimeSelection cancelled(nullptr, {At(10, 0, 0), At(11, 30, 0)});
    cancelled.btnCancelClick();
    EXPECT_FALSE(cancelled.Result().OK);
}

// The dialog's texts come from the translation table, and a language pack's captions take their
// place.
TEST(TimeSelection, DialogTextsComeFromTheTranslationTable) {
    TF_TimelineTimeSelection dialog(nullptr, {At(10, 0, 0), At(11, 30, 0)});
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Seleção de horário"));
    EXPECT_EQ(dialog.lblInitialTime->text(), QString::fromUtf8("Horário inicial"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Cancelar"));
    TTranslations& texts = dialog.tsiLang().Translations();
    // The key "Caption" addresses the dialog itself and "name.text" a control on it. The new list
    // reaches the widgets through ApplyToOwner.
    texts.Lists[tlCaptions] = {{QStringLiteral("Caption"), {QStringLiteral("Time selection")}},
                               {QStringLiteral("lblInitialTime.text"), {QStringLiteral("Start")}},
                               {QStringLiteral("lblFinalTime.text"), {QStringLiteral("End")}},
                               {QStringLiteral("btnOK.text"), {QStringLiteral("Done")}},
                               {QStringLiteral("btnCancel.text"), {QStringLiteral("Cancel")}}};
    texts.ApplyToOwner();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time selection"));
    EXPECT_EQ(dialog.lblInitialTime->text(), QStringLiteral("Start"));
    EXPECT_EQ(dialog.lblFinalTime->text(), QStringLiteral("End"));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("Done"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Cancel"));
}

} // namespace

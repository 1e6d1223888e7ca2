/*
 * Checks which bookmarks count as touching a period, what the export leaves on disk, and which
 * requester hears each snapshot answer. The layers run on a fake driver: a test raises driver
 * events or releases held answers, calls Settle, and then looks at the layer, the folder or the
 * log. Export results are read back through TBookmarkExportFile, so writing and loading are
 * exercised together.
 */
#include "playback/pipeline/PlaybackBookmarkLayer.h"

#include "platform/base/DateTime.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The day is fixed, so the cases differ by time of day only.
TDateTime BookmarkAt(int hour, int minute, int second) {
    return EncodeDateTime(2024, 5, 6, hour, minute, second, 0);
}

TEST(PlaybackBookmarkLayerTest, ExportsBookmarksThatTouchThePeriod) {
    struct TCase {
        const char* Name;
        TDateTime Start, End, Initial, Final;
        bool Exported;
    };
    // The first row has neither end inside 10:02 to 10:03 and passes by covering it. The open rows
    // end at -1.0, before every period here, so the start decides: 10:00:30 lies within 10:00 to
    // 10:01, while 9:00 does not.
    const TCase cases[] = {
        {"span covering the period", BookmarkAt(10, 0, 0), BookmarkAt(10, 5, 0), BookmarkAt(10, 2, 0),
         BookmarkAt(10, 3, 0), true},
        {"span starting inside", BookmarkAt(10, 2, 30), BookmarkAt(11, 0, 0), BookmarkAt(10, 2, 0),
         BookmarkAt(10, 3, 0), true},
        {"span ending inside", BookmarkAt(9, 0, 0), BookmarkAt(10, 2, 30), BookmarkAt(10, 2, 0),
         BookmarkAt(10, 3, 0), true},
        {"span before", BookmarkAt(9, 0, 0), BookmarkAt(10, 1, 59), BookmarkAt(10, 2, 0),
         BookmarkAt(10, 3, 0), false},
        {"instant at the start", BookmarkAt(10, 0, 0), BookmarkAt(10, 0, 0), BookmarkAt(10, 0, 0),
         BookmarkAt(10, 1, 0), true},
        {"instant one second early", BookmarkAt(10, 0, 0), BookmarkAt(10, 0, 0), BookmarkAt(10, 0, 1),
         BookmarkAt(10, 1, 0), false},
        {"open bookmark starting inside", BookmarkAt(10, 0, 30), -1.0, BookmarkAt(10, 0, 0),
         BookmarkAt(10, 1, 0), true},
        {"open bookmark starting before", BookmarkAt(9, 0, 0), -1.0, BookmarkAt(10, 0, 0),
         BookmarkAt(10, 1, 0), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BookmarkTouchesPeriod(c.Start, c.End, c.Initial, c.Final), c.Exported) << c.Name;
}

// SetDefaults comes first because it would otherwise overwrite the three fields set here; the
// title is what a test recognises the bookmark by.
TBookmarkData Bookmark(const QString& title, TDateTime start, TDateTime end) {
    TBookmarkData data;
    data.SetDefaults();
    data.Bookmark.Title = title;
    data.Bookmark.StartDate = start;
    data.Bookmark.EndDate = end;
    return data;
}

TEST(PlaybackBookmarkLayerTest, WritesTheFileOnlyAfterBookmarksWereReported) {
    QTemporaryDir folder;
    auto pipeline = NewFakePipeline<TPlaybackBookmarkLayer>({}, mkVideo, false);
    pipeline.Layer->Camera = QStringLiteral("Entrance");
    const QString file = folder.filePath(QStringLiteral("Entrance.bkm"));

    // With an empty list the export returns before it builds a path, so success and a missing file
    // go together.
    EXPECT_TRUE(pipeline.Layer->ExportBookmarks(folder.path(), BookmarkAt(10, 0, 0), BookmarkAt(11, 0, 0)));
    EXPECT_FALSE(QFile::exists(file)) << "no bookmark was ever reported";

    TSerializableBookmarkDataList reported;
    // Against the period 10:00 to 11:00, the bookmark at 10:30 is kept and the one at 12:00 is
    // dropped, which leaves exactly one in the file.
    reported.Add(Bookmark(QStringLiteral("inside"), BookmarkAt(10, 30, 0), BookmarkAt(10, 31, 0)));
    reported.Add(Bookmark(QStringLiteral("outside"), BookmarkAt(12, 0, 0), BookmarkAt(12, 1, 0)));
    pipeline.Driver->PlaybackBookmarkEvent(reported);
    Settle();
    ASSERT_TRUE(pipeline.Layer->ExportBookmarks(folder.path(), BookmarkAt(10, 0, 0), BookmarkAt(11, 0, 0)));
    TBookmarkExportFile written;
    ASSERT_TRUE(written.LoadFromFile(file));
    ASSERT_EQ(written.Bookmarks.Count(), 1);
    EXPECT_EQ(written.Bookmarks.GetItem(0).Bookmark.Title, QStringLiteral("inside"));

    // All bookmarks outside the period still give a file, with none in it.
    ASSERT_TRUE(pipeline.Layer->ExportBookmarks(folder.path(), BookmarkAt(20, 0, 0), BookmarkAt(21, 0, 0)));
    // The same path held one bookmark a moment ago, so a count of 0 also shows that the second
    // export replaced the old content instead of adding to it.
    TBookmarkExportFile empty;
    ASSERT_TRUE(empty.LoadFromFile(file));
    EXPECT_EQ(empty.Bookmarks.Count(), 0);
}

TEST(PlaybackBookmarkLayerTest, KeepsTheFileOfAHostileCameraNameInsideTheExportFolder) {
    QTemporaryDir root;
    // The export folder sits one level below the temporary root, so a name that climbs out by one
    // level would land in a place the test can list.
    const QString folder = root.filePath(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto pipeline = NewFakePipeline<TPlaybackBookmarkLayer>({}, mkVideo, false);
    TSerializableBookmarkDataList reported;
    reported.Add(Bookmark(QStringLiteral("b"), BookmarkAt(10, 0, 0), BookmarkAt(10, 1, 0)));
    pipeline.Driver->PlaybackBookmarkEvent(reported);
    Settle();
    // Joined to the folder as they stand, both names lead to "escaped" in root: the second enters
    // "a" and then climbs two levels. The export is expected to succeed with a name that stays
    // inside, not to refuse.
    for (const QString& camera : {QStringLiteral("../escaped"), QStringLiteral("a/../../escaped")}) {
        pipeline.Layer->Camera = camera;
        EXPECT_TRUE(pipeline.Layer->ExportBookmarks(folder, BookmarkAt(9, 0, 0), BookmarkAt(11, 0, 0)))
            << camera.toStdString();
    }
    EXPECT_TRUE(QDir(root.path()).entryList({QStringLiteral("*.bkm")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("*.bkm")}, QDir::Files).isEmpty());
}

struct TSnapshotLog {
    std::vector<std::pair<int, QByteArray>> Answers; // requester number, data
    // The handler captures a pointer to this log, so the log must still exist whenever an attached
    // requester is answered.
    void Attach(TPlaybackSnapshotRequester& requester, int number) {
        requester.OnSnapshot = [this, number](TPlaybackSnapshotRequester*, TPlaybackSessionSnapshotErrorCode,
                                              TDateTime,
                                              const QByteArray& data) { Answers.emplace_back(number, data); };
    }
};

TEST(PlaybackSnapshotLayerTest, DeliversEachAnswerToTheRequesterOfItsNewestRequest) {
    auto pipeline = NewFakePipeline<TPlaybackSnapshotLayer>(NumberedFrames(5, 1));
    // Holding the answers keeps all four requests open at once, so the replacement and the freeing
    // below happen before any answer arrives.
    pipeline.Driver->HoldAnswers = true;
    TSnapshotLog log;
    auto first = pipeline.Layer->NewSnapshotRequester();
    auto second = pipeline.Layer->NewSnapshotRequester();
    auto freed = pipeline.Layer->NewSnapshotRequester();
    log.Attach(*first, 1);
    log.Attach(*second, 2);
    log.Attach(*freed, 3);
    ASSERT_TRUE(first->GetSnapshot(1.0, 320, -1));
    ASSERT_TRUE(first->GetSnapshot(2.0, 320, -1)); // replaces the first request
    ASSERT_TRUE(second->GetSnapshot(1.0, 320, -1));
    ASSERT_TRUE(freed->GetSnapshot(1.0, 320, -1));
    // The destructor takes this requester out of the layer's list, so its answer finds no match
    // and number 3 never enters the log.
    freed.reset();
    // The fake answers each snapshot with the text of its request ID, in the order asked.
    pipeline.Driver->AnswerAll();
    Settle();
    const auto& log0 = pipeline.Driver->Log;
    // The driver still received all four requests; replacing or freeing only changes who listens.
    // Entry 0 is the replaced request and entry 3 the freed one, so only entries 1 and 2 are
    // expected to be delivered.
    ASSERT_EQ(log0.size(), 4u);
    const std::vector<std::pair<int, QByteArray>> expected{{1, QByteArray::number(log0[1].RequestID)},
                                                           {2, QByteArray::number(log0[2].RequestID)}};
    EXPECT_EQ(log.Answers, expected);
    EXPECT_EQ(first->PendingRequestID, -1);

    pipeline.Layer->ClosePlaybackSession();
    Settle();
    EXPECT_FALSE(second->GetSnapshot(1.0, 320, -1)) << "no session, nothing sent";
    // A requester that outlives its layer asks nobody.
    pipeline.Layer.reset();
    // The layer's destructor has set layer_ to null, so the call ends at that check and the later
    // destruction of the requester does not touch the layer either.
    EXPECT_FALSE(second->GetSnapshot(1.0, 320, -1));
}

} // namespace

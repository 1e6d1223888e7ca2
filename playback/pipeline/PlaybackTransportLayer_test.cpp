/*
 * Checks that a request list claims each answer once, and how the transport layer behaves without
 * a driver, with a fake one and after that one is replaced. The event test raises events on the
 * fake driver, calls Settle and then compares the strings a recorder has collected.
 */
#include "playback/pipeline/PlaybackTransportLayer.h"

#include "playback/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaybackRequestListTest, TellsOwnActiveAndCancelledAnswersApart) {
    TPlaybackRequestList list;
    list.AddRequest(1);
    list.AddRequest(2);
    // Cancels 1 and 2 but not 3, which is added afterwards. Cancelled IDs are still remembered, so
    // their late answers are claimed with prCancelled instead of looking unknown.
    list.CancelRequests();
    list.AddRequest(3);
    struct TCase {
        std::int32_t ID;
        bool Claimed;
        // Compared only when Claimed is true; in the other rows prOK is just a filler.
        TProcessRequestResult Result;
    };
    // Each answer is taken once: the second answer to an ID belongs to nobody.
    const TCase cases[] = {{1, true, prCancelled}, {1, false, prOK}, {3, true, prOK},
                           {3, false, prOK},       {9, false, prOK}, {2, true, prCancelled}};
    // The rows share one list, so their order matters: the first answer to 1 removes it, and the
    // second is therefore unclaimed.
    for (const TCase& c : cases) {
        TProcessRequestResult result = prOK;
        EXPECT_EQ(list.ProcessRequest(c.ID, result), c.Claimed) << c.ID;
        if (c.Claimed) {
            EXPECT_EQ(result, c.Result) << c.ID;
        }
    }
    // Both lists end empty: 1 and 2 have left the cancelled one, 3 the active one, and the unknown
    // 9 added nothing.
    EXPECT_EQ(list.ActiveRequests.Count() + list.CancelledRequests.Count(), 0);
}

TEST(PlaybackTransportLayerTest, WithoutDriverRefusesRequestsAndAnswersQueries) {
    auto layer = NewSharedWndObject<TPlaybackTransportLayer>();
    layer->SetServer(QStringLiteral("lost"));
    EXPECT_EQ(layer->GetServer(), QString());
    EXPECT_EQ(layer->GetNewRequestID(), -1);
    EXPECT_EQ(layer->GetPlaybackSessionInfo().RecordCount, -1);
    EXPECT_FALSE(layer->IsConnected());
    EXPECT_FALSE(layer->IsSessionOpened());
    layer->CancelRequestID(5);
    // True only for the expected message. A request that does not throw gives false, and an
    // exception of another type escapes and fails the test.
    const auto refuses = [](const std::function<void()>& request) {
        try {
            request();
        } catch (const Exception& e) {
            return e.Message() == QStringLiteral("Driver not specified");
        }
        return false;
    };
    EXPECT_TRUE(refuses([&] { layer->GetFrame(1, 0); }));
    EXPECT_TRUE(refuses([&] { layer->Connect(); }));
    EXPECT_TRUE(refuses([&] { layer->OpenPlaybackSession({}); }));
    EXPECT_TRUE(refuses([&] { layer->GetNextKeyFrameIndex(1, 0, rlmPrior); }));
    EXPECT_TRUE(refuses([&] { layer->GetSnapshot(1, 0, 1, 1); }));
}

// Puts all kinds of event into one list of strings, so a single comparison checks their order as
// well as their content.
class TEventRecorder : public TObject {
public:
    void Opened(TObject* sender) { Events.push_back(sender == Layer ? "opened" : "opened by another"); }
    void Message(TObject*, TPlaybackMsgType, const QString& text) { Events.push_back(text.toStdString()); }
    void Bookmarks(TObject*, const TSerializableBookmarkDataList& list) {
        Events.push_back("bookmarks " + std::to_string(list.Count()));
    }
    TObject* Layer = nullptr;
    std::vector<std::string> Events;
};

TEST(PlaybackTransportLayerTest, FiresDriverEventsToThePlayerWithTheLayerAsSender) {
    auto pipeline = NewFakePipeline<TPlaybackTransportLayer>(NumberedFrames(3, 1), mkVideo, false);
    TEventRecorder recorder;
    recorder.Layer = pipeline.Layer.get();
    pipeline.Layer->OnPlaybackSessionOpened =
        TPlaybackCommDriverNotifyEvent::Of<&TEventRecorder::Opened>(&recorder);
    pipeline.Layer->OnPlaybackMsg = TPlaybackMsgEvent::Of<&TEventRecorder::Message>(&recorder);
    pipeline.Layer->OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&TEventRecorder::Bookmarks>(&recorder);
    pipeline.Layer->SetServer(QStringLiteral("Server A"));
    EXPECT_EQ(pipeline.Layer->GetServer(), QStringLiteral("Server A"));

    pipeline.Layer->Connect();
    pipeline.Layer->OpenPlaybackSession({});
    TSerializableBookmarkDataList bookmarks;
    bookmarks.Add(TBookmarkData());
    pipeline.Driver->PlaybackBookmarkEvent(bookmarks);
    pipeline.Driver->PlaybackMsgEvent(pmInfo, QStringLiteral("hello"));
    // A frame answer nobody asked for reaches the base and is dropped.
    pipeline.Layer->GetFrame(pipeline.Layer->GetNewRequestID(), 1);
    Settle();
    EXPECT_TRUE(pipeline.Layer->IsConnected());
    EXPECT_TRUE(pipeline.Layer->IsSessionOpened());
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"opened", "bookmarks 1", "hello"}));

    // Events of a driver that was replaced are never delivered.
    pipeline.Driver->PlaybackMsgEvent(pmInfo, QStringLiteral("late"));
    // Replaced before Settle runs, while "late" is still undelivered. This frees the fake driver,
    // so pipeline.Driver is not used from here on.
    pipeline.Layer->SetDriverType(pdNone);
    Settle();
    EXPECT_EQ(recorder.Events.size(), 3u);
    EXPECT_EQ(pipeline.Layer->Driver(), nullptr);
}

} // namespace

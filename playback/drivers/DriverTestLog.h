// Test support of this folder: a log of the events a driver delivers, in delivery order.
#pragma once

#include "playback/drivers/PlaybackCommDriver.h"

#include <QString>

#include <vector>

// One shape for five kinds of answers, so that tests can check their order in a single list. Kind
// tells which handler made the record, and with it how the other members are to be read.
struct TFrameAnswer {
    QString Kind;
    TPlaybackErrorCode Code = peNone;
    std::int32_t RequestID = 0;
    // Filled from the event for "frame", "metadata" and "index". For "key" only FrameNum is set,
    // to the key frame's index; for "snapshot" FrameNum holds the snapshot error code.
    TPlaybackMetadata Metadata;
    QByteArray Data;
};

// Keeps what a driver delivers. States holds one letter per state event: G connecting, N connected,
// D disconnected, L login OK, O opened, U updated, C closed, E timeline ended, M motion search
// ended.
class TDriverLog : public TObject {
public:
    // Every handler is bound to this object and nothing here unbinds it, so the log must stay
    // alive while the driver can still raise events. Create it before starting the driver, or the
    // first events are missed.
    explicit TDriverLog(TPlaybackCommDriver& Driver) {
        using T = TDriverLog;
        // The notify event passes only its sender, so one handler could not tell which event
        // fired. The letter is therefore a template argument, which gives each event its own
        // instance of Note.
        Driver.OnConnecting = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'G'>>(this);
        Driver.OnConnect = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'N'>>(this);
        Driver.OnLoginOK = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'L'>>(this);
        Driver.OnPlaybackSessionOpened = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'O'>>(this);
        Driver.OnPlaybackSessionUpdated = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'U'>>(this);
        Driver.OnPlaybackSessionClosed = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'C'>>(this);
        Driver.OnDisconnect = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'D'>>(this);
        Driver.OnPlaybackTimelineDataSearchEnded = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'E'>>(this);
        Driver.OnPlaybackMotionSearchEnded = TPlaybackCommDriverNotifyEvent::Of<&T::Note<'M'>>(this);
        Driver.OnConnectionError = TPlaybackConnectionErrorEvent::Of<&T::ConnectionError>(this);
        Driver.OnLoginError = TPlaybackLoginErrorEvent::Of<&T::LoginError>(this);
        Driver.OnPlaybackFrameReceived = TPlaybackFrameReceivedEvent::Of<&T::Frame>(this);
        Driver.OnPlaybackFrameMetadataReceived = TPlaybackFrameMetadataReceivedEvent::Of<&T::Metadata>(this);
        // Shares its event type with the line above; a separate method is what lets the answer be
        // recorded as "index" rather than "metadata".
        Driver.OnPlaybackFrameIndexMetadataReceived =
            TPlaybackFrameMetadataReceivedEvent::Of<&T::IndexMetadata>(this);
        Driver.OnPlaybackKeyFrameIndexReceived = TPlaybackKeyFrameIndexReceivedEvent::Of<&T::KeyFrame>(this);
        Driver.OnPlaybackSnapshotReceived = TPlaybackSnapshotReceivedEvent::Of<&T::Snapshot>(this);
        Driver.OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&T::Bookmarks>(this);
        Driver.OnPlaybackTimelineData = TPlaybackTimelineDataEvent::Of<&T::Range>(this);
        Driver.OnPlaybackTimelineDataSearchProgress = TPlaybackProgressEvent::Of<&T::TimelineProgress>(this);
        Driver.OnPlaybackMotionSearchData = TPlaybackMotionSearchDataEvent::Of<&T::Motion>(this);
        Driver.OnPlaybackMotionSearchProgress =
            TPlaybackMotionSearchProgressEvent::Of<&T::MotionProgress>(this);
        Driver.OnPlaybackMotionSearchError = TPlaybackMotionSearchErrorEvent::Of<&T::MotionError>(this);
        Driver.OnPlaybackMsg = TPlaybackMsgEvent::Of<&T::Message>(this);
        Driver.OnPlaybackImageFilters = TPlaybackImageFiltersEvent::Of<&T::ImageFilters>(this);
        Driver.OnPlaybackPrivacyMask = TPlaybackPrivacyMaskEvent::Of<&T::PrivacyMask>(this);
    }

    // Appends, so repeats stay visible: connecting, connected, login OK and two updates give
    // "GNLUU".
    template <char Letter>
    void Note(TObject*) {
        States += QChar(Letter);
    }
    // Keeps the code and drops the text. Errors add no letter to States, so their place among the
    // state changes is not recorded.
    void ConnectionError(TObject*, std::int32_t Code, const QString&) { ConnectionErrors.push_back(Code); }
    void LoginError(TObject*, std::uint8_t Code) { LoginErrors.push_back(Code); }
    void Frame(TObject*, TPlaybackErrorCode Code, std::int32_t ID, const TPlaybackMetadata& Meta,
               const QByteArray& Data) {
        Answers.push_back({"frame", Code, ID, Meta, Data});
    }
    void Metadata(TObject*, TPlaybackErrorCode Code, std::int32_t ID, const TPlaybackMetadata& Meta) {
        Answers.push_back({"metadata", Code, ID, Meta, {}});
    }
    void IndexMetadata(TObject*, TPlaybackErrorCode Code, std::int32_t ID, const TPlaybackMetadata& Meta) {
        Answers.push_back({"index", Code, ID, Meta, {}});
    }
    // The event carries an index but no metadata, so the index travels in FrameNum: key frame 40
    // is logged as kind "key" with FrameNum 40.
    void KeyFrame(TObject*, TPlaybackErrorCode Code, std::int32_t ID, std::int64_t Index) {
        TPlaybackMetadata Meta;
        Meta.FrameNum = Index;
        Answers.push_back({"key", Code, ID, Meta, {}});
    }
    // The snapshot code has an enum of its own and does not fit Code, which is peNone here even
    // for a failed snapshot. Check Metadata.FrameNum for the result; the time is dropped.
    void Snapshot(TObject*, TPlaybackSessionSnapshotErrorCode Code, std::int32_t ID, TDateTime,
                  const QByteArray& Data) {
        TPlaybackMetadata Meta;
        Meta.FrameNum = Code;
        Answers.push_back({"snapshot", peNone, ID, Meta, Data});
    }
    // An empty list still adds a 0, so a delivery without bookmarks differs from no delivery.
    void Bookmarks(TObject*, const TSerializableBookmarkDataList& List) {
        BookmarkCounts.push_back(List.Count());
    }
    void Range(TObject*, const TPlaybackTimelineData& Data) {
        ++RangeCount;
        // The pointer cast gives null for other kinds of timeline data, which are then only
        // counted. Two recordings and one other item leave RangeCount at 3 and Ranges with 2
        // elements.
        if (const auto* Recording = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data))
            Ranges.push_back(*Recording);
    }
    void TimelineProgress(TObject*, std::int32_t Progress) { TimelineProgresses.push_back(Progress); }
    void Motion(TObject*, const TPlaybackMotionSearchData& Data) {
        MotionFrames.push_back(Data.MotionFrames);
    }
    void MotionProgress(TObject*, const TPlaybackMotionSearchProgress& Progress) {
        MotionProgresses.push_back(Progress.AnalyzedFrames);
    }
    void MotionError(TObject*, std::uint8_t Code) { MotionErrors.push_back(Code); }
    void Message(TObject*, TPlaybackMsgType Type, const QString& Text) { Messages.push_back({Type, Text}); }
    void ImageFilters(TObject*, const TCameraDataImage& Image) { Images.push_back(Image); }
    void PrivacyMask(TObject*, const TCameraDataPrivacyMask& Mask) { Masks.push_back(Mask); }

    QString States;
    std::vector<std::int32_t> ConnectionErrors;
    std::vector<std::uint8_t> LoginErrors;
    // Holds all five kinds in delivery order. Order against States or the other lists cannot be
    // recovered.
    std::vector<TFrameAnswer> Answers;
    std::vector<int> BookmarkCounts;
    int RangeCount = 0;
    std::vector<TPlaybackTimelineRecordingData> Ranges;
    std::vector<std::int32_t> TimelineProgresses;
    std::vector<QString> MotionFrames;
    std::vector<std::int64_t> MotionProgresses;
    std::vector<std::uint8_t> MotionErrors;
    std::vector<std::pair<TPlaybackMsgType, QString>> Messages;
    std::vector<TCameraDataImage> Images;
    std::vector<TCameraDataPrivacyMask> Masks;
};

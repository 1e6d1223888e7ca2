// TPlaybackExportReading: an export's own reading of one camera's recordings. The period a camera
// plays (the Time panel's) may be shorter than the period an export names; an export that read
// the playing session would silently hold only what both cover. So every export of a camera on
// disk reads through a pipeline of its own, from the transport up to the sequenced stage, with a
// driver of the camera's type and connection, its session opened over the export's period. The
// exporting stage owns it for one export (TPlaybackExportingLayer contract 8); nothing else does.
//
// Contract:
//  1. Main thread only, like every stage; create it with NewSharedWndObject and free it on the
//     main thread, never from inside one of its own events (its owner retires it and frees it
//     from a posted call).
//  2. Open connects the driver and, once it is logged in, opens a session over Period with the
//     camera's session data; OnOpened then reports the session's record count. A driver that
//     cannot be connected, logged in or opened (an error message while opening, a dropped
//     connection or a closed session) reports Opened false, once. Once opened, a closed session
//     or a dropped connection is reported through OnLost, once.
//  3. Answers to frame-locate and key-frame requests go first to OnIndexAnswer and
//     OnKeyFrameAnswer, which claim their own requests by returning true; frames go to the
//     channels of the sequenced stage (NewChannel) as in any pipeline.
#pragma once

#include "playback/pipeline/PlaybackSequencedTransportLayer.h"

#include <functional>

class TPlaybackExportReading : public TPlaybackSequencedTransportLayer {
public:
    // The period an export of [InitialTime, FinalTime] reads: one recording slot (half an hour)
    // more on each side, so that the key frame before its first frame and the first frame at or
    // after its end are read too.
    static TPlaybackTimePeriod PeriodFor(TDateTime InitialTime, TDateTime FinalTime);

    // Opens a session of Data (the camera's session data with the export's period) through a new
    // driver of DriverType over Connection, deciphering with Key.
    void Open(TPlaybackCommDriverType DriverType, const TServerConnectionData& Connection,
              const QString& Server, const QString& Key, const TPlaybackSessionData& Data);

    std::function<void(bool Opened, std::int32_t RecordCount)> OnOpened;
    std::function<void()> OnLost;
    std::function<bool(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                       const TPlaybackMetadata& Metadata)>
        OnIndexAnswer;
    std::function<bool(TPlaybackErrorCode ErrorCode, std::int32_t RequestID, std::int64_t KeyFrameIndex)>
        OnKeyFrameAnswer;

protected:
    void DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText) override;
    void DoLoginOK() override;
    void DoLoginError(std::uint8_t Code) override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;
    void DoDisconnect() override;
    void DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg) override;
    void DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                              const TPlaybackMetadata& Metadata) override;
    void DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         std::int64_t KeyFrameIndex) override;

private:
    // Reports the end of opening once.
    void Opened(bool Success);
    // The session closed or the connection dropped: the end of opening, or the session lost.
    void Lost();

    TPlaybackSessionData sessionData_;
    bool opening_ = false;
    // Opened, and not lost since.
    bool open_ = false;
};

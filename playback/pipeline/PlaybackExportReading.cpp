/*
 * Opens a playback session of its own through a chain of driver events: Open connects, the login
 * handler opens the stored session, and the session handler reports success. Failure at any of
 * these steps ends in Opened(false). Two flags carry the state: opening_ lets one outcome through,
 * and open_ then lets one loss through. Each override runs the base stage first, except the two
 * answer handlers, which offer the answer to a callback before the base sees it.
 */
#include "playback/pipeline/PlaybackExportReading.h"

#include "playback/vault/MediaVaultFiles.h"

#include <cmath>
#include <utility>

namespace {

// One recording slot: the span of a camera's pair of index and data files.
constexpr std::int64_t kSlotMilliseconds = std::int64_t(24) * 60 * 60 * 1000 / MediaVaultSlotsPerDay;

} // namespace

TPlaybackTimePeriod TPlaybackExportReading::PeriodFor(TDateTime InitialTime, TDateTime FinalTime) {
    // The shift comes before the split into day and fraction, so the date follows across midnight:
    // with half-hour slots, an export from 00:10 reads from 23:40 of the previous day.
    const TDateTime from = IncMilliSecond(InitialTime, -kSlotMilliseconds);
    const TDateTime to = IncMilliSecond(FinalTime, kSlotMilliseconds);
    TPlaybackTimePeriod period;
    period.SecondsAgo = -1;
    period.InitialDate = std::trunc(from);
    period.InitialTime = from - std::trunc(from);
    period.FinalDate = std::trunc(to);
    period.FinalTime = to - std::trunc(to);
    return period;
}

void TPlaybackExportReading::Open(TPlaybackCommDriverType DriverType, const TServerConnectionData& Connection,
                                  const QString& Server, const QString& Key,
                                  const TPlaybackSessionData& Data) {
    sessionData_ = Data;
    // Must be set before anything below can fail, since Opened ignores every outcome while this is
    // false.
    opening_ = true;
    open_ = false;
    SetConnectionData(Connection);
    SetEncryptionKey(Key);
    SetDriverType(DriverType);
    // Here OnOpened runs before Open returns, so the callback has to be assigned before the call.
    if (!Driver())
        return Opened(false);
    SetServer(Server);
    Connect();
}

void TPlaybackExportReading::Opened(bool Success) {
    if (!opening_)
        return;
    // Cleared before the callback, so a later failure event, or one raised from inside OnOpened,
    // is not reported again.
    opening_ = false;
    open_ = Success;
    if (OnOpened)
        OnOpened(Success, Success ? GetPlaybackSessionInfo().RecordCount : 0);
}

void TPlaybackExportReading::DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText) {
    TPlaybackSequencedTransportLayer::DoConnectionError(ErrorCode, ErrorText);
    Opened(false);
}

void TPlaybackExportReading::DoLoginOK() {
    TPlaybackSequencedTransportLayer::DoLoginOK();
    if (!opening_)
        return;
    try {
        OpenPlaybackSession(sessionData_);
    } catch (const Exception&) {
        // A camera without a folder to read: nothing of it can be exported.
        Opened(false);
    }
}

void TPlaybackExportReading::DoLoginError(std::uint8_t Code) {
    TPlaybackSequencedTransportLayer::DoLoginError(Code);
    Opened(false);
}

void TPlaybackExportReading::DoPlaybackSessionOpened() {
    TPlaybackSequencedTransportLayer::DoPlaybackSessionOpened();
    Opened(true);
}

void TPlaybackExportReading::DoPlaybackSessionClosed() {
    TPlaybackSequencedTransportLayer::DoPlaybackSessionClosed();
    Lost();
}

void TPlaybackExportReading::DoDisconnect() {
    TPlaybackSequencedTransportLayer::DoDisconnect();
    Lost();
}

void TPlaybackExportReading::Lost() {
    if (opening_) {
        Opened(false);
        return;
    }
    // The flag drops before OnLost runs, so a session close followed by a disconnect gives one
    // report.
    if (!std::exchange(open_, false))
        return;
    if (OnLost)
        OnLost();
}

void TPlaybackExportReading::DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg) {
    TPlaybackSequencedTransportLayer::DoPlaybackMsg(MsgType, Msg);
    // A driver says why a session cannot open instead of opening it.
    if (MsgType == pmError)
        Opened(false);
}

void TPlaybackExportReading::DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode,
                                                                  std::int32_t RequestID,
                                                                  const TPlaybackMetadata& Metadata) {
    if (OnIndexAnswer && OnIndexAnswer(ErrorCode, RequestID, Metadata))
        return;
    TPlaybackSequencedTransportLayer::DoPlaybackFrameIndexMetadataReceived(ErrorCode, RequestID, Metadata);
}

void TPlaybackExportReading::DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode,
                                                             std::int32_t RequestID,
                                                             std::int64_t KeyFrameIndex) {
    if (OnKeyFrameAnswer && OnKeyFrameAnswer(ErrorCode, RequestID, KeyFrameIndex))
        return;
    TPlaybackSequencedTransportLayer::DoPlaybackKeyFrameIndexReceived(ErrorCode, RequestID, KeyFrameIndex);
}

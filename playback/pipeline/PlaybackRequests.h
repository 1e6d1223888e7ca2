// The small types the playback stages share: directions, one answered frame, and the lists that
// track which driver requests a stage still waits for.
//
// Contract: plain data and single-thread lists (the stages live on the main thread); nothing here
// raises except TSimpleDataList's index errors.
#pragma once

#include "foundation/params/IntegerList.h"
#include "foundation/params/SimpleDataList.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <cstdint>

enum TPlaybackDirection : std::uint8_t { pdForward = 0, pdBackward = 1 };
enum TPlaybackSynchronizationFlag : std::uint8_t { sfReceived = 0, sfWaiting = 1 };
enum TProcessRequestResult : std::uint8_t { prCancelled = 0, prOK = 1 };

// One answered frame.
struct TPlaybackData {
    TPlaybackErrorCode ErrorCode = peNone;
    TPlaybackMetadata Metadata;
    QByteArray Data;
};

// A caller's request that waits for a frame.
struct TPlaybackRequestData {
    std::int32_t RequestID = -1;
    std::int64_t FrameIndex = -1;
};

// Keeps insertion order.
class TPlaybackRequestDataList : public TSimpleDataList<TPlaybackRequestData> {
public:
    using TSimpleDataList::Add;
    int Add(std::int32_t RequestID, std::int64_t FrameIndex) { return Add({RequestID, FrameIndex}); }
};

// The request IDs one stage waits for (active) and those it gave up (cancelled), so that late
// answers to cancelled requests are swallowed and answers to other stages' requests passed on.
class TPlaybackRequestList {
public:
    void AddRequest(std::int32_t ID) { ActiveRequests.Add(ID); }
    // Moves every active ID to the cancelled ones.
    void CancelRequests();
    void RemoveRequest(std::int32_t ID);
    bool IsRequestActive(std::int32_t ID) { return ActiveRequests.ItemExists(ID); }
    bool IsRequestCancelled(std::int32_t ID) { return CancelledRequests.ItemExists(ID); }
    bool IsRequest(std::int32_t ID) { return IsRequestActive(ID) || IsRequestCancelled(ID); }
    // False when ID is neither active nor cancelled (the answer is someone else's); otherwise
    // tells whether it was cancelled, forgets the ID and gives true.
    bool ProcessRequest(std::int32_t ID, TProcessRequestResult& ProcessResult);

    TIntegerList ActiveRequests;
    TIntegerList CancelledRequests;
};

// The base of the playback managers.
class TPlaybackManager {
public:
    virtual ~TPlaybackManager() = default;
};

/*
 * Sorts request IDs into waited-for and given-up lists, so that ProcessRequest can settle each
 * incoming answer: it reads the cancelled state first, because RemoveRequest then erases the ID.
 */
#include "playback/pipeline/PlaybackRequests.h"

void TPlaybackRequestList::CancelRequests() {
    CancelledRequests.Assign(ActiveRequests, asAdd);
    ActiveRequests.Clear();
}

void TPlaybackRequestList::RemoveRequest(std::int32_t ID) {
    ActiveRequests.Remove(ID);
    CancelledRequests.Remove(ID);
}

bool TPlaybackRequestList::ProcessRequest(std::int32_t ID, TProcessRequestResult& ProcessResult) {
    if (!IsRequest(ID))
        return false;
    ProcessResult = IsRequestCancelled(ID) ? prCancelled : prOK;
    RemoveRequest(ID);
    return true;
}

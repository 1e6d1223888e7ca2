// The loop behind every read and write of a file handle: a system call may move fewer bytes than
// asked, or be interrupted by a signal before it moves any, and neither is the end of the transfer.
//
// Contract:
//  1. `TransferAll` calls Step(done) until Count bytes have moved, Step reports the end (0) or a
//     failure other than EINTR (-1 with errno set). An interrupted call is repeated as it was.
//  2. Step(done) must move at most Count - done bytes, starting done bytes into the transfer, and
//     return what the system call returned. Nothing here raises; any thread may call it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <sys/types.h>

struct TTransferResult {
    // Bytes moved before the end or the failure.
    std::int32_t Done = 0;
    // True when the transfer stopped on a failure rather than at the end or complete.
    bool Failed = false;
};

template <typename TStep>
TTransferResult TransferAll(std::int32_t Count, TStep Step) {
    TTransferResult Result;
    Result.Failed = Count < 0;
    while (!Result.Failed && Result.Done < Count) {
        const ssize_t Moved = Step(Result.Done);
        if (Moved < 0 && errno == EINTR)
            continue;
        if (Moved < 0)
            Result.Failed = true;
        if (Moved <= 0)
            break;
        Result.Done += static_cast<std::int32_t>(Moved);
    }
    return Result;
}

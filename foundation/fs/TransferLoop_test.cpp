/*
 * Drives TransferAll with scripted answers in place of a system call, and compares the result and
 * the start offset of each call. No file is involved.
 */
#include "foundation/fs/TransferLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One answer of the system call: a count moved, or -1 with an errno.
struct TCall {
    ssize_t Moved;
    int Error = 0;
};

// Each case lists the answers in order. With count 10 and answers 4, EINTR, 6, the calls must
// start at 0, 4 and 4: the interruption moves nothing, and the last call completes the 10 bytes.
TEST(TransferLoop, RepeatsInterruptedAndShortCallsUntilTheEndOrAFailure) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::vector<TCall> calls;
        std::int32_t done;
        bool failed;
        // Where each call was asked to start, which shows that a short call resumes after itself.
        std::vector<std::int32_t> starts;
    };
    const Case cases[] = {
        {"one whole call", 10, {{10}}, 10, false, {0}},
        {"short calls resume where the last stopped", 10, {{3}, {4}, {3}}, 10, false, {0, 3, 7}},
        {"interruptions before any byte are repeated",
         10,
         {{-1, EINTR}, {-1, EINTR}, {10}},
         10,
         false,
         {0, 0, 0}},
        {"an interruption after a short call resumes at the same place",
         10,
         {{4}, {-1, EINTR}, {6}},
         10,
         false,
         {0, 4, 4}},
        {"the end stops the loop with what was moved", 10, {{4}, {0}}, 4, false, {0, 4}},
        {"a failure stops the loop and is reported", 10, {{4}, {-1, EIO}}, 4, true, {0, 4}},
        {"a failure at once moves nothing", 10, {{-1, ENOSPC}}, 0, true, {0}},
        {"nothing to move makes no call", 0, {}, 0, false, {}},
        {"a negative count fails without a call", -1, {}, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 0;
        std::vector<std::int32_t> starts;
        const TTransferResult result = TransferAll(c.count, [&](std::int32_t done) -> ssize_t {
            starts.push_back(done);
            // An extra call is recorded as a failure and answered with 0, which ends the loop
            // instead of reading past the script.
            if (next >= c.calls.size()) {
                ADD_FAILURE() << "called after the last answer";
                return 0;
            }
            const TCall& call = c.calls[next++];
            // errno is set before returning, as the loop reads it right after a negative answer.
            errno = call.Error;
            return call.Moved;
        });
        EXPECT_EQ(result.Done, c.done);
        EXPECT_EQ(result.Failed, c.failed);
        EXPECT_EQ(starts, c.starts);
        // Unused answers would mean that the loop stopped too early.
        EXPECT_EQ(next, c.calls.size());
    }
}

} // namespace

/*
 * Exercises TBuffer through its public calls and compares the stored bytes, mostly as hex or text,
 * after each step. The storage test swaps the tick source for a variable it moves by hand, so the
 * trimming delay passes without waiting; the other tests run on the default ticks. Several tests
 * carry one buffer through a chain of operations, so each expectation depends on the steps before
 * it, and a step put in the middle changes the later values.
 */
#include "foundation/graphics/Buffer.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

std::uint32_t fakeNow = 0;
std::uint32_t FakeTicks() {
    return fakeNow;
}

} // namespace

// Each case starts with a fresh buffer, as bits continue from where the last put stopped. In the
// second case 101 and 1 fill the high half of a byte, then eight ones split four and four: 1011
// 1111 and 1111 0000, or bf f0, with 4 bits of the last byte used.
TEST(Buffer, PutBitsPacksMostSignificantFirstBehindTheLastBit) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, int>> puts;
        const char* bytes;
        int bitPosition;
    };
    const Case cases[] = {
        {"three then one bit", {{5, 3}, {1, 1}}, "b0", 4},
        {"then a byte across the boundary", {{5, 3}, {1, 1}, {0xFF, 8}}, "bff0", 4},
        {"32 bits at bit position 3 write five bytes", {{0, 3}, {0xFFFFFFFF, 32}}, "1fffffffe0", 3},
        {"32 bits on a byte boundary", {{0x12345678, 32}}, "12345678", 0},
        {"bits above the count are ignored", {{0xFFFFFFF1, 4}}, "10", 4},
        {"a partial byte filled exactly", {{1, 1}, {0x7F, 7}, {0x3, 2}}, "ffc0", 2},
    };
    for (const Case& c : cases) {
        TBuffer buffer;
        for (const auto& [value, count] : c.puts)
            buffer.PutBits(value, count);
        EXPECT_EQ(buffer.ToBytes().toHex(), QByteArray(c.bytes)) << c.what;
        EXPECT_EQ(buffer.BitPosition(), c.bitPosition) << c.what;
    }
    // Counts 0 and 33 lie just outside the allowed range, and the size still at 0 shows that the
    // refusal comes before any byte is added.
    TBuffer buffer;
    EXPECT_THROW(buffer.PutBits(1, 0), EArgumentError);
    EXPECT_THROW(buffer.PutBits(1, 33), EArgumentError);
    EXPECT_EQ(buffer.GetSize(), 0);
}

TEST(Buffer, ByteOperationsCloseAPartialByte) {
    TBuffer buffer;
    // The three bits 101 leave a0. The appended x (78) starts a new byte instead of filling the
    // five free bits, and the next single bit opens a third byte, 80.
    buffer.PutBits(5, 3);
    buffer.AppendBuffer(QByteArray("x"));
    EXPECT_EQ(buffer.BitPosition(), 0);
    buffer.PutBits(1, 1);
    EXPECT_EQ(buffer.ToBytes().toHex(), "a07880");
    // The negative length is clamped to 0 and removes nothing, yet the call still closes the
    // partial byte: the position goes from 1 to 0 while the bytes stay as they are.
    buffer.DeleteBuffer(-5);
    EXPECT_EQ(buffer.BitPosition(), 0);
    EXPECT_EQ(buffer.ToBytes().toHex(), "a07880");
}

TEST(Buffer, InsertsDeletesAndRewritesBytes) {
    TBuffer buffer;
    buffer.AppendBuffer(QByteArray("abcdef"));
    buffer.AddBuffer("XY", 2, 2);
    buffer.AddBuffer("<", 0, 1);
    // A position equal to the size is the last one allowed and acts as an append.
    buffer.AddBuffer(">", buffer.GetSize(), 1);
    EXPECT_EQ(buffer.ToBytes(), "<abXYcdef>");

    // A position outside the data is refused instead of writing outside the storage.
    EXPECT_THROW(buffer.AddBuffer("!", buffer.GetSize() + 1, 1), EArgumentError);
    EXPECT_THROW(buffer.AddBuffer("!", -1, 1), EArgumentError);
    EXPECT_EQ(buffer.ToBytes(), "<abXYcdef>");

    buffer.DeleteBuffer(3);
    EXPECT_EQ(buffer.ToBytes(), "XYcdef>");
    // A zero length leaves the old contents in place rather than emptying them; rewriting from an
    // empty buffer below does the same.
    buffer.RewriteBuffer("zz", 0);
    EXPECT_EQ(buffer.ToBytes(), "XYcdef>");
    TBuffer empty;
    buffer.RewriteFromBuffer(empty);
    EXPECT_EQ(buffer.ToBytes(), "XYcdef>");
    buffer.RewriteBuffer("123", 3);
    EXPECT_EQ(buffer.ToBytes(), "123");

    // A buffer may take its own bytes.
    buffer.AppendFromBuffer(buffer);
    EXPECT_EQ(buffer.ToBytes(), "123123");
    // The source is the final 23 of 123123, inside the tail that has to move two places to open
    // the gap at 1. The result 12323123 holds only if the bytes are taken as they were before that
    // move.
    buffer.AddBuffer(buffer.Data() + 4, 1, 2);
    EXPECT_EQ(buffer.ToBytes(), "12323123");

    const int capacity = buffer.GetCapacity();
    // Asking for more than the 8 bytes present empties the buffer, and the capacity stays for
    // later contents.
    buffer.DeleteBuffer(100);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    buffer.AppendBuffer(QByteArray("abc"));
    buffer.ClearBuffer(rmKeepMemory);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    buffer.ClearBuffer(rmReleaseMemory);
    EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST(Buffer, StorageGrowsExactlyAndIsTrimmedOnlyAMinuteAfterTheLastReallocation) {
    fakeNow = 0xFFFFFF00u; // the minute crosses the wrap of the tick count
    TBuffer buffer(&FakeTicks);
    buffer.AppendBuffer(QByteArray(1 << 20, 'a'));
    EXPECT_EQ(buffer.GetCapacity(), 1 << 20);
    buffer.RewriteBuffer("0123456789", 10);
    EXPECT_EQ(buffer.GetCapacity(), 1 << 20);

    // Exactly 60000 ms is not yet enough, and the tick count has wrapped to 59744 by now. Only an
    // unsigned difference still gives 60000 here; one tick later the append trims the storage to
    // its 12 bytes.
    fakeNow += 60000;
    buffer.AppendBuffer(QByteArray("x"));
    EXPECT_EQ(buffer.GetCapacity(), 1 << 20);
    fakeNow += 1;
    buffer.AppendBuffer(QByteArray("y"));
    EXPECT_EQ(buffer.GetCapacity(), 12);
    EXPECT_EQ(buffer.ToBytes(), "0123456789xy");

    // Growth takes exactly the bytes needed, zeroed where the codec writes through SetSize.
    buffer.AppendBuffer(QByteArray("z"));
    EXPECT_EQ(buffer.GetCapacity(), 13);
    buffer.SetSize(20);
    EXPECT_EQ(buffer.GetCapacity(), 20);
    EXPECT_EQ(buffer.ToBytes().mid(13), QByteArray(7, '\0'));
    buffer.SetSize(-1);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetCapacity(), 20);
}

TEST(Buffer, ConcurrentAppendsAreSerialisedByTheBuffersLock) {
    TBuffer buffer;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The buffer is shared by reference, but t is copied because the loop changes it while the
        // threads run.
        threads.emplace_back([&buffer, t] {
            const char byte = static_cast<char>('a' + t);
            for (int i = 0; i < 500; ++i)
                buffer.AppendBuffer(&byte, 1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // ToBytes takes no lock, so it is read only after all the threads have joined. A lost append
    // would show in the total of 2000, an overwritten byte in the count of its letter.
    const QByteArray bytes = buffer.ToBytes();
    ASSERT_EQ(bytes.size(), 2000);
    for (char c : {'a', 'b', 'c', 'd'})
        EXPECT_EQ(bytes.count(c), 500);
}

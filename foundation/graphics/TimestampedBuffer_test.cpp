#include "foundation/graphics/TimestampedBuffer.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

namespace {

constexpr double T1 = 45000.25;
constexpr double T2 = 45000.5;
constexpr double T3 = 45000.75;

void Append(TTimestampedBuffer& buffer, int len, double time) {
    const QByteArray bytes(len, 'x');
    buffer.AppendBuffer(bytes.constData(), len, time);
}

// The time in force at each position of [from, to).
void ExpectTimes(const TTimestampedBuffer& buffer, int from, int to, double time) {
    for (int pos = from; pos < to; ++pos)
        ASSERT_EQ(buffer.GetTimestamp(pos), time) << "position " << pos;
}

} // namespace

TEST(TimestampedBuffer, AppendedStretchesKeepTheirTimesAcrossDeletes) {
    TTimestampedBuffer buffer;
    EXPECT_EQ(buffer.GetTimestamp(0), 0);
    Append(buffer, 100, T1);
    Append(buffer, 50, T2);
    ExpectTimes(buffer, 0, 100, T1);
    ExpectTimes(buffer, 100, 150, T2);
    EXPECT_EQ(buffer.GetTimestamp(-1), 0);

    // Deleting inside the first stretch marks the new front with the time of its first byte.
    buffer.DeleteBuffer(30);
    ExpectTimes(buffer, 0, 70, T1);
    ExpectTimes(buffer, 70, 120, T2);

    // Deleting past the first stretch leaves the second one at position 0.
    buffer.DeleteBuffer(90);
    EXPECT_EQ(buffer.GetSize(), 30);
    ASSERT_EQ(buffer.Marks().Count(), 1);
    EXPECT_EQ(buffer.Marks().Item(0).Position, 0);
    EXPECT_EQ(buffer.Marks().Item(0).Timestamp, T2);

    buffer.DeleteBuffer(1000);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.Marks().Count(), 0);
}

// Pieces appended with the time already in force at the end keep one mark; a new time, a time of
// 0 and bytes behind a mark that a rewrite cut off are marked.
TEST(TimestampedBuffer, PiecesOfOneTimeShareTheirMark) {
    TTimestampedBuffer buffer;
    for (int i = 0; i < 5; ++i)
        Append(buffer, 10, T1);
    ASSERT_EQ(buffer.Marks().Count(), 1);
    Append(buffer, 10, T2);
    Append(buffer, 10, T2);
    EXPECT_EQ(buffer.Marks().Count(), 2);
    ExpectTimes(buffer, 0, 50, T1);
    ExpectTimes(buffer, 50, 70, T2);

    TTimestampedBuffer untimed;
    Append(untimed, 10, 0);
    Append(untimed, 10, 0);
    EXPECT_EQ(untimed.Marks().Count(), 2);

    buffer.RewriteBuffer(QByteArray(50, 'r').constData(), 50);
    Append(buffer, 10, T2);
    EXPECT_EQ(buffer.Marks().Count(), 3);
    ExpectTimes(buffer, 50, 60, T2);
}

TEST(TimestampedBuffer, InsertedBytesLeaveTheRestOfTheirStretchItsTime) {
    TTimestampedBuffer buffer;
    Append(buffer, 100, T1);
    const QByteArray inserted(10, 'y');
    buffer.AddBuffer(inserted.constData(), 40, 10, T2);
    ExpectTimes(buffer, 0, 40, T1);
    ExpectTimes(buffer, 40, 50, T2);
    ExpectTimes(buffer, 50, 110, T1);
    EXPECT_EQ(buffer.ToBytes().mid(40, 10), inserted);

    // Inserting at a mark moves the mark behind the new bytes.
    buffer.AddBuffer(inserted.constData(), 40, 5, T3);
    ExpectTimes(buffer, 40, 45, T3);
    ExpectTimes(buffer, 45, 55, T2);
    ExpectTimes(buffer, 55, 115, T1);

    // Bytes added without a time take the time in force at their position.
    buffer.TBuffer::AppendBuffer("zz", 2);
    EXPECT_EQ(buffer.GetTimestamp(116), T1);
}

TEST(TimestampedBuffer, AMarkAtAnAlreadyMarkedPositionLeavesTheOlderOneInForce) {
    TBufferTimestampDataList marks;
    marks.Add(10, T1);
    marks.Add(10, T2);
    marks.Add(5, T3);
    EXPECT_EQ(marks.GetTimestamp(10), T1);
    EXPECT_EQ(marks.GetTimestamp(9), T3);

    // A rewrite keeps the marks of the bytes it cut off; bytes appended there later find the
    // older mark in force.
    TTimestampedBuffer buffer;
    Append(buffer, 100, T1);
    Append(buffer, 50, T2);
    buffer.RewriteBuffer(QByteArray(100, 'r').constData(), 100);
    Append(buffer, 20, T3);
    ExpectTimes(buffer, 0, 100, T1);
    ExpectTimes(buffer, 100, 120, T2);
}

TEST(TimestampedBuffer, ClearDropsTheMarksAndPutBitsIsRefused) {
    TTimestampedBuffer buffer;
    Append(buffer, 10, T1);
    buffer.ClearBuffer(rmKeepMemory);
    EXPECT_EQ(buffer.Marks().Count(), 0);
    EXPECT_EQ(buffer.GetTimestamp(0), 0);
    try {
        buffer.PutBits(1, 1);
        FAIL() << "PutBits ran";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PutBits is not supported in TTimestampedBuffer"));
    }
}

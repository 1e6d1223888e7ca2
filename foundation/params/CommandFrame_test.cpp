/*
 * Checks the frame encoder and decoder against fixed byte strings and against each other. Two
 * helpers feed the tests: one builds a frame with two parameters, the other hands a byte array to
 * the decoder. Hand-written hex pins the layout, so a change made alike to both directions still
 * shows up. The other tests cover round trips, consecutive frames, cut-off input and refused
 * input. Several start from a set or name already filled in, so that a decoder which forgets to
 * empty the one or wrongly touches the other is caught.
 */
#include "foundation/params/CommandFrame.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Leaves `needed` at its null default, so a wait is seen here only as 0; the test of the named
// lengths calls the decoder directly.
int32_t Decode(const QByteArray& bytes, QString& command, TCommParams& params) {
    return DecodeCommandFrame(reinterpret_cast<const uint8_t*>(bytes.constData()), int32_t(bytes.size()),
                              command, params);
}

QByteArray SampleFrame() {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Camera"), 7);
    params.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Entrada"));
    return EncodeCommandFrame(QStringLiteral("TCommCommandPlaybackGetFrame"), &params);
}

} // namespace

TEST(CommandFrame, WritesTheDocumentedBytes) {
    // The length field is 0x0C = 12: six name bytes, no blob, plus 6. The four zero bytes at the
    // end are the blob length, which is written even when no blob follows.
    EXPECT_EQ(EncodeCommandFrame(QStringLiteral("LOGGED"), nullptr),
              QByteArray::fromHex("D151F027 0000000C 01 06 4C4F47474544 00000000"));

    // An empty set still travels as its five-byte blob.
    TCommParams empty;
    EXPECT_EQ(EncodeCommandFrame(QStringLiteral("LOGGED"), &empty),
              QByteArray::fromHex("D151F027 00000011 01 06 4C4F47474544 00000005 0100000000"));

    // Names go out in Windows-1252 and are cut to 255 bytes.
    const QByteArray longFrame = EncodeCommandFrame(QString(300, QChar(0xE9)), nullptr);
    ASSERT_EQ(longFrame.size(), 255 + 14);
    EXPECT_EQ(uint8_t(longFrame[9]), 255);
    EXPECT_EQ(longFrame.mid(10, 255), QByteArray(255, char(0xE9)));
    // 0x105 is 261 = 255 + 0 + 6, so the length field counts the name after the cut, not the 300
    // letters passed in.
    EXPECT_EQ(longFrame.mid(4, 4), QByteArray::fromHex("00000105"));
}

TEST(CommandFrame, ReadsBackWhatWasWritten) {
    const QByteArray frame = SampleFrame();
    QString command;
    TCommParams params;
    ASSERT_EQ(Decode(frame, command, params), frame.size());
    EXPECT_EQ(command, QStringLiteral("TCommCommandPlaybackGetFrame"));
    EXPECT_EQ(params.ReadIntegerParam(u"Camera", rmStrict, 0), 7);
    EXPECT_EQ(params.ReadStringParam(u"Name", rmStrict, {}), QStringLiteral("Entrada"));
    EXPECT_EQ(EncodeCommandFrame(command, &params), frame);

    // A frame without a blob reads as an empty set, and the name keeps its Windows-1252 letters.
    const QByteArray bare = EncodeCommandFrame(QStringLiteral("Ação"), nullptr);
    // The set must hold something here: without a blob `Deserialize` is not called, so only the
    // clearing at the start of the decoder can empty it.
    params.CreateIntegerParam(QStringLiteral("Stale"), 1);
    ASSERT_EQ(Decode(bare, command, params), bare.size());
    EXPECT_EQ(command, QStringLiteral("Ação"));
    EXPECT_EQ(params.Count(), 0);
}

TEST(CommandFrame, TakesOneFrameAtATimeFromAStream) {
    const QByteArray first = SampleFrame();
    const QByteArray second = EncodeCommandFrame(QStringLiteral("LOGGED"), nullptr);
    const QByteArray stream = first + second;
    QString command;
    TCommParams params;
    // The result is the first frame's own size although more bytes follow, which makes it the
    // offset of the next frame.
    ASSERT_EQ(Decode(stream, command, params), first.size());
    ASSERT_EQ(Decode(stream.mid(first.size()), command, params), second.size());
    EXPECT_EQ(command, QStringLiteral("LOGGED"));
}

TEST(CommandFrame, WaitsForEveryTruncatedPrefix) {
    const QByteArray frame = SampleFrame();
    // The full size is left out because it would decode. From ten bytes on, these prefixes all
    // stop at the declared length, since this frame's length field matches its content.
    for (qsizetype size = 0; size < frame.size(); ++size) {
        QString command = QStringLiteral("untouched");
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("Stale"), 1);
        EXPECT_EQ(Decode(frame.left(size), command, params), 0) << "prefix of " << size << " bytes";
        EXPECT_EQ(params.Count(), 0);
        EXPECT_EQ(command, QStringLiteral("untouched"));
    }
}

TEST(CommandFrame, NamesALengthBelowWhichItStillWaits) {
    // The length field need not match the name and blob: a reader waits for the larger of them.
    QByteArray longLengthField = SampleFrame();
    // Only the lowest byte of the big-endian field changes, with no carry. If `SampleFrame`
    // changes, that byte must stay between 20 and 235 for both edits to move the length in the
    // intended direction.
    longLengthField[7] = char(uint8_t(longLengthField[7]) + 20);
    QByteArray shortLengthField = SampleFrame();
    shortLengthField[7] = char(uint8_t(shortLengthField[7]) - 20);
    struct Case {
        const char* what;
        QByteArray stream;
    } cases[] = {
        {"frame with a blob", SampleFrame() + QByteArray(40, '\0')},
        {"frame without a blob", EncodeCommandFrame(QStringLiteral("LOGGED"), nullptr)},
        {"length field beyond the frame", longLengthField + QByteArray(40, '\0')},
        {"length field short of the frame", shortLengthField},
    };
    for (const Case& c : cases) {
        for (qsizetype size = 0; size < c.stream.size(); ++size) {
            QString command;
            TCommParams params;
            // Starts at -1 so that a 0 result which leaves `needed` unset fails the check below.
            int32_t needed = -1;
            if (DecodeCommandFrame(reinterpret_cast<const uint8_t*>(c.stream.constData()), int32_t(size),
                                   command, params, &needed) != 0)
                continue;
            ASSERT_GT(needed, size) << c.what << ", prefix of " << size << " bytes";
            // For the bare LOGGED frame of 20 bytes, prefixes of 0 to 9 bytes name 10 and those of
            // 10 to 19 name 20. Reaching the named length need not complete the frame, so that
            // length itself is not tested.
            for (qsizetype longer = size + 1; longer < needed && longer <= c.stream.size(); ++longer)
                EXPECT_EQ(Decode(c.stream.left(longer), command, params), 0)
                    << c.what << ": " << longer << " bytes, after " << size << " named " << needed;
        }
    }
}

TEST(CommandFrame, RefusesInvalidAndOversizedFrames) {
    const QByteArray valid = SampleFrame();
    QByteArray badMagic = valid;
    badMagic[0] = char(0xD2);
    QByteArray badVersion = valid;
    badVersion[8] = 2;
    // The blob declares more parameters than it holds.
    QByteArray badBlob = EncodeCommandFrame(QStringLiteral("X"), nullptr).left(11) +
                         QByteArray::fromHex("00000005 0102000000");
    // Keeps the length field in step with the new content: 20 bytes less 8 is 12 = 1 + 5 + 6. The
    // parameter count is then the only thing wrong.
    badBlob[7] = char(badBlob.size() - 8);

    // Nine bytes with a bad magic give 0 because the magic is compared only once ten are there. A
    // blob length of all ones plus 6 would wrap to 5 in 32 bits and pass the bound; the 64-bit sum
    // refuses it.
    struct Case {
        const char* what;
        QByteArray bytes;
        int32_t result;
    } cases[] = {
        {"bad magic, only the header there", badMagic.left(10), -1},
        {"bad magic, nine bytes", badMagic.left(9), 0},
        {"bad version", badVersion, -1},
        {"unreadable blob", badBlob, -1},
        // Refused from the header alone: a reader must not wait for, or buffer, these bytes.
        {"declared length above the bound", QByteArray::fromHex("D151F027 04000001 01 00"), -1},
        {"declared length at the bound", QByteArray::fromHex("D151F027 04000000 01 00"), 0},
        {"blob above the bound behind a small declared length",
         QByteArray::fromHex("D151F027 00000006 01 00 04000000"), -1},
        {"blob length of all ones", QByteArray::fromHex("D151F027 00000006 01 00 FFFFFFFF"), -1},
        {"declared length of all ones", QByteArray::fromHex("D151F027 FFFFFFFF 01 00 00000000"), -1},
    };
    for (const Case& c : cases) {
        QString command = QStringLiteral("untouched");
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("Stale"), 1);
        EXPECT_EQ(Decode(c.bytes, command, params), c.result) << c.what;
        // The decoder does not clear again after a failed `Deserialize`, so for the unreadable
        // blob this also relies on that call leaving the set empty.
        EXPECT_EQ(params.Count(), 0) << c.what;
        EXPECT_EQ(command, QStringLiteral("untouched")) << c.what;
    }
}

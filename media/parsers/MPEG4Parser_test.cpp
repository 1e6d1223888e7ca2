/*
 * Checks MPEG-4 Part 2 parsing at three levels: a VOL header alone, the classification of a
 * picture by its first VOP, and the stream parser, fed with chunks or with whole frames. Input is
 * either an encoded fixture stream or bytes built by WriteVOL and VOP, so expected output can be
 * compared byte for byte. Stream tests attach Collect before feeding, since pictures arrive
 * through OnFrame during the Add calls, and then examine the copies it made. The order of calls
 * within such a test matters: the stored VOL and the pending bytes carry over from one call to the
 * next.
 */
#include "media/parsers/MPEG4Parser.h"

#include "foundation/graphics/Buffer.h"
#include "platform/base/DateTime.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/") + name);
    // A failed open is only recorded, because ASSERT cannot be used in a function that returns a
    // value; the caller then goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The pointer reaches into the array's own storage. For a temporary such as VOP(0x10) it is good
// only until the end of the full expression, which covers the parser call it is passed to.
const std::uint8_t* Bytes(const QByteArray& data) {
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// The VOL unit of a stream: from its start code to the next start code.
QByteArray VOLOf(const QByteArray& stream) {
    TMPEG4StartCodeKind kind = mscNone;
    int p = FindMPEG4StartCode(Bytes(stream), int(stream.size()), 0, &kind);
    // Going on from p + 3 steps past the code just found; from p the search would return the same
    // one forever. The stream has to contain a VOL for the result to mean anything.
    while (p >= 0 && kind != mscVOL)
        p = FindMPEG4StartCode(Bytes(stream), int(stream.size()), p + 3, &kind);
    const int end = FindNextMPEG4StartCode(Bytes(stream), int(stream.size()), p + 3);
    // With no later start code the unit runs to the end of the stream.
    return stream.mid(p, (end < 0 ? stream.size() : end) - p);
}

// The tests fill this by position, as in {false, 1, false, 0, 25, false, 352, 288}, so a new or
// moved member changes the meaning of each such list.
struct TVOLFields {
    bool ObjectLayerIdentifier = false;
    int AspectRatioInfo = 1;
    bool VBVParameters = false; // with vol_control_parameters
    int Shape = 0;
    int Resolution = 25;
    bool FixedRate = false;
    int Width = 0;
    int Height = 0;
};

// A VOL header written field by field, as ISO/IEC 14496-2 lays it out.
QByteArray WriteVOL(const TVOLFields& f) {
    TBuffer b;
    b.PutBits(0x00000120, 32);
    b.PutBits(0, 1); // random_accessible_vol
    b.PutBits(1, 8); // video_object_type_indication
    b.PutBits(f.ObjectLayerIdentifier ? 1 : 0, 1);
    if (f.ObjectLayerIdentifier)
        b.PutBits(0x2 << 3 | 1, 7); // verid 2, priority 1
    b.PutBits(static_cast<std::uint32_t>(f.AspectRatioInfo), 4);
    // Value 15 announces an explicit pixel aspect ratio, which puts 16 more bits in front of the
    // size.
    if (f.AspectRatioInfo == 15)
        b.PutBits(0x0A0B, 16);
    b.PutBits(f.VBVParameters ? 1 : 0, 1);
    // This block adds 83 bits in front of the size: 3 + 1, three words of 16, then 3 + 12 + 16.
    if (f.VBVParameters) {
        b.PutBits(0x3, 3); // chroma_format, low_delay
        b.PutBits(1, 1);   // vbv_parameters
        b.PutBits(0x7FFF, 16);
        b.PutBits(0x7FFF, 16);
        b.PutBits(0x7FFF, 16);
        b.PutBits(0x7, 3);
        b.PutBits(0x7FF, 12);
        b.PutBits(0xFFFF, 16);
    }
    b.PutBits(static_cast<std::uint32_t>(f.Shape), 2);
    // The single 1 bits from here on are the marker bits between the fields. They count towards
    // the position of the size: in the plain layout the width starts at bit 69 and the height at
    // bit 83, counted from 0.
    b.PutBits(1, 1);
    b.PutBits(static_cast<std::uint32_t>(f.Resolution), 16);
    b.PutBits(1, 1);
    b.PutBits(f.FixedRate ? 1 : 0, 1);
    // The width of this field depends on Resolution, so the 5 bits hold for 25 but not for every
    // other value a test might choose.
    if (f.FixedRate)
        b.PutBits(1, 5); // 25 needs 5 bits
    b.PutBits(1, 1);
    b.PutBits(static_cast<std::uint32_t>(f.Width), 13);
    b.PutBits(1, 1);
    b.PutBits(static_cast<std::uint32_t>(f.Height), 13);
    b.PutBits(1, 1);
    b.PutBits(0, 8); // the rest of the header
    return b.ToBytes();
}

struct TFrame {
    QByteArray Data;
    double Timestamp;
    std::uint16_t Code;
};

// Copies each picture's bytes, so the later comparisons don't depend on how long the parser keeps
// its buffer. The handler holds a reference to frames, which must therefore outlive the feeding.
void Collect(TMPEG4StreamParser& parser, std::vector<TFrame>& frames) {
    parser.OnFrame = [&frames](TMPEG4StreamParser*, const TVideoFrame& frame) {
        frames.push_back({QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len), frame.Timestamp,
                          frame.FrameType});
    };
}

// The explicit length is needed because the literal begins with zero bytes; without it the array
// would come out empty.
const QByteArray VOPStart("\0\0\1\xB6", 4);

// An 8-byte picture: the start code, the byte whose top two bits give the coding type, and three
// bytes of filler that cannot be taken for a start code. 0x10 has 00 on top (intra), 0x50 has 01
// (predicted), 0x90 has 10 (bidirectional) and 0xD0 has 11.
QByteArray VOP(std::uint8_t codingTypeByte) {
    return VOPStart + QByteArray(1, char(codingTypeByte)) + QByteArray("\x11\x22\x33", 3);
}

} // namespace

// Streams of ffmpeg's mpeg4 encoder carry an object layer identifier (and, with an aspect ratio,
// an extended pixel aspect ratio), which move the size fields; every size is read as encoded.
TEST(MPEG4VOLTest, ReadsThePictureSizeOfEncodedStreams) {
    const struct {
        const char* file;
        int width, height;
    } cases[] = {{"mpeg4_64x48.m4v", 64, 48},         {"mpeg4_176x144.m4v", 176, 144},
                 {"mpeg4_352x288.m4v", 352, 288},     {"mpeg4_720x576.m4v", 720, 576},
                 {"mpeg4_1920x1080.m4v", 1920, 1080}, {"mpeg4_176x144_par.m4v", 176, 144}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray vol = VOLOf(Fixture(QStringLiteral("audio/") + QLatin1String(c.file)));
        TMPEG4VOL parsed;
        ASSERT_TRUE(parsed.Parse(Bytes(vol), int(vol.size())));
        EXPECT_EQ(parsed.Width, c.width);
        EXPECT_EQ(parsed.Height, c.height);
    }
}

// Each optional field gets a case of its own before they are combined, so a failure names the
// field that was skipped wrongly. 8191 is the largest value that 13 bits hold.
TEST(MPEG4VOLTest, FollowsEveryOptionalFieldInFrontOfTheSize) {
    const struct {
        const char* name;
        TVOLFields fields;
    } cases[] = {
        {"plain layout", {false, 1, false, 0, 25, false, 352, 288}},
        {"object layer identifier", {true, 1, false, 0, 25, false, 640, 480}},
        {"extended pixel aspect ratio", {false, 15, false, 0, 25, false, 1280, 720}},
        {"VBV parameters", {false, 1, true, 0, 25, false, 176, 144}},
        {"fixed VOP rate", {false, 1, false, 0, 25, true, 8191, 1}},
        {"everything", {true, 15, true, 0, 25, true, 1920, 1088}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TVOLFields& fields = c.fields;
        const QByteArray vol = WriteVOL(fields);
        TMPEG4VOL parsed;
        ASSERT_TRUE(parsed.Parse(Bytes(vol), int(vol.size())));
        EXPECT_EQ(parsed.Width, fields.Width);
        EXPECT_EQ(parsed.Height, fields.Height);
    }
}

TEST(MPEG4VOLTest, RefusesHeadersWithoutARectangularSizeAndKeepsTheOldOne) {
    TMPEG4VOL parsed;
    const QByteArray good = WriteVOL({false, 1, false, 0, 25, false, 320, 240});
    ASSERT_TRUE(parsed.Parse(Bytes(good), int(good.size())));
    // Shape 1 is not rectangular, so the 100 x 100 that follows must not be taken as a size.
    TVOLFields binary{false, 1, false, 1, 25, false, 100, 100};
    const QByteArray shaped = WriteVOL(binary);
    EXPECT_FALSE(parsed.Parse(Bytes(shaped), int(shaped.size())));
    // 11 bytes are 88 bits, and the plain layout's height takes bits 83 to 95, so the cut falls
    // inside it.
    EXPECT_FALSE(parsed.Parse(Bytes(good), 11));
    // Cut inside the size fields: the header claims more than it holds.
    const QByteArray withEverything = WriteVOL({true, 15, true, 0, 25, true, 640, 480});
    EXPECT_FALSE(parsed.Parse(Bytes(withEverything), 14));
    EXPECT_EQ(parsed.Width, 320);
    EXPECT_EQ(parsed.Height, 240);
    // Every cut short of the height's last bit: it ends bit 207, in byte 26.
    const int complete = 26;
    for (int cut = 12; cut < complete; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(parsed.Parse(Bytes(withEverything), cut));
        // At a cut of 25 bytes (200 bits) the width, bits 180 to 192, is complete while the
        // height, bits 194 to 206, is not. The old width must survive even then, so neither value
        // may be stored before both are read.
        EXPECT_EQ(parsed.Width, 320);
        EXPECT_EQ(parsed.Height, 240);
    }
    ASSERT_TRUE(parsed.Parse(Bytes(withEverything), complete));
    EXPECT_EQ(parsed.Width, 640);
}

TEST(MPEG4FrameTypeTest, ClassifiesTheFirstVOP) {
    const QByteArray vol = WriteVOL({false, 1, false, 0, 25, false, 64, 48});
    // The same intra picture gives 100 with a VOL in front of it and 101 alone, in the next check.
    EXPECT_EQ(GetMPEG4FrameType(Bytes(vol + VOP(0x10)), int(vol.size() + 8)), 100);
    EXPECT_EQ(GetMPEG4FrameType(Bytes(VOP(0x10)), 8), 101);
    EXPECT_EQ(GetMPEG4FrameType(Bytes(VOP(0x50)), 8), 102);
    EXPECT_EQ(GetMPEG4FrameType(Bytes(VOP(0x90)), 8), 103);
    EXPECT_EQ(GetMPEG4FrameType(Bytes(VOP(0xD0)), 8), 0);
    EXPECT_EQ(GetMPEG4FrameType(Bytes(VOPStart), 4), 0); // no coding type byte
    EXPECT_EQ(GetMPEG4FrameType(Bytes(vol), int(vol.size())), 0);
}

// The encoded stream split at every few bytes: the key picture comes out with its VOL in front
// and code 100, the predicted one alone with 102, each with the time of the chunk its start code
// came in; the last picture waits for the start code that ends it.
TEST(MPEG4StreamParserTest, SplitsAStreamDeliveredInSmallChunksIntoPictures) {
    const QByteArray stream = Fixture(QStringLiteral("media/mpeg4_64x48.m4v"));
    std::vector<int> vops;
    // Finds the pictures independently of the stream parser: the byte after 00 00 01 is B6 for a
    // VOP.
    for (int p = FindMPEG4StartCode(Bytes(stream), int(stream.size()), 0); p >= 0;
         p = FindMPEG4StartCode(Bytes(stream), int(stream.size()), p + 3))
        if (std::uint8_t(stream[p + 3]) == 0xB6)
            vops.push_back(p);
    ASSERT_EQ(vops.size(), 3u);

    TMPEG4StreamParser parser;
    std::vector<TFrame> frames;
    Collect(parser, frames);
    // Seven bytes divide no unit evenly on purpose of the format, so start codes can straddle two
    // chunks. Integer division gives the chunk of a code's first byte: a code at offset 20 begins
    // in chunk 2 and has time 3.0, though its last byte comes with chunk 3.
    constexpr int Chunk = 7;
    for (int p = 0; p < stream.size(); p += Chunk)
        ASSERT_TRUE(parser.AddMPEG4Data(Bytes(stream) + p, std::min<int>(Chunk, int(stream.size()) - p),
                                        1.0 + p / Chunk));

    ASSERT_EQ(frames.size(), 2u);
    const QByteArray vol = VOLOf(stream);
    EXPECT_EQ(frames[0].Code, 100);
    EXPECT_EQ(frames[0].Data, vol + stream.mid(vops[0], vops[1] - vops[0]));
    EXPECT_EQ(frames[0].Timestamp, 1.0 + vops[0] / Chunk);
    EXPECT_EQ(frames[1].Code, 102);
    EXPECT_EQ(frames[1].Data, stream.mid(vops[1], vops[2] - vops[1]));
    EXPECT_EQ(frames[1].Timestamp, 1.0 + vops[1] / Chunk);
    EXPECT_EQ(parser.VOLData(), vol);
    EXPECT_EQ(parser.VOL().Width, 64);
    EXPECT_EQ(parser.VOL().Height, 48);

    // A bare start code is enough to end the third picture, and adds none of its own.
    parser.AddMPEG4Data(Bytes(VOPStart), 4, 99.0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].Data, stream.mid(vops[2]));
}

TEST(MPEG4StreamParserTest, PutsTheStoredVOLInFrontOfAnIntraPictureWithoutOne) {
    TMPEG4StreamParser parser;
    std::vector<TFrame> frames;
    Collect(parser, frames);
    // With no VOL stored yet, an intra picture cannot be completed; the handler is still called,
    // with an empty frame of code 0.
    parser.AddMPEG4Frame(Bytes(VOP(0x10)), 8, 5.0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].Data.isEmpty());
    EXPECT_EQ(frames[0].Code, 0);

    const QByteArray small = WriteVOL({false, 1, false, 0, 25, false, 64, 48});
    const QByteArray large = WriteVOL({false, 1, false, 0, 25, false, 176, 144});
    parser.AddMPEG4Frame(Bytes(small + VOP(0x10)), int(small.size() + 8), 6.0);
    parser.AddMPEG4Frame(Bytes(VOP(0x10)), 8, 7.0);
    parser.AddMPEG4Frame(Bytes(VOP(0x50)), 8, 8.0);
    ASSERT_EQ(frames.size(), 4u);
    // frames[1] is the picture that brought its own VOL; this one came bare and was given the
    // stored header, which also turns its code from 101 into 100.
    EXPECT_EQ(frames[2].Data, small + VOP(0x10));
    EXPECT_EQ(frames[2].Code, 100);
    EXPECT_EQ(frames[3].Data, VOP(0x50));
    EXPECT_EQ(frames[3].Code, 102);

    // A new VOL with another size replaces the first for the pictures after it.
    parser.AddMPEG4Frame(Bytes(large + VOP(0x10)), int(large.size() + 8), 9.0);
    parser.AddMPEG4Frame(Bytes(VOP(0x10)), 8, 10.0);
    EXPECT_EQ(frames.back().Data, large + VOP(0x10));
    EXPECT_EQ(parser.VOL().Width, 176);
    EXPECT_EQ(parser.VOL().Height, 144);

    // A timestamp of 0.0 is replaced by the current time, so the result cannot lie before the
    // moment taken here.
    const double before = Now();
    parser.AddMPEG4Frame(Bytes(VOP(0x50)), 8, 0.0);
    EXPECT_GE(frames.back().Timestamp, before);
}

TEST(MPEG4StreamParserTest, DropsThePendingBytesPastTheLimit) {
    TMPEG4StreamParser parser;
    std::vector<TFrame> frames;
    Collect(parser, frames);
    const QByteArray vol = WriteVOL({false, 1, false, 0, 25, false, 64, 48});
    const QByteArray head = vol + VOP(0x10);
    ASSERT_TRUE(parser.AddMPEG4Data(Bytes(head), int(head.size()), 1.0));
    // Only the unfinished picture is pending; the VOL header went out as soon as it ended.
    const QByteArray filler(MPEG4MaxPendingBytes - int(VOP(0x10).size()) + 1, '\x55');
    EXPECT_FALSE(parser.AddMPEG4Data(Bytes(filler), int(filler.size()), 2.0));
    // The unfinished picture went with the dropped bytes.
    parser.AddMPEG4Data(Bytes(VOP(0x50)), 8, 3.0);
    parser.AddMPEG4Data(Bytes(VOPStart), 4, 4.0);
    // Had the intra picture survived, the next start code would have ended it and there would be
    // two frames.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Data, VOP(0x50));
}

TEST(MPEG4StreamParserTest, GivesTheSameFramesHoweverTheStreamIsCut) {
    // The encoded stream, then VOL headers that repeat and change between pictures; the end code
    // closes the last picture.
    const QByteArray small = WriteVOL({false, 1, false, 0, 25, false, 64, 48});
    const QByteArray large = WriteVOL({false, 1, false, 0, 25, false, 176, 144});
    const QByteArray stream = Fixture(QStringLiteral("media/mpeg4_64x48.m4v")) + large + VOP(0x10) +
                              VOP(0x50) + large + VOP(0x10) + small + VOP(0x10) + QByteArray("\0\0\1\xB1", 4);
    // Runs a fresh parser over the whole stream in pieces of the given size. All pieces carry the
    // same time, so results for different sizes are comparable.
    const auto feed = [&stream](int Chunk, int& Width) {
        TMPEG4StreamParser parser;
        std::vector<TFrame> frames;
        Collect(parser, frames);
        const int size = int(stream.size());
        for (int p = 0; p < size; p += Chunk)
            EXPECT_TRUE(parser.AddMPEG4Data(Bytes(stream) + p, std::min(Chunk, size - p), 1.0));
        Width = parser.VOL().Width;
        return frames;
    };
    int wholeWidth = 0;
    const std::vector<TFrame> whole = feed(int(stream.size()), wholeWidth);
    // Three pictures come from the fixture and four from the appended units: intra, predicted,
    // intra, intra.
    ASSERT_EQ(whole.size(), 7u);
    EXPECT_EQ(whole[3].Code, 100);
    EXPECT_TRUE(whole[3].Data.startsWith(large));
    EXPECT_EQ(whole[4].Code, 102);
    EXPECT_EQ(whole[6].Code, 100);
    EXPECT_TRUE(whole[6].Data.startsWith(small));
    EXPECT_EQ(wholeWidth, 64);
    // Pieces of 1 to 3 bytes cut every four-byte start code; the larger ones shift the cuts along
    // the units.
    for (int chunk : {1, 2, 3, 4, 5, 6, 11, 64}) {
        int width = 0;
        const std::vector<TFrame> cut = feed(chunk, width);
        ASSERT_EQ(cut.size(), whole.size()) << chunk;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(cut[i].Data, whole[i].Data) << chunk << " " << i;
            EXPECT_EQ(cut[i].Code, whole[i].Code) << chunk << " " << i;
        }
        EXPECT_EQ(width, wholeWidth) << chunk;
    }
}

#include "media/parsers/H265Parser.h"

#include "media/parsers/NalTestWriter.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct TOutput {
    QByteArray Data;
    double Timestamp;
    std::uint16_t Code;
};

QByteArray Fixture(const char* Name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/parsers/") + QLatin1String(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

std::vector<QByteArray> SplitUnits(const QByteArray& Stream) {
    std::vector<QByteArray> units;
    const auto* data = reinterpret_cast<const std::uint8_t*>(Stream.constData());
    int pos = FindH265StartCode(data, static_cast<int>(Stream.size()), 0);
    while (pos >= 0) {
        const int next = FindH265StartCode(data, static_cast<int>(Stream.size()), pos + 3);
        units.push_back(Stream.mid(pos, (next < 0 ? Stream.size() : next) - pos));
        pos = next;
    }
    return units;
}

int UnitType(const QByteArray& Unit) {
    return (static_cast<std::uint8_t>(Unit[3]) >> 1) & 0x3F;
}

void Attach(TH265Parser& Parser, std::vector<TOutput>& Frames) {
    Parser.OnFrame = [&Frames](TH265Parser*, const TVideoFrame& Frame) {
        Frames.push_back({QByteArray(reinterpret_cast<const char*>(Frame.Data), Frame.Len), Frame.Timestamp,
                          Frame.FrameType});
    };
}

TEST(H265Parser, ReadsSizesOfEncodedStreams) {
    struct Case {
        const char* File;
        int Width;
        int Height;
        int CodedHeight;
        TH265PixelFormat Format;
    };
    // The 1080-line picture is coded 1088 lines high and cropped by its conformance window; it is
    // coded 4:4:4 with the identity matrix, so its samples are GBR.
    for (const Case& c : {Case{"h265_1920x1080.265", 1920, 1080, 1088, TH265PixelFormat::AV_PIX_FMT_GBRP},
                          Case{"h265_4096x64.265", 4096, 64, 64, TH265PixelFormat::AV_PIX_FMT_YUV420P}}) {
        const QByteArray stream = Fixture(c.File);
        TH265Parser parser;
        ASSERT_TRUE(
            parser.AddH265Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0, true));
        EXPECT_EQ(parser.GetWidth(), c.Width) << c.File;
        EXPECT_EQ(parser.GetHeight(), c.CodedHeight) << c.File;
        EXPECT_EQ(parser.SPS(0).OutputWidth, c.Width);
        EXPECT_EQ(parser.SPS(0).OutputHeight, c.Height);
        EXPECT_EQ(static_cast<int>(parser.SPS(0).PixelFormat), static_cast<int>(c.Format)) << c.File;
    }
}

TEST(H265Parser, EmitsKeyFramesWithTheirParameterSetsInFront) {
    const QByteArray stream = Fixture("h265_1920x1080.265");
    const std::vector<QByteArray> units = SplitUnits(stream);
    ASSERT_GE(units.size(), 5u);
    ASSERT_EQ(UnitType(units[0]), 32);
    const QByteArray sets = units[0] + units[1] + units[2];
    TH265Parser parser;
    std::vector<TOutput> frames;
    Attach(parser, frames);
    double time = 100;
    // The stream twice over, its parameter sets only once: IDR, P, B, then the IDR again, whose
    // parameter sets the builder puts back. The last picture waits for a start code behind it.
    std::vector<QByteArray> feed = units;
    feed.insert(feed.end(), units.begin() + 3, units.end());
    for (const QByteArray& unit : feed)
        parser.AddH265Data(unit.constData(), static_cast<std::uint32_t>(unit.size()), time++, true);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Code, 400);
    EXPECT_TRUE(frames[0].Data.startsWith(sets));
    // The frame begins with the SEI in front of the IDR slice.
    EXPECT_EQ(frames[0].Timestamp, 103.0);
    for (int i : {1, 2}) {
        EXPECT_TRUE(frames[static_cast<std::size_t>(i)].Code == 401 ||
                    frames[static_cast<std::size_t>(i)].Code == 402);
        EXPECT_FALSE(frames[static_cast<std::size_t>(i)].Data.startsWith(units[0]));
    }
    EXPECT_EQ(frames[3].Code, 400);
    EXPECT_TRUE(frames[3].Data.startsWith(sets));
    EXPECT_EQ(parser.GetWidth(), 1920);
}

TEST(H265Parser, WaitsForTheNextStartCodeAndRefusesUnknownReferences) {
    const std::vector<QByteArray> units = SplitUnits(Fixture("h265_1920x1080.265"));
    TH265Parser parser;
    parser.AddH265Data(units[0].constData(), static_cast<std::uint32_t>(units[0].size()), 1.0, true);
    parser.AddH265Data(units[1].constData(), static_cast<std::uint32_t>(units[1].size()), 1.0, true);
    EXPECT_EQ(parser.GetWidth(), 0);
    parser.AddH265Data(units[2].constData(), static_cast<std::uint32_t>(units[2].size()), 1.0, true);
    EXPECT_EQ(parser.GetWidth(), 1920);

    // An SPS naming a video parameter set slot that holds another id is dropped.
    QByteArray foreignVps = units[1];
    foreignVps[5] = static_cast<char>((static_cast<std::uint8_t>(foreignVps[5]) & 0x0F) | 0x10);
    TH265Parser other;
    const QByteArray stream = units[0] + foreignVps + units[2] + units[3];
    other.AddH265Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0, true);
    EXPECT_EQ(other.GetWidth(), 0);

    // A slice naming a picture parameter set never seen ends the pass without a frame.
    std::vector<TOutput> frames;
    Attach(parser, frames);
    TNalTestWriter slice;
    slice.U(1, 1);
    slice.U(0, 1);
    slice.UE(7);
    slice.UE(2);
    const QByteArray bad = slice.Nal(QByteArray("\x26\x01", 2));
    const QByteArray rest = units[3] + bad + units[4] + units[4];
    parser.AddH265Data(rest.constData(), static_cast<std::uint32_t>(rest.size()), 2.0, true);
    EXPECT_TRUE(frames.empty());
}

TEST(H265Parser, EndsThePassAtAUnitCutShortWithoutRaising) {
    const std::vector<QByteArray> units = SplitUnits(Fixture("h265_1920x1080.265"));
    const QByteArray sets = units[0] + units[1] + units[2];
    const QByteArray rest = units[3] + units[4] + units[0];
    const auto frames = [](const QByteArray& First, const QByteArray& Second, bool& FirstAnswer) {
        TH265Parser parser;
        std::vector<TOutput> out;
        Attach(parser, out);
        FirstAnswer =
            parser.AddH265Data(First.constData(), static_cast<std::uint32_t>(First.size()), 1.0, true);
        EXPECT_TRUE(
            parser.AddH265Data(Second.constData(), static_cast<std::uint32_t>(Second.size()), 2.0, true));
        return out;
    };
    bool answer = false;
    const std::vector<TOutput> expected = frames(sets + rest, units[0], answer);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(expected.empty());
    // Each payload ends inside an Exp-Golomb code: the picture parameter set's id, and the id of
    // the picture parameter set a key slice names.
    const QByteArray cutShort[] = {QByteArray("\x00\x00\x01\x44\x01\x00\x00", 7),
                                   QByteArray("\x00\x00\x01\x26\x01\x80\x00", 7)};
    for (const QByteArray& unit : cutShort) {
        // The pass ends at the unit; the units behind it wait for the next call.
        std::vector<TOutput> got;
        EXPECT_NO_THROW(got = frames(sets + unit + rest, units[0], answer));
        EXPECT_FALSE(answer);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Data, expected[i].Data) << i;
            EXPECT_EQ(got[i].Code, expected[i].Code) << i;
        }
    }
}

TEST(H265Parser, EmptiesTheBufferAboveItsLimit) {
    TH265Parser parser;
    const QByteArray filler(H265MaxPendingBytes, '\x11');
    EXPECT_TRUE(
        parser.AddH265Data(filler.constData(), static_cast<std::uint32_t>(filler.size()), 1.0, false));
    EXPECT_FALSE(parser.AddH265Data(filler.constData(), 1, 1.0, false));
    EXPECT_TRUE(
        parser.AddH265Data(filler.constData(), static_cast<std::uint32_t>(filler.size()), 1.0, false));
}

TEST(H265Parser, GivesTheSameFramesHoweverTheStreamIsCut) {
    // The stream twice over, so that its parameter sets come again in front of the second key
    // frame; the trailing VPS closes the last picture once the start code after it arrives.
    const QByteArray one = Fixture("h265_1920x1080.265");
    const QByteArray stream = one + one + SplitUnits(one)[0] + SplitUnits(one)[1];
    const auto feed = [&stream](int Chunk) {
        TH265Parser parser;
        std::vector<TOutput> frames;
        Attach(parser, frames);
        const int size = static_cast<int>(stream.size());
        for (int p = 0; p < size; p += Chunk)
            EXPECT_TRUE(parser.AddH265Data(stream.constData() + p,
                                           static_cast<std::uint32_t>(std::min(Chunk, size - p)), 1.0, true));
        EXPECT_EQ(parser.GetWidth(), 1920);
        return frames;
    };
    const std::vector<TOutput> whole = feed(static_cast<int>(stream.size()));
    ASSERT_EQ(whole.size(), 6u);
    EXPECT_EQ(whole[3].Code, 400);
    for (int chunk : {1, 2, 3, 4, 5, 6, 13, 1000}) {
        const std::vector<TOutput> cut = feed(chunk);
        ASSERT_EQ(cut.size(), whole.size()) << chunk;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(cut[i].Data, whole[i].Data) << chunk << " " << i;
            EXPECT_EQ(cut[i].Code, whole[i].Code) << chunk << " " << i;
        }
    }
}

TEST(H265Parser, FollowsTheSequenceParameterSetWhenItChangesAndComesBack) {
    const std::vector<QByteArray> wide = SplitUnits(Fixture("h265_1920x1080.265"));
    const std::vector<QByteArray> narrow = SplitUnits(Fixture("h265_4096x64.265"));
    TH265Parser parser;
    // Each group of sets is followed by a unit that closes its last set; both streams use SPS 0.
    const auto sets = [&parser](const std::vector<QByteArray>& Units) {
        const QByteArray bytes = Units[0] + Units[1] + Units[2] + Units[3];
        parser.AddH265Data(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), 1.0, true);
        return parser.GetWidth();
    };
    EXPECT_EQ(sets(wide), 1920);
    EXPECT_EQ(sets(wide), 1920);
    EXPECT_EQ(sets(narrow), 4096);
    EXPECT_EQ(parser.SPS(0).OutputHeight, 64);
    EXPECT_EQ(sets(wide), 1920);
    EXPECT_EQ(parser.SPS(0).OutputHeight, 1080);
}

} // namespace

#include "media/parsers/H264Parser.h"

#include "media/parsers/BitstreamReader.h"
#include "media/parsers/NalTestWriter.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct TOutput {
    QByteArray Data;
    double Timestamp;
    std::uint16_t Code;
};

struct TCollector {
    std::vector<TOutput> Frames;
    void Attach(TH264StreamParser& Parser) {
        Parser.OnFrame = [this](TH264StreamParser*, const TVideoFrame& Frame) {
            Frames.push_back({QByteArray(reinterpret_cast<const char*>(Frame.Data), Frame.Len),
                              Frame.Timestamp, Frame.FrameType});
        };
    }
};

QByteArray Fixture(const char* Name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/parsers/") + QLatin1String(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

struct TSpsShape {
    int WidthMbs = 22;
    int HeightUnits = 18;
    bool FrameMbsOnly = true;
    int CropBottom = 0;
    int PocType = 0;
    int AspectIdc = -1;
    std::uint32_t TimeScale = 50;
    // A High profile set with all eight scaling lists, each written whole: its first delta this
    // value, the others 0.
    bool ScalingLists = false;
    int ScalingDelta = 0;
    // A VUI that ends with a bitstream restriction of this many reordered pictures (none when
    // below 0), after NAL HRD parameters when Hrd.
    int Reorder = -1;
    bool Hrd = false;
};

QByteArray MakeSps(const TSpsShape& Shape) {
    TNalTestWriter w;
    w.U(Shape.ScalingLists ? 100 : 66, 8);
    w.U(0, 8);
    w.U(30, 8);
    w.UE(0);
    if (Shape.ScalingLists) {
        w.UE(1); // chroma_format_idc
        w.UE(0);
        w.UE(0);
        w.U(0, 1);
        w.U(1, 1); // seq_scaling_matrix_present_flag
        for (int list = 0; list < 8; ++list) {
            w.U(1, 1);
            for (int j = 0; j < (list < 6 ? 16 : 64); ++j)
                w.SE(j == 0 ? Shape.ScalingDelta : 0);
        }
    }
    w.UE(0); // log2_max_frame_num_minus4
    w.UE(static_cast<std::uint32_t>(Shape.PocType));
    if (Shape.PocType == 0)
        w.UE(0);
    w.UE(1);
    w.U(0, 1);
    w.UE(static_cast<std::uint32_t>(Shape.WidthMbs - 1));
    w.UE(static_cast<std::uint32_t>(Shape.HeightUnits - 1));
    w.U(Shape.FrameMbsOnly, 1);
    if (!Shape.FrameMbsOnly)
        w.U(0, 1);
    w.U(1, 1);
    w.U(Shape.CropBottom != 0, 1);
    if (Shape.CropBottom != 0) {
        w.UE(0);
        w.UE(0);
        w.UE(0);
        w.UE(static_cast<std::uint32_t>(Shape.CropBottom));
    }
    w.U(1, 1); // vui_parameters_present_flag
    w.U(Shape.AspectIdc >= 0, 1);
    if (Shape.AspectIdc >= 0)
        w.U(static_cast<std::uint32_t>(Shape.AspectIdc), 8);
    w.U(0, 3);
    w.U(1, 1);
    w.U(1, 32);
    w.U(Shape.TimeScale, 32);
    if (Shape.Reorder < 0) {
        w.U(0, 6);
        return w.Nal(0x67);
    }
    w.U(0, 1); // fixed_frame_rate_flag
    w.U(Shape.Hrd, 1);
    if (Shape.Hrd) {
        w.UE(1); // two CPB specifications
        w.U(0x34, 8);
        for (int i = 0; i < 2; ++i) {
            w.UE(5000);
            w.UE(7000);
            w.U(1, 1);
        }
        w.U(0x5A5A5, 20);
    }
    w.U(0, 1); // vcl_hrd_parameters_present_flag
    if (Shape.Hrd)
        w.U(1, 1);
    w.U(0, 1);
    w.U(1, 1); // bitstream_restriction_flag
    w.U(1, 1);
    w.UE(2);
    w.UE(1);
    w.UE(16);
    w.UE(16);
    w.UE(static_cast<std::uint32_t>(Shape.Reorder));
    w.UE(4);
    return w.Nal(0x67);
}

QByteArray MakePps() {
    TNalTestWriter w;
    w.UE(0);
    w.UE(0);
    w.U(0, 2);
    w.UE(0);
    return w.Nal(0x68);
}

struct TSliceShape {
    bool Idr = false;
    int RefIdc = 3;
    int SliceType = 5;
    int FrameNum = 0;
    int Field = 0; // 0 frame, 1 top field, 2 bottom field
    bool FrameMbsOnly = true;
    int PocLsb = 0;
};

QByteArray MakeSlice(const TSliceShape& Shape) {
    TNalTestWriter w;
    w.UE(0);
    w.UE(static_cast<std::uint32_t>(Shape.SliceType));
    w.UE(0);
    w.U(static_cast<std::uint32_t>(Shape.FrameNum), 4);
    if (!Shape.FrameMbsOnly) {
        w.U(Shape.Field != 0, 1);
        if (Shape.Field != 0)
            w.U(Shape.Field == 2, 1);
    }
    if (Shape.Idr)
        w.UE(0);
    w.U(static_cast<std::uint32_t>(Shape.PocLsb), 4);
    // Slice data: enough bytes for the splitter to look at the header.
    for (int i = 0; i < 40; ++i)
        w.U(0xA5, 8);
    const auto header = static_cast<std::uint8_t>((Shape.RefIdc << 5) | (Shape.Idr ? 5 : 1));
    return w.Nal(header);
}

std::vector<TOutput> FeedInChunks(const QByteArray& Stream, int Chunk) {
    TH264StreamParser parser;
    TCollector out;
    out.Attach(parser);
    for (int i = 0; i < Stream.size(); i += Chunk) {
        const QByteArray part = Stream.mid(i, Chunk);
        parser.AddH264Data(part.constData(), static_cast<std::uint32_t>(part.size()), 1000.0 + i);
    }
    return out.Frames;
}

bool StartsWithSps(const QByteArray& Frame) {
    return Frame.startsWith(QByteArray("\x00\x00\x00\x01\x67", 5)) ||
           Frame.startsWith(QByteArray("\x00\x00\x01\x67", 4));
}

TEST(H264Parser, ReadsPictureSizesOfEncodedStreams) {
    struct Case {
        const char* File;
        int Width;
        int Height;
    };
    for (const Case& c : {Case{"h264_352x288.264", 352, 288}, Case{"h264_4096x64.264", 4096, 64},
                          Case{"h264_1920x1080i.264", 1920, 1080}}) {
        // Twice, so that the next picture closes the last one of the first copy.
        const QByteArray stream = Fixture(c.File).repeated(2);
        TH264StreamParser parser;
        parser.AddH264Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0);
        EXPECT_EQ(parser.GetWidth(), c.Width) << c.File;
        EXPECT_EQ(parser.GetHeight(), c.Height) << c.File;
        EXPECT_TRUE(parser.SpsBytes().startsWith(QByteArray("\x00\x00\x00\x01\x67", 5)) ||
                    parser.SpsBytes().startsWith(QByteArray("\x00\x00\x01\x67", 4)));
        EXPECT_FALSE(parser.PpsBytes().isEmpty());
    }
}

TEST(H264Parser, PutsParameterSetsInFrontOfEveryIdrWhateverTheChunking) {
    const QByteArray stream = Fixture("h264_352x288.264");
    const std::vector<TOutput> whole = FeedInChunks(stream, static_cast<int>(stream.size()));
    // Every picture of the 8 but the last, which ends only when a next one begins: the B
    // pictures, which no other picture refers to, too.
    ASSERT_EQ(whole.size(), 7u);
    int keyFrames = 0;
    int bFrames = 0;
    for (const TOutput& frame : whole) {
        EXPECT_TRUE(frame.Code >= 300 && frame.Code <= 302) << frame.Code;
        bFrames += frame.Code == 302 ? 1 : 0;
        if (frame.Code == 300) {
            ++keyFrames;
            EXPECT_TRUE(StartsWithSps(frame.Data));
        }
    }
    // The stream holds its parameter sets only once, but has two IDR pictures in the output.
    EXPECT_EQ(keyFrames, 2);
    EXPECT_EQ(bFrames, 2);
    for (int chunk : {1, 7, 500}) {
        const std::vector<TOutput> pieces = FeedInChunks(stream, chunk);
        ASSERT_EQ(pieces.size(), whole.size()) << chunk;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].Data, whole[i].Data) << chunk << " " << i;
            EXPECT_EQ(pieces[i].Code, whole[i].Code);
        }
    }
}

TEST(H264Parser, AUnitBeforeTheParameterSetsArrivingInSmallPiecesIsCutWhereTheNextBegins) {
    // A long reference slice (type 1) before the stream's parameter sets, then the stream: the
    // long unit is searched for its end as each piece arrives, and must end exactly where the
    // next unit begins, whatever the pieces.
    const QByteArray stream = QByteArray("\x00\x00\x01\x61", 4) + QByteArray(6000, '\xA5') +
                              QByteArray("\x00\x00", 2) + Fixture("h264_352x288.264");
    const std::vector<TOutput> whole = FeedInChunks(stream, static_cast<int>(stream.size()));
    ASSERT_GE(whole.size(), 3u);
    for (int chunk : {1, 3, 4, 5, 333}) {
        const std::vector<TOutput> pieces = FeedInChunks(stream, chunk);
        ASSERT_EQ(pieces.size(), whole.size()) << chunk;
        for (std::size_t i = 1; i < whole.size(); ++i)
            EXPECT_EQ(pieces[i].Data, whole[i].Data) << chunk << " " << i;
    }
}

TEST(H264Parser, CutsPicturesWhenTheNextOneBegins) {
    TH264StreamParser parser;
    TCollector out;
    out.Attach(parser);
    const QByteArray sps = MakeSps({});
    const QByteArray pps = MakePps();
    const QByteArray idr = MakeSlice({.Idr = true, .SliceType = 7});
    const QByteArray p1 = MakeSlice({.SliceType = 5, .FrameNum = 1, .PocLsb = 2});
    const QByteArray p2 = MakeSlice({.SliceType = 5, .FrameNum = 2, .PocLsb = 4});
    const QByteArray p3 = MakeSlice({.SliceType = 5, .FrameNum = 3, .PocLsb = 6});
    double time = 10;
    for (const QByteArray& unit : {sps, pps, idr, p1, p2})
        parser.AddH264Data(unit.constData(), static_cast<std::uint32_t>(unit.size()), time++);
    ASSERT_EQ(out.Frames.size(), 2u);
    EXPECT_EQ(out.Frames[0].Data, sps + pps + idr);
    EXPECT_EQ(out.Frames[0].Code, 300);
    EXPECT_EQ(out.Frames[1].Data, p1);
    EXPECT_EQ(out.Frames[1].Code, 301);
    EXPECT_EQ(out.Frames[1].Timestamp, 13.0);
    parser.AddH264Data(p3.constData(), static_cast<std::uint32_t>(p3.size()), time++);
    ASSERT_EQ(out.Frames.size(), 3u);
    EXPECT_EQ(out.Frames[2].Data, p2);
    EXPECT_EQ(parser.ParameterSetBytes(), sps + pps);
}

TEST(H264Parser, CompletesIdrPairsFieldsAndDropsNonReferencePictures) {
    TH264StreamParser parser;
    parser.SetReferenceOnlyFilter(true);
    TCollector out;
    out.Attach(parser);
    const QByteArray sps = MakeSps({.HeightUnits = 34, .FrameMbsOnly = false, .CropBottom = 2});
    const QByteArray pps = MakePps();
    const QByteArray headers = sps + pps;
    parser.AddH264Frame(headers.constData(), static_cast<std::uint32_t>(headers.size()), 5.0, 0);
    EXPECT_TRUE(out.Frames.empty());
    // 34 map units of field-coded macroblock pairs, cropped by 2 units of 4 lines.
    EXPECT_EQ(parser.GetHeight(), 1080);

    const QByteArray top = MakeSlice({.Idr = true, .SliceType = 7, .Field = 1, .FrameMbsOnly = false});
    const QByteArray bottom = MakeSlice({.SliceType = 5, .Field = 2, .FrameMbsOnly = false});
    parser.AddH264Frame(top.constData(), static_cast<std::uint32_t>(top.size()), 6.0, 0);
    EXPECT_TRUE(out.Frames.empty());
    parser.AddH264Frame(bottom.constData(), static_cast<std::uint32_t>(bottom.size()), 7.0, 1);
    ASSERT_EQ(out.Frames.size(), 1u);
    EXPECT_EQ(out.Frames[0].Data, headers + top + bottom);
    EXPECT_EQ(out.Frames[0].Timestamp, 7.0);
    EXPECT_EQ(out.Frames[0].Code, 300);

    const QByteArray nonReference =
        MakeSlice({.RefIdc = 0, .SliceType = 5, .FrameNum = 1, .FrameMbsOnly = false});
    parser.AddH264Frame(nonReference.constData(), static_cast<std::uint32_t>(nonReference.size()), 8.0, 1);
    EXPECT_EQ(out.Frames.size(), 1u);

    const QByteArray frame = MakeSlice({.SliceType = 5, .FrameNum = 1, .FrameMbsOnly = false});
    parser.AddH264Frame(frame.constData(), static_cast<std::uint32_t>(frame.size()), 0.0, 1);
    ASSERT_EQ(out.Frames.size(), 2u);
    EXPECT_GT(out.Frames[1].Timestamp, 40000.0);
    EXPECT_EQ(out.Frames[1].Code, 301);

    // A slice cut short before its field parity stops the call, which says so; the stream goes on.
    const QByteArray truncated = MakeSlice({.SliceType = 5, .FrameMbsOnly = false}).left(5);
    EXPECT_FALSE(parser.AddH264Frame(truncated.constData(), 5, 9.0, 1));
    EXPECT_EQ(out.Frames.size(), 2u);
    EXPECT_TRUE(parser.AddH264Frame(frame.constData(), static_cast<std::uint32_t>(frame.size()), 10.0, 1));
    EXPECT_EQ(out.Frames.size(), 3u);
}

// Before any sequence parameter set a slice header cannot be read as far as a field's parity (the
// size of frame_num is not known): each picture goes out alone as it comes, none is held back as
// half of a pair, and the first key picture with its parameter sets goes out on its own, with
// nothing of the pictures before it in front.
TEST(H264Parser, PicturesBeforeAnySpsGoOutAloneAndAreNeverHeldAsFields) {
    TH264StreamParser parser;
    TCollector out;
    out.Attach(parser);
    // Read with a frame_num of no bits, the bit after the picture parameter set's id would say
    // "field" here (the first bit of frame_num is set).
    const QByteArray before[] = {MakeSlice({.Idr = true, .SliceType = 7, .FrameNum = 8}),
                                 MakeSlice({.SliceType = 5, .FrameNum = 9}),
                                 MakeSlice({.SliceType = 5, .FrameNum = 10})};
    for (std::size_t i = 0; i < std::size(before); ++i) {
        EXPECT_TRUE(parser.AddH264Frame(before[i].constData(), std::uint32_t(before[i].size()),
                                        1.0 + double(i), i == 0 ? 0 : 1));
        ASSERT_EQ(out.Frames.size(), i + 1);
        EXPECT_EQ(out.Frames[i].Data, before[i]);
        EXPECT_EQ(out.Frames[i].Code, i == 0 ? 300 : 301);
    }
    const QByteArray key = MakeSps({}) + MakePps() + MakeSlice({.Idr = true, .SliceType = 7});
    EXPECT_TRUE(parser.AddH264Frame(key.constData(), std::uint32_t(key.size()), 5.0, 0));
    ASSERT_EQ(out.Frames.size(), 4u);
    EXPECT_EQ(out.Frames[3].Data, key);
    EXPECT_EQ(out.Frames[3].Code, 300);
}

// Damaged units are rejected by status, never by an exception: a value the syntax forbids is
// -882, a unit that ends too soon -996 (whatever value it was cut in), as the callers tell them
// apart; neither replaces the stored set.
TEST(H264Parser, RejectsDamagedParameterSetsByStatus) {
    const QByteArray good = MakeSps({.WidthMbs = 120, .HeightUnits = 68, .CropBottom = 4});
    const auto parse = [](const QByteArray& Unit, TH264ParsingCoreSps& Sps) {
        int id = -1;
        return ParseH264Sps(reinterpret_cast<const std::uint8_t*>(Unit.constData()),
                            static_cast<int>(Unit.size()), Sps, id);
    };
    TH264ParsingCoreSps sps;
    ASSERT_EQ(parse(good, sps), H264StatusOk);
    struct Case {
        QByteArray unit;
        std::int16_t status;
    };
    std::vector<Case> cases = {
        {MakeSps({.PocType = 3}), H264StatusInvalidStream},
        {MakeSps({.AspectIdc = 17}), H264StatusInvalidStream},
        {MakeSps({.TimeScale = 0}), H264StatusInvalidStream},
        {MakeSps({.HeightUnits = 2, .CropBottom = 16}), H264StatusInvalidStream},
        {MakeSps({.WidthMbs = 2049}), H264StatusInvalidStream},
        {MakeSps({.ScalingLists = true, .ScalingDelta = 200}), H264StatusInvalidStream},
        // Nothing but zeros after the start code.
        {QByteArray("\x00\x00\x00\x01", 4) + QByteArray(40, '\0'), H264StatusNotEnoughData},
        // A High profile set whose first scaling list is nothing but zeros.
        {QByteArray("\x00\x00\x00\x01\x67\x64\x00\x1E\xAD\x80", 10) + QByteArray(600, '\0'),
         H264StatusNotEnoughData},
    };
    // Every cut inside the fields that are read: the last bytes hold only trailing bits.
    const QByteArray scaled =
        MakeSps({.WidthMbs = 120, .HeightUnits = 68, .CropBottom = 4, .ScalingLists = true});
    for (const QByteArray& whole : {good, scaled})
        for (int length = 5; length <= whole.size() - 3; ++length)
            cases.push_back({whole.left(length), H264StatusNotEnoughData});
    TH264ParsingCoreSps fromScaled;
    ASSERT_EQ(parse(scaled, fromScaled), H264StatusOk);
    EXPECT_EQ(fromScaled.GetWidth(), 1920);
    EXPECT_EQ(fromScaled.GetHeight(), 1080);
    for (const Case& c : cases) {
        TH264ParsingCoreSps kept = sps;
        EXPECT_EQ(parse(c.unit, kept), c.status) << c.unit.toHex().toStdString();
        EXPECT_EQ(kept.GetWidth(), 1920);
        EXPECT_EQ(kept.GetHeight(), 1080);
    }

    // Through the stream: a damaged SPS or PPS is skipped and pictures go on with the stored sets.
    TH264StreamParser parser;
    TCollector out;
    out.Attach(parser);
    const QByteArray idr = MakeSlice({.Idr = true, .SliceType = 7});
    const QByteArray stream = MakeSps({}) + MakePps() + idr + good.left(12) +
                              QByteArray("\x00\x00\x00\x01\x68\xFF", 6) + idr + MakeSps({});
    EXPECT_TRUE(parser.AddH264Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0));
    ASSERT_EQ(out.Frames.size(), 2u);
    EXPECT_TRUE(out.Frames[1].Data.endsWith(idr));
    EXPECT_EQ(parser.GetWidth(), 352);
}

// How far pictures may be shown out of decoding order: the bitstream restriction at the end of the
// VUI, also behind HRD parameters, counts only when it is read whole; a set cut short inside it
// is still taken, without it.
TEST(H264Parser, ReadsTheReorderingFactsOfTheSps) {
    const auto parse = [](const QByteArray& Unit, TH264ParsingCoreSps& Sps) {
        int id = -1;
        return ParseH264Sps(reinterpret_cast<const std::uint8_t*>(Unit.constData()),
                            static_cast<int>(Unit.size()), Sps, id);
    };
    struct Case {
        const char* name;
        QByteArray unit;
        bool restricted;
        int reorder;
    };
    const QByteArray hrd = MakeSps({.Reorder = 3, .Hrd = true});
    const Case cases[] = {
        {"no restriction", MakeSps({}), false, 0},
        {"restriction", MakeSps({.Reorder = 1}), true, 1},
        {"restriction after HRD parameters", hrd, true, 3},
        {"cut inside the restriction", hrd.left(hrd.size() - 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TH264ParsingCoreSps sps;
        ASSERT_EQ(parse(c.unit, sps), H264StatusOk);
        EXPECT_EQ(sps.MaxNumRefFrames, 1);
        EXPECT_EQ(sps.BitstreamRestrictionFlag, c.restricted);
        EXPECT_EQ(sps.MaxNumReorderFrames, c.reorder);
        EXPECT_EQ(sps.GetWidth(), 352);
    }
}

TEST(H264Parser, KeepsTheStoredSpsWhenANewOneIsInvalid) {
    TH264StreamParser parser;
    const QByteArray good = MakeSps({.WidthMbs = 120, .HeightUnits = 68, .CropBottom = 4});
    parser.AddH264Frame(good.constData(), static_cast<std::uint32_t>(good.size()), 1.0, 0);
    ASSERT_EQ(parser.GetWidth(), 1920);
    ASSERT_EQ(parser.GetHeight(), 1080);
    for (const TSpsShape& bad : {TSpsShape{.PocType = 3}, TSpsShape{.AspectIdc = 17},
                                 TSpsShape{.TimeScale = 0}, TSpsShape{.HeightUnits = 2, .CropBottom = 16}}) {
        const QByteArray sps = MakeSps(bad);
        parser.AddH264Frame(sps.constData(), static_cast<std::uint32_t>(sps.size()), 1.0, 0);
        EXPECT_EQ(parser.GetWidth(), 1920);
        EXPECT_EQ(parser.GetHeight(), 1080);
    }
    TH264ParsingCoreSps sps;
    int id = -1;
    const QByteArray square = MakeSps({.AspectIdc = 14});
    ASSERT_EQ(ParseH264Sps(reinterpret_cast<const std::uint8_t*>(square.constData()),
                           static_cast<int>(square.size()), sps, id),
              H264StatusOk);
    EXPECT_EQ(sps.SarWidth, 4);
    EXPECT_EQ(sps.SarHeight, 3);
    EXPECT_EQ(sps.TimeScale, 50u);
}

// Within one access unit the last SPS that reads whole is the one in force, at its pictures (as
// the frame event sees it) and after the call, however many SPS units come before it and however
// many broken ones after it.
TEST(H264Parser, TheLastSpsOfAnAccessUnitThatReadsWholeIsInForce) {
    const QByteArray full = MakeSps({.WidthMbs = 120, .HeightUnits = 68, .CropBottom = 4});
    const QByteArray cif = MakeSps({});
    const auto broken = [](int Index) { return MakeSps({.WidthMbs = 10 + Index, .PocType = 3}); };
    const auto sized = [](int Index) { return MakeSps({.WidthMbs = 10 + Index}); };
    QByteArray manyBroken = full, manyGood, manyGoodThenBroken;
    for (int i = 0; i < 20; ++i) {
        manyBroken += broken(i);
        manyGood += sized(i);
        manyGoodThenBroken += sized(i);
    }
    for (int i = 0; i < 20; ++i)
        manyGoodThenBroken += broken(i);
    const struct {
        const char* Name;
        QByteArray Sets;
        int Width;
    } cases[] = {
        {"two good", full + cif, 352},
        {"good then broken", full + broken(0), 1920},
        {"good then twenty broken", manyBroken, 1920},
        {"twenty good", manyGood, 16 * 29},
        {"twenty good then twenty broken", manyGoodThenBroken, 16 * 29},
    };
    const QByteArray idr = MakeSlice({.Idr = true, .SliceType = 7});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TH264StreamParser parser;
        std::vector<int> seen;
        parser.OnFrame = [&](TH264StreamParser* Sender, const TVideoFrame&) {
            seen.push_back(Sender->GetWidth());
        };
        const QByteArray unit = c.Sets + MakePps() + idr;
        ASSERT_TRUE(parser.AddH264Frame(unit.constData(), static_cast<std::uint32_t>(unit.size()), 1.0, 0));
        EXPECT_EQ(seen, std::vector<int>{c.Width});
        EXPECT_EQ(parser.GetWidth(), c.Width);
        // Parameter sets alone, without a picture, are in force once the call returns.
        const QByteArray sets = c.Sets + cif + broken(0);
        ASSERT_TRUE(parser.AddH264Frame(sets.constData(), static_cast<std::uint32_t>(sets.size()), 2.0, 0));
        EXPECT_EQ(parser.GetWidth(), 352);
    }
}

// Start codes are found wherever they lie, at the ends of the data too, and only where the header
// byte (or, for the cursor, the byte after the code) lies inside the data.
TEST(H264Parser, FindsEveryStartCodeAsAByteByByteSearchDoes) {
    const auto reference = [](const std::vector<std::uint8_t>& d, int from, bool header) {
        const int len = static_cast<int>(d.size());
        for (int i = std::max(from, 0); i + 3 < len; ++i)
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 &&
                (!header || (i + 4 < len && (d[i + 3] & 0x1F) < 20)))
                return i;
        return -1;
    };
    std::uint32_t state = 99;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(round % 23));
        for (std::uint8_t& byte : data) {
            state = state * 1103515245u + 12345u;
            const std::uint8_t choices[] = {0, 0, 0, 1, 1, 3, 0x65, 0x74};
            byte = choices[(state >> 16) % 8];
        }
        const int len = static_cast<int>(data.size());
        for (int from = 0; from <= len; ++from) {
            SCOPED_TRACE(testing::Message() << round << " from " << from);
            EXPECT_EQ(FindH264StartCode(data.data(), len, from), reference(data, from, true));
        }
        TH264MediaData cursor;
        cursor.SetBufferPointer(data.data(), static_cast<std::uint32_t>(len));
        cursor.SetDataSize(static_cast<std::uint32_t>(len));
        const int at = reference(data, 0, false);
        const std::uint8_t type = NextH264Nal(cursor);
        if (at < 0) {
            EXPECT_EQ(type, 255) << round;
            continue;
        }
        EXPECT_EQ(type, data[static_cast<std::size_t>(at) + 3] & 0x1F) << round;
        const int expected = at > 0 && data[static_cast<std::size_t>(at) - 1] == 0 ? at - 1 : at;
        EXPECT_EQ(cursor.DataPointer() - data.data(), expected) << round;
    }
}

TEST(H264Parser, FramingIgnoresReservedTypesAndBoundsItsBuffers) {
    const std::uint8_t data[] = {0, 0, 1, 0x74, 9, 9, 0, 0, 1, 0x65, 1, 2, 3};
    EXPECT_EQ(FindH264StartCode(data, sizeof data, 0), 6);
    EXPECT_EQ(FindH264StartCode(data, sizeof data, 7), -1);
    EXPECT_EQ(GetH264NalType(0x74), 255);
    EXPECT_EQ(GetH264NalType(0x65), 5);
    EXPECT_FALSE(IsH264ReferenceNal(0x01));
    EXPECT_FALSE(IsH264ReferenceNal(0xE5));

    TH264MediaData cursor;
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(cursor.SetDataSize(1), H264StatusNoBuffer);
    cursor.SetBufferPointer(bytes, 8);
    EXPECT_EQ(cursor.SetDataSize(9), H264StatusOutOfRange);
    EXPECT_EQ(cursor.SetDataSize(8), H264StatusOk);
    EXPECT_EQ(cursor.MoveDataPointer(-1), H264StatusOutOfRange);
    EXPECT_EQ(cursor.MoveDataPointer(3), H264StatusOk);
    EXPECT_EQ(cursor.DataSize(), 5u);
    EXPECT_EQ(cursor.SetFrameType(5), H264StatusInvalidStream);

    // Filler without start codes never grows the receive buffer past its limit; a stream that
    // follows still parses.
    TH264StreamParser parser;
    const QByteArray filler(1 << 20, '\x55');
    for (int i = 0; i < 8; ++i)
        parser.AddH264Data(filler.constData(), static_cast<std::uint32_t>(filler.size()), 1.0);
    const QByteArray stream = Fixture("h264_352x288.264");
    parser.AddH264Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0);
    EXPECT_EQ(parser.GetWidth(), 352);
}

// A picture whose three colour planes are coded apart has slices for each plane, with
// colour_plane_id in front of frame_num: the three make one picture.
TEST(H264Parser, KeepsTheColourPlanesOfAPictureTogether) {
    TNalTestWriter sps;
    sps.U(244, 8); // High 4:4:4 Predictive
    sps.U(0, 8);
    sps.U(30, 8);
    sps.UE(0);
    sps.UE(3);   // chroma_format_idc: 4:4:4
    sps.U(1, 1); // separate_colour_plane_flag
    sps.UE(0);
    sps.UE(0);
    sps.U(0, 2);
    sps.UE(0); // log2_max_frame_num_minus4
    sps.UE(0); // pic_order_cnt_type
    sps.UE(0);
    sps.UE(1);
    sps.U(0, 1);
    sps.UE(21);
    sps.UE(17);
    sps.U(1, 1);
    sps.U(1, 1);
    sps.U(0, 1);
    sps.U(0, 1);
    const auto plane = [](bool Idr, int Plane, int FrameNum) {
        TNalTestWriter w;
        w.UE(0);
        w.UE(Idr ? 7 : 5);
        w.UE(0);
        w.U(static_cast<std::uint32_t>(Plane), 2);
        w.U(static_cast<std::uint32_t>(FrameNum), 4);
        if (Idr)
            w.UE(0);
        w.U(static_cast<std::uint32_t>(2 * FrameNum), 4);
        for (int i = 0; i < 40; ++i)
            w.U(0xA5, 8);
        return w.Nal(static_cast<std::uint8_t>(Idr ? 0x65 : 0x61));
    };
    QByteArray stream = sps.Nal(0x67) + MakePps();
    QByteArray idr;
    QByteArray p;
    for (int i = 0; i < 3; ++i) {
        idr += plane(true, i, 0);
        p += plane(false, i, 1);
    }
    stream += idr + p + plane(false, 0, 2);
    for (const int chunk : {static_cast<int>(stream.size()), 9}) {
        const std::vector<TOutput> frames = FeedInChunks(stream, chunk);
        ASSERT_EQ(frames.size(), 2u) << "chunks of " << chunk;
        EXPECT_TRUE(frames[0].Data.endsWith(idr));
        EXPECT_EQ(frames[0].Code, 300);
        EXPECT_EQ(frames[1].Data, p);
        EXPECT_EQ(frames[1].Code, 301);
    }
}

// Damaged streams as recordings hold them: units cut short, parameter sets that fail, units of
// reserved types, three- and four-byte start codes.
const std::vector<std::uint8_t> kDamagedA = {
    0x08, 0x6a, 0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x41, 0xfa, 0xff, 0x64,
    0xfe, 0xff, 0x00, 0x00, 0x01, 0x27, 0x01, 0x00, 0x00, 0xfd, 0xe1, 0xf9, 0x2c, 0xf9, 0xff, 0x00,
    0x30, 0x60, 0x00, 0x00, 0x01, 0x28, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x28, 0x08, 0x00,
    0x00, 0x01, 0x41, 0x41, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xff, 0x1d, 0x00, 0x00};
const std::vector<std::uint8_t> kDamagedB = {
    0xff, 0x28, 0x01, 0x00, 0x00, 0x01, 0x45, 0xff, 0xff, 0x00, 0x00, 0x01, 0x00, 0x01, 0x27, 0x00, 0x00,
    0x01, 0x27, 0x01, 0x00, 0x00, 0xfd, 0xe1, 0xf9, 0x2c, 0x00, 0x00, 0x01, 0x28, 0xff, 0xff, 0xff, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0xfa, 0xff, 0xff, 0x00, 0x00, 0x01, 0x27, 0x01,
    0x00, 0x00, 0xfd, 0xe1, 0xf9, 0x2c, 0x00, 0x00, 0x31, 0x28, 0xff, 0xff, 0xff, 0x01, 0x2b, 0x00, 0xf4};
// A non-reference unit right behind the parameter sets, then pictures.
const std::vector<std::uint8_t> kDamagedC = {
    0xff, 0x85, 0x00, 0x00, 0x01, 0x13, 0x00, 0x27, 0xf4, 0x00, 0x00, 0x01, 0x27, 0x00, 0x00, 0x01,
    0x27, 0x01, 0x00, 0x00, 0xfd, 0xe1, 0xf9, 0x2c, 0x00, 0x00, 0x01, 0x28, 0xff, 0xff, 0xff, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0xfa, 0xff, 0xff, 0x00, 0x00, 0x01, 0x45,
    0xff, 0xff, 0x00, 0x00, 0x01, 0x45, 0x00, 0xff, 0xfe, 0x1d, 0x60, 0x01, 0x00, 0x01, 0x43, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x27, 0x7a, 0xda, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2b, 0x00, 0x65, 0xf4};
// The picture parameter set's end and the pictures behind it arrive in a later piece than its
// start when the stream is cut in two.
const std::vector<std::uint8_t> kDamagedD = {
    0xff, 0x85, 0x00, 0x00, 0x01, 0x13, 0x00, 0x27, 0xf4, 0x00, 0x00, 0x01, 0x26, 0xf4, 0xff, 0x00,
    0x00, 0x01, 0x27, 0x01, 0x00, 0x00, 0xfd, 0xe1, 0x2c, 0x2c, 0xf9, 0xff, 0x00, 0x30, 0x60, 0x00,
    0x2e, 0x01, 0x27, 0xf4, 0x00, 0x00, 0x01, 0x28, 0xff, 0xff, 0xff, 0x00, 0x01, 0x08, 0x00, 0x00,
    0x01, 0x41, 0xfa, 0xff, 0xff, 0x00, 0x00, 0x01, 0x45, 0xff, 0xff, 0x00, 0x00, 0x01, 0x45, 0xf9,
    0xfe, 0xfe, 0x1d, 0xff, 0xff, 0xff, 0xff, 0x00, 0x30, 0x60, 0x01, 0x00, 0x00, 0x00, 0x43, 0x01,
    0x00, 0x00, 0x01, 0x27, 0x7a, 0xfa, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2b, 0x00, 0xf4};

std::vector<std::uint8_t> Bytes(const QByteArray& Data) {
    return std::vector<std::uint8_t>(Data.begin(), Data.end());
}

// The offsets where the pieces of a stream of Size bytes begin: one piece, two halves, pieces of
// Step bytes.
std::vector<std::vector<std::size_t>> Cuttings(std::size_t Size) {
    std::vector<std::vector<std::size_t>> cuttings{{0}, {0, Size / 2}};
    for (const std::size_t step : {1, 7}) {
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at < Size; at += step)
            starts.push_back(at);
        cuttings.push_back(starts);
    }
    return cuttings;
}

// Each piece's time is its offset + 1, so a frame's time tells the piece its first byte came in.
std::vector<TOutput> FeedPieces(const std::vector<std::uint8_t>& Stream,
                                const std::vector<std::size_t>& Starts) {
    TH264StreamParser parser;
    TCollector out;
    out.Attach(parser);
    for (std::size_t i = 0; i < Starts.size(); ++i) {
        const std::size_t end = i + 1 < Starts.size() ? Starts[i + 1] : Stream.size();
        EXPECT_TRUE(parser.AddH264Data(Stream.data() + Starts[i], static_cast<std::uint32_t>(end - Starts[i]),
                                       static_cast<double>(Starts[i] + 1)));
    }
    return out.Frames;
}

// The pictures a stream gives must not depend on how it was cut into pieces: the same bytes and
// types, and each picture the time of the piece its first byte came in.
TEST(H264Parser, GivesTheSameFramesHoweverTheStreamIsCut) {
    for (const auto& stream :
         {kDamagedA, kDamagedB, kDamagedC, kDamagedD, Bytes(Fixture("h264_352x288.264"))}) {
        // Byte by byte every byte has its own time: the frames' offsets.
        const std::vector<TOutput> reference = FeedPieces(stream, Cuttings(stream.size())[2]);
        for (const std::vector<std::size_t>& starts : Cuttings(stream.size())) {
            SCOPED_TRACE(testing::Message() << stream.size() << " bytes in " << starts.size() << " pieces");
            const std::vector<TOutput> frames = FeedPieces(stream, starts);
            ASSERT_EQ(frames.size(), reference.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].Data, reference[i].Data) << i;
                EXPECT_EQ(frames[i].Code, reference[i].Code) << i;
                const auto offset = static_cast<std::size_t>(reference[i].Timestamp - 1);
                const std::size_t piece = *std::prev(std::upper_bound(starts.begin(), starts.end(), offset));
                EXPECT_EQ(frames[i].Timestamp, static_cast<double>(piece + 1)) << i;
            }
        }
    }
}

// The splitter under the stream parser goes on where it stopped when more bytes arrive; what it
// cuts must be what it cuts from the stream in one piece.
TEST(H264Parser, SplitsAccessUnitsTheSameWayHoweverTheStreamIsCut) {
    for (const auto& stream : {kDamagedA, kDamagedB, kDamagedC, Bytes(Fixture("h264_352x288.264"))}) {
        std::vector<std::vector<QByteArray>> results;
        for (const std::vector<std::size_t>& starts : Cuttings(stream.size())) {
            TH264Parser parser;
            std::vector<QByteArray> units;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
                parser.AppendData(stream.data() + starts[i], static_cast<std::uint32_t>(end - starts[i]),
                                  1.0);
                TH264ParsedFrame frame;
                while (parser.GetFrame(frame))
                    units.push_back(
                        QByteArray(reinterpret_cast<const char*>(frame.Data), static_cast<int>(frame.Len)) +
                        QByteArray(1, static_cast<char>(frame.FrameType)));
                parser.DeleteParsedData();
            }
            results.push_back(units);
        }
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << stream.size() << " bytes, cutting " << i;
    }
}

} // namespace

/*
 * Feeds recorded and hand-written H.265 streams to TH265Parser and compares the frames and
 * parameter sets it gives with expected values. Recorded streams are read by Fixture, cut by
 * SplitUnits and fed whole, unit by unit or in small chunks, while Attach collects the frames.
 * Hand-written ones start as a TSpsSpec or TPpsSpec, become units in SpsUnit and PpsUnit, and
 * reach the parser through Take. The parser reads a unit once the start code of the next one has
 * arrived, so a test that needs a unit's effect must feed something behind it. One test also has
 * the ffmpeg command read the same stream and compares the two readings.
 */
#include "media/parsers/H265Parser.h"

#include "media/parsers/NalTestWriter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// An emitted frame kept past its callback. Data owns a copy of the bytes, so tests can compare
// frames after the parser has moved on.
struct TOutput {
    QByteArray Data;
    double Timestamp;
    std::uint16_t Code;
};

// The directory macro is joined to the text behind it by the compiler, so the build has to define
// it as a string literal.
QString FixturePath(const char* Name) {
    return QStringLiteral(KESTROVA_FIXTURES_DIR "/parsers/") + QLatin1String(Name);
}

// A file that cannot be opened is recorded as a failure but does not end the test, since a fatal
// assertion cannot be used in a function that returns a value. The caller then goes on with an
// empty array.
QByteArray Fixture(const char* Name) {
    QFile file(FixturePath(Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
    return file.readAll();
}

// Cuts a stream at its start codes. A unit keeps its own start code in front, so joining units
// again gives a stream the parser can take. Bytes before the first start code are dropped, and the
// last unit runs to the end of the stream.
std::vector<QByteArray> SplitUnits(const QByteArray& Stream) {
    std::vector<QByteArray> units;
    const auto* data = reinterpret_cast<const std::uint8_t*>(Stream.constData());
    int pos = FindH265StartCode(data, static_cast<int>(Stream.size()), 0);
    while (pos >= 0) {
        // The search goes on 3 bytes further, behind the start code just found; from pos itself it
        // would find the same one again and the loop would not end.
        const int next = FindH265StartCode(data, static_cast<int>(Stream.size()), pos + 3);
        units.push_back(Stream.mid(pos, (next < 0 ? Stream.size() : next) - pos));
        pos = next;
    }
    return units;
}

// Takes the type from the first header byte behind a three-byte start code: 0x40 gives 32 (VPS),
// 0x42 gives 33 (SPS), 0x44 gives 34 (PPS) and 0x26 gives 19 (an IDR slice). The unit must hold at
// least four bytes.
int UnitType(const QByteArray& Unit) {
    return (static_cast<std::uint8_t>(Unit[3]) >> 1) & 0x3F;
}

// The callback holds Frames by reference, so the vector has to stay alive for as long as the
// parser is fed. Frames are appended in the order they are emitted.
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
        // GetHeight answers the coded height, while OutputHeight in the SPS is the cropped one:
        // 1088 against 1080 for the first stream. The 64-line stream has no cropping, so both are
        // 64.
        EXPECT_EQ(parser.GetHeight(), c.CodedHeight) << c.File;
        EXPECT_EQ(parser.SPS(0).OutputWidth, c.Width);
        EXPECT_EQ(parser.SPS(0).OutputHeight, c.Height);
        EXPECT_EQ(static_cast<int>(parser.SPS(0).PixelFormat), static_cast<int>(c.Format)) << c.File;
    }
}

TEST(H265Parser, EmitsKeyFramesWithTheirParameterSetsInFront) {
    const QByteArray stream = Fixture("h265_1920x1080.265");
    const std::vector<QByteArray> units = SplitUnits(stream);
    // Guards the indexing below: the three parameter sets, the SEI and the IDR slice are units 0
    // to 4.
    ASSERT_GE(units.size(), 5u);
    ASSERT_EQ(UnitType(units[0]), 32);
    const QByteArray sets = units[0] + units[1] + units[2];
    TH265Parser parser;
    std::vector<TOutput> frames;
    Attach(parser, frames);
    // The time goes up by one per unit, so unit i of the feed carries 100 + i and a frame's
    // timestamp tells which unit it was taken from.
    double time = 100;
    // The stream twice over, its parameter sets only once: IDR, P, B, then the IDR again, whose
    // parameter sets the builder puts back. The last picture waits for a start code behind it.
    std::vector<QByteArray> feed = units;
    feed.insert(feed.end(), units.begin() + 3, units.end());
    for (const QByteArray& unit : feed)
        parser.AddH265Data(unit.constData(), static_cast<std::uint32_t>(unit.size()), time++, true);
    // Six pictures go in and four come out. The last unit has no start code behind it and is not
    // read, and the picture in front of it stays open until a later unit shows that it has ended.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Code, 400);
    EXPECT_TRUE(frames[0].Data.startsWith(sets));
    // The frame begins with the SEI in front of the IDR slice.
    EXPECT_EQ(frames[0].Timestamp, 103.0);
    // The two pictures between the key frames may carry either of the other two codes, but must
    // not have the parameter sets put in front of them.
    for (int i : {1, 2}) {
        EXPECT_TRUE(frames[static_cast<std::size_t>(i)].Code == 401 ||
                    frames[static_cast<std::size_t>(i)].Code == 402);
        EXPECT_FALSE(frames[static_cast<std::size_t>(i)].Data.startsWith(units[0]));
    }
    EXPECT_EQ(frames[3].Code, 400);
    // The second IDR was fed without parameter sets, so the ones in front of it here come from
    // what the parser kept from the start of the stream.
    EXPECT_TRUE(frames[3].Data.startsWith(sets));
    EXPECT_EQ(parser.GetWidth(), 1920);
}

TEST(H265Parser, WaitsForTheNextStartCodeAndRefusesUnknownReferences) {
    const std::vector<QByteArray> units = SplitUnits(Fixture("h265_1920x1080.265"));
    TH265Parser parser;
    parser.AddH265Data(units[0].constData(), static_cast<std::uint32_t>(units[0].size()), 1.0, true);
    parser.AddH265Data(units[1].constData(), static_cast<std::uint32_t>(units[1].size()), 1.0, true);
    // The SPS has been handed over in full, but nothing behind it marks its end, so the width is
    // still 0. The start code of the PPS in the next call is what gets it read.
    EXPECT_EQ(parser.GetWidth(), 0);
    parser.AddH265Data(units[2].constData(), static_cast<std::uint32_t>(units[2].size()), 1.0, true);
    EXPECT_EQ(parser.GetWidth(), 1920);

    // An SPS naming a video parameter set slot that holds another id is dropped.
    QByteArray foreignVps = units[1];
    // Bytes 0 to 2 are the start code and 3 and 4 the unit header, so byte 5 is the first of the
    // payload. Its high four bits are the id of the video parameter set, set to 1 here; the low
    // four bits are kept so the rest of the SPS reads as before.
    foreignVps[5] = static_cast<char>((static_cast<std::uint8_t>(foreignVps[5]) & 0x0F) | 0x10);
    TH265Parser other;
    const QByteArray stream = units[0] + foreignVps + units[2] + units[3];
    other.AddH265Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0, true);
    EXPECT_EQ(other.GetWidth(), 0);

    // A slice naming a picture parameter set never seen ends the pass without a frame.
    std::vector<TOutput> frames;
    Attach(parser, frames);
    // The start of an IDR slice header: first slice of the picture, no_output_of_prior_pics_flag
    // off, picture parameter set 7, slice type 2 (I). Header byte 0x26 makes it type 19. The
    // stream's own sets are already with the parser, so it is the id 7 that cannot be resolved.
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
    // Runs a new parser over two calls and returns its frames. The answer of the first call goes
    // out by reference because a damaged unit makes it false; the second call has to succeed in
    // each run.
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
    // The undamaged run to compare with. The VPS at the end of rest ends the key picture, but is
    // itself read only when the VPS of the second call puts a start code behind it, so the frame
    // comes out of the second call.
    const std::vector<TOutput> expected = frames(sets + rest, units[0], answer);
    ASSERT_TRUE(answer);
    // Without a frame here the comparisons below would have nothing to compare and would pass.
    ASSERT_FALSE(expected.empty());
    // Each payload ends inside an Exp-Golomb code: the picture parameter set's id, and the id of
    // the picture parameter set a key slice names.
    const QByteArray cutShort[] = {QByteArray("\x00\x00\x01\x44\x01\x00\x00", 7),
                                   QByteArray("\x00\x00\x01\x26\x01\x80\x00", 7)};
    // In the PPS the payload 00 00 is all zero bits, so the code for its id never reaches the one
    // bit that ends its prefix. In the slice, 80 00 gives the flags 1 and 0 and then only zeros
    // where the id should be. The lengths are passed to QByteArray because the bytes contain
    // zeros, at which a plain string would stop.
    for (const QByteArray& unit : cutShort) {
        // The pass ends at the unit; the units behind it wait for the next call.
        std::vector<TOutput> got;
        // The result is assigned to a variable declared outside, as the macro wraps the statement
        // in a block of its own. The frames must equal those of the undamaged run, which shows
        // that the bad unit is skipped once and neither read again nor allowed to spoil the sets
        // in front of it.
        EXPECT_NO_THROW(got = frames(sets + unit + rest, units[0], answer));
        EXPECT_FALSE(answer);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Data, expected[i].Data) << i;
            EXPECT_EQ(got[i].Code, expected[i].Code) << i;
        }
    }
}

// The filler has no start code, so no unit can be taken out of the buffer and the bytes pile up.
// Exactly the limit is accepted and one byte more is refused. That a full-size chunk fits again
// afterwards shows that the refusal emptied the buffer; had the old bytes stayed, the total would
// be twice the limit.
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
    // The VPS after the second copy ends the last picture, and the SPS behind it closes that VPS,
    // so no picture stays inside the parser at the end.
    const QByteArray stream = one + one + SplitUnits(one)[0] + SplitUnits(one)[1];
    const auto feed = [&stream](int Chunk) {
        TH265Parser parser;
        std::vector<TOutput> frames;
        Attach(parser, frames);
        const int size = static_cast<int>(stream.size());
        // The last chunk is cut to what is left of the stream. Every call has to answer true, so a
        // start code or header split between two calls must count as unfinished data and not as
        // damage.
        for (int p = 0; p < size; p += Chunk)
            EXPECT_TRUE(parser.AddH265Data(stream.constData() + p,
                                           static_cast<std::uint32_t>(std::min(Chunk, size - p)), 1.0, true));
        EXPECT_EQ(parser.GetWidth(), 1920);
        return frames;
    };
    const std::vector<TOutput> whole = feed(static_cast<int>(stream.size()));
    // Three pictures per copy give six frames, and index 3 is the key frame that opens the second
    // copy.
    ASSERT_EQ(whole.size(), 6u);
    EXPECT_EQ(whole[3].Code, 400);
    // Chunks of one byte put a cut at every position, also inside start codes and unit headers.
    // The other small sizes cut the same places at changing offsets, and 1000 gives chunks that
    // may hold more than one unit.
    for (int chunk : {1, 2, 3, 4, 5, 6, 13, 1000}) {
        const std::vector<TOutput> cut = feed(chunk);
        ASSERT_EQ(cut.size(), whole.size()) << chunk;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(cut[i].Data, whole[i].Data) << chunk << " " << i;
            EXPECT_EQ(cut[i].Code, whole[i].Code) << chunk << " " << i;
        }
    }
}

// Both streams store their SPS in slot 0, so each change has to replace what the slot held.
// Sending the same sets twice must change nothing. The last step brings back bytes the parser has
// met before, when the slot holds the other stream's SPS: a parser that skipped sets merely
// because it had seen them would still answer 4096.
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

// Parameter sets written bit by bit, each field commented with its syntax element where the value
// is not plain from the call.
enum class TSpsScaling : std::uint8_t { Off, Default };
// What follows the VUI flag. Absent writes an extension flag of 0, Range writes the range
// extension, and Missing writes nothing, so the SPS ends one syntax element early.
enum class TSpsExtension : std::uint8_t { Absent, Range, Missing };

// A picture of 16x16 coding tree blocks, 8x8 coding blocks and 4x4 to 16x16 transforms.
struct TSpsSpec {
    // Luma samples, which need not fill whole coding tree blocks: 48x20 counts as 3 x 2 blocks of
    // 16. The default is 4 x 4 blocks.
    int Width = 64;
    int Height = 64;
    int ChromaFormatIdc = 1;
    int ProfileIdc = 1;
    TSpsScaling Scaling = TSpsScaling::Off;
    bool Pcm = false;
    bool LongTerm = false;
    TSpsExtension Extension = TSpsExtension::Absent;
};

// Writes an SPS with id 0 that names VPS 0. The bitstream has no field markers, so each value must
// have the order and bit width of the syntax, and an optional field may be written only if its
// flag was; one bit too many or too few shifts everything behind it.
QByteArray SpsUnit(const TSpsSpec& Spec) {
    TNalTestWriter w;
    w.U(0, 4); // sps_video_parameter_set_id
    w.U(0, 3); // sps_max_sub_layers_minus1
    w.U(1, 1); // sps_temporal_id_nesting_flag
    w.U(0, 3); // general_profile_space, general_tier_flag
    w.U(static_cast<std::uint64_t>(Spec.ProfileIdc), 5);
    // The 32 compatibility flags with just the profile's own flag set. They are numbered from the
    // top bit down, so profile 1 becomes 1 << 30 and profile 4 becomes 1 << 27. ProfileIdc must
    // lie within 0 to 31, or the shift is undefined.
    w.U(std::uint64_t{1} << (31 - Spec.ProfileIdc), 32);
    w.U(0, 48); // source and constraint flags
    w.U(93, 8); // general_level_idc
    w.UE(0);    // sps_seq_parameter_set_id
    w.UE(static_cast<std::uint32_t>(Spec.ChromaFormatIdc));
    if (Spec.ChromaFormatIdc == 3)
        w.U(0, 1); // separate_colour_plane_flag
    w.UE(static_cast<std::uint32_t>(Spec.Width));
    w.UE(static_cast<std::uint32_t>(Spec.Height));
    w.U(0, 1); // conformance_window_flag
    w.UE(0);   // bit_depth_luma_minus8
    w.UE(0);   // bit_depth_chroma_minus8
    // Picture order count LSBs are 4 + 4 = 8 bits wide. The long-term entries below are written
    // with 8 bits for that reason, so the two have to change together.
    w.UE(4);   // log2_max_pic_order_cnt_lsb_minus4
    w.U(1, 1); // sps_sub_layer_ordering_info_present_flag
    w.UE(2);   // sps_max_dec_pic_buffering_minus1
    w.UE(1);   // sps_max_num_reorder_pics
    w.UE(0);   // sps_max_latency_increase_plus1
    // Coding blocks start at 2^(0 + 3) = 8 samples and reach 2^(3 + 1) = 16, the size of a coding
    // tree block; transforms go from 2^(0 + 2) = 4 to 2^(2 + 2) = 16. The tile tables and the
    // minimum-block counts expected in the tests rest on these values.
    w.UE(0);   // log2_min_luma_coding_block_size_minus3
    w.UE(1);   // log2_diff_max_min_luma_coding_block_size
    w.UE(0);   // log2_min_luma_transform_block_size_minus2
    w.UE(2);   // log2_diff_max_min_luma_transform_block_size
    w.UE(0);   // max_transform_hierarchy_depth_inter
    w.UE(0);   // max_transform_hierarchy_depth_intra
    // Scaling enabled with no list data behind it means the default lists; with scaling off, the
    // second flag is not part of the syntax and must not be written.
    w.U(Spec.Scaling == TSpsScaling::Off ? 0 : 1, 1);
    if (Spec.Scaling == TSpsScaling::Default)
        w.U(0, 1); // sps_scaling_list_data_present_flag
    w.U(0, 2);     // amp_enabled_flag, sample_adaptive_offset_enabled_flag
    w.U(Spec.Pcm ? 1 : 0, 1);
    // The luma and chroma depths differ, 7 + 1 = 8 and 6 + 1 = 7, so a mix-up of the two shows.
    // The PCM block sizes go from 2^3 to 2^(3 + 1).
    if (Spec.Pcm) {
        w.U(7, 4); // pcm_sample_bit_depth_luma_minus1
        w.U(6, 4); // pcm_sample_bit_depth_chroma_minus1
        w.UE(0);   // log2_min_pcm_luma_coding_block_size_minus3
        w.UE(1);   // log2_diff_max_min_pcm_luma_coding_block_size
        w.U(1, 1); // pcm_loop_filter_disabled_flag
    }
    w.UE(0); // num_short_term_ref_pic_sets
    w.U(Spec.LongTerm ? 1 : 0, 1);
    if (Spec.LongTerm) {
        // Two entries, LSB 5 used by the current picture and LSB 200 not used. 200 needs all eight
        // bits, so a narrower read would change it and what follows.
        w.UE(2); // num_long_term_ref_pics_sps, then each lt_ref_pic_poc_lsb_sps and its used flag
        w.U(5, 8);
        w.U(1, 1);
        w.U(200, 8);
        w.U(0, 1);
    }
    w.U(1, 1); // sps_temporal_mvp_enabled_flag
    w.U(0, 1); // strong_intra_smoothing_enabled_flag
    w.U(0, 1); // vui_parameters_present_flag
    if (Spec.Extension == TSpsExtension::Absent)
        w.U(0, 1); // sps_extension_present_flag
    // Of the eight bits behind the present flag only the first, for the range extension, is set.
    // Ones and zeros alternate irregularly in 0x14B, so reading a flag from the wrong place
    // changes some of the expected values.
    if (Spec.Extension == TSpsExtension::Range) {
        w.U(1, 1);     // sps_extension_present_flag
        w.U(1, 1);     // sps_range_extension_flag
        w.U(0, 7);     // the other extension flags
        w.U(0x14B, 9); // the range extension's flags: 1 0 1 0 0 1 0 1 1
    }
    return w.Nal(QByteArray("\x42\x01", 2));
}

// Scaling list data that codes one list in full in each of the 4x4, 16x16 and 32x32 classes and
// takes every other list from one of them or from the defaults.
void WriteCodedScalingLists(TNalTestWriter& w) {
    // A list predicted from Delta matrices back (0: the default list).
    const auto predicted = [&w](std::uint32_t Delta) {
        w.U(0, 1);
        w.UE(Delta);
    };
    // 4x4: intra Y coded 8, 9, 10, ... in diagonal order; intra Cb and Cr copied from it; inter Y
    // default, inter Cb copied from inter Y, inter Cr default.
    w.U(1, 1);
    // A coefficient is coded as its difference from the one before, and the running value starts
    // at 8. A first difference of 0 and fifteen of 1 give 8 to 23.
    for (int i = 0; i < 16; ++i)
        w.SE(i == 0 ? 0 : 1);
    // Matrices 1 to 5 in turn. Delta counts back from the matrix being written: 1 - 1 and 2 - 2
    // both lead to matrix 0, and 4 - 1 leads to matrix 3, which has just been set to the default.
    for (std::uint32_t delta : {1u, 2u, 0u, 1u, 0u})
        predicted(delta);
    for (int matrix = 0; matrix < 6; ++matrix)
        predicted(0);
    // 16x16: intra Y coded with DC 100, then 10, 14, 18, ... wrapping past 255 to 2 at the 63rd
    // coefficient, which the last repeats; intra Cb copied from it, DC included.
    w.U(1, 1);
    // The DC value is coded less 8, so 92 means 100. It is also where the running value starts,
    // hence the -90 that brings the first coefficient to 100 - 90 = 10.
    w.SE(92);
    w.SE(-90);
    // 62 steps of 4 follow the first coefficient. The 62nd coefficient is 10 + 61 * 4 = 254, and
    // the next, 258, is kept modulo 256 as 2. With the difference of 0 below that makes 64
    // coefficients.
    for (int i = 1; i < 63; ++i)
        w.SE(4);
    w.SE(0);
    predicted(1);
    for (int matrix = 2; matrix < 6; ++matrix)
        predicted(0);
    // 32x32: intra Y all 50 with DC 50; inter Y copied from it (one step back is three matrices).
    w.U(1, 1);
    // 42 + 8 = 50 is both the DC value and the start of the running value, so 64 differences of 0
    // leave the whole list at 50.
    w.SE(42);
    for (int i = 0; i < 64; ++i)
        w.SE(0);
    predicted(1);
}

enum class TPpsLists : std::uint8_t { Absent, Coded };

// The tile fields are written only if Tiles is set. Columns and Rows must be at least 1, as they
// are coded less one. PpsUnit writes the width and height lists whatever Uniform says, so they
// must be empty for uniform spacing and hold Columns - 1 and Rows - 1 entries, none of them 0, for
// explicit spacing.
struct TPpsSpec {
    bool Tiles = false;
    int Columns = 1;
    int Rows = 1;
    bool Uniform = true;
    // With explicit spacing: every column width and row height but the last.
    std::vector<std::uint32_t> ColumnWidths{};
    std::vector<std::uint32_t> RowHeights{};
    TPpsLists Lists = TPpsLists::Absent;
    bool RangeExtension = false;
};

// Writes a PPS with id 0 for SPS 0, under the same rules of order and width as SpsUnit. The parser
// needs that SPS to derive the tile tables, so the SPS goes first in the stream.
QByteArray PpsUnit(const TPpsSpec& Spec) {
    TNalTestWriter w;
    w.UE(0);                             // pps_pic_parameter_set_id
    w.UE(0);                             // pps_seq_parameter_set_id
    w.U(0, 5);                           // dependent slices, output flag, extra slice header bits
    w.U(0, 2);                           // sign_data_hiding_enabled_flag, cabac_init_present_flag
    w.UE(0);                             // num_ref_idx_l0_default_active_minus1
    w.UE(0);                             // num_ref_idx_l1_default_active_minus1
    w.SE(0);                             // init_qp_minus26
    w.U(0, 1);                           // constrained_intra_pred_flag
    // Transform skip goes together with the range extension because
    // log2_max_transform_skip_block_size_minus2, written further down, is part of the syntax only
    // when transform skip is enabled.
    w.U(Spec.RangeExtension ? 1 : 0, 1); // transform_skip_enabled_flag
    w.U(0, 1);                           // cu_qp_delta_enabled_flag
    w.SE(0);                             // pps_cb_qp_offset
    w.SE(0);                             // pps_cr_qp_offset
    w.U(0, 4);                           // slice chroma QP offsets, weighted prediction, transquant bypass
    w.U(Spec.Tiles ? 1 : 0, 1);
    w.U(0, 1); // entropy_coding_sync_enabled_flag
    if (Spec.Tiles) {
        w.UE(static_cast<std::uint32_t>(Spec.Columns - 1));
        w.UE(static_cast<std::uint32_t>(Spec.Rows - 1));
        w.U(Spec.Uniform ? 1 : 0, 1);
        // The last column is left out, since it takes what remains. Widths 1 and 4 are coded as 0
        // and 3, and in a picture of 7 blocks the third column is 7 - 5 = 2 wide.
        for (std::uint32_t span : Spec.ColumnWidths)
            w.UE(span - 1);
        for (std::uint32_t span : Spec.RowHeights)
            w.UE(span - 1);
        w.U(1, 1); // loop_filter_across_tiles_enabled_flag
    }
    w.U(1, 1); // pps_loop_filter_across_slices_enabled_flag
    w.U(0, 1); // deblocking_filter_control_present_flag
    w.U(Spec.Lists == TPpsLists::Coded ? 1 : 0, 1);
    if (Spec.Lists == TPpsLists::Coded)
        WriteCodedScalingLists(w);
    w.U(0, 1);                           // lists_modification_present_flag
    w.UE(0);                             // log2_parallel_merge_level_minus2
    w.U(0, 1);                           // slice_segment_header_extension_present_flag
    w.U(Spec.RangeExtension ? 1 : 0, 1); // pps_extension_present_flag
    if (Spec.RangeExtension) {
        w.U(1, 1); // pps_range_extension_flag
        w.U(0, 7); // the other extension flags
        w.UE(2);   // log2_max_transform_skip_block_size_minus2
        w.U(1, 1); // cross_component_prediction_enabled_flag
        w.U(1, 1); // chroma_qp_offset_list_enabled_flag
        w.UE(1);   // diff_cu_chroma_qp_offset_depth
        // One less than the number of entries, so two pairs follow: Cb 1 with Cr 3, then Cb -2
        // with Cr -4. Read back, the Cb list is 1, -2 and the Cr list 3, -4.
        w.UE(1);   // chroma_qp_offset_list_len_minus1, then the Cb and Cr offsets of each entry
        for (int offset : {1, 3, -2, -4})
            w.SE(offset);
        w.UE(1); // log2_sao_offset_scale_luma
        w.UE(2); // log2_sao_offset_scale_chroma
    }
    return w.Nal(QByteArray("\x44\x01", 2));
}

// A parser that has taken the units; an access unit delimiter behind them closes the last.
void Take(TH265Parser& Parser, const QByteArray& Units) {
    // Header byte 0x46 is type 35, an access unit delimiter. It stays unread in the buffer until a
    // later call brings another start code. The length is given because the bytes contain zeros.
    const QByteArray stream = Units + QByteArray("\x00\x00\x01\x46\x01\x50", 6);
    EXPECT_TRUE(Parser.AddH265Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0, true));
}

using TTable = std::vector<std::int32_t>;

// Each case derives its tables in a new parser, so no table can be left over from the case before.
TEST(H265PPSSetup, DerivesTileAndScanTablesFromUniformAndExplicitSpacing) {
    struct Case {
        const char* Name;
        TSpsSpec Sps;
        TPpsSpec Pps;
        // Widths, heights and boundaries are in blocks; ColBd and RowBd have one entry more than
        // there are columns or rows, the last being the picture's size. ColIdxX gives the tile
        // column of a block column. CtbAddrRsToTs and CtbAddrTsToRs are each other's inverse,
        // TileId is indexed in tile scan, and TilePosRs holds the raster address of a tile's first
        // block.
        TTable ColumnWidth, RowHeight, ColBd, RowBd, ColIdxX, CtbAddrRsToTs, CtbAddrTsToRs, TileId, TilePosRs;
    };
    // In the uniform case the rows are 3/2 - 0 = 1 and 6/2 - 1 = 2 high. Raster block 10, the
    // first of the third row, lies in tile 3, which starts behind the 1 + 2 + 2 blocks of the
    // upper tiles and holds raster block 5 first. So block 10 has tile scan address 6,
    // CtbAddrTsToRs[6] is 10 and TileId[6] is 3.
    const Case cases[] = {
        // 5 x 3 blocks in 3 x 2 tiles of uniform spacing: columns 5/3 - 0, 10/3 - 5/3, 15/3 - 10/3.
        {"uniform",
         {.Width = 80, .Height = 48},
         {.Tiles = true, .Columns = 3, .Rows = 2},
         {1, 2, 2},
         {1, 2},
         {0, 1, 3, 5},
         {0, 1, 3},
         {0, 1, 1, 2, 2},
         {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 6, 9, 10, 13, 14},
         {0, 1, 2, 3, 4, 5, 10, 6, 7, 11, 12, 8, 9, 13, 14},
         {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5},
         {0, 1, 3, 5, 6, 8}},
        // 7 x 4 blocks in columns 1, 4 and the rest (2) wide, rows 3 and the rest (1) high.
        {"explicit",
         {.Width = 112, .Height = 64},
         {.Tiles = true,
          .Columns = 3,
          .Rows = 2,
          .Uniform = false,
          .ColumnWidths = {1, 4},
          .RowHeights = {3}},
         {1, 4, 2},
         {3, 1},
         {0, 1, 5, 7},
         {0, 3, 4},
         {0, 1, 1, 1, 1, 2, 2},
         {0, 3,  4,  5,  6,  15, 16, 1,  7,  8,  9,  10, 17, 18,
          2, 11, 12, 13, 14, 19, 20, 21, 22, 23, 24, 25, 26, 27},
         {0,  7, 14, 1,  2,  3,  4,  8,  9,  10, 11, 15, 16, 17,
          18, 5, 6,  12, 13, 19, 20, 21, 22, 23, 24, 25, 26, 27},
         {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 4, 4, 4, 4, 5, 5},
         {0, 1, 5, 21, 22, 26}},
        // Without tiles the picture is one tile and tile scan is raster scan.
        {"no tiles",
         {.Width = 48, .Height = 20},
         {},
         {3},
         {2},
         {0, 3},
         {0, 2},
         {0, 0, 0},
         {0, 1, 2, 3, 4, 5},
         {0, 1, 2, 3, 4, 5},
         {0, 0, 0, 0, 0, 0},
         {0}},
    };
    for (const Case& c : cases) {
        TH265Parser parser;
        Take(parser, SpsUnit(c.Sps) + PpsUnit(c.Pps));
        const TH265PPS& pps = parser.PPS(0);
        ASSERT_TRUE(pps.Parsed) << c.Name;
        EXPECT_EQ(pps.ColumnWidth, c.ColumnWidth) << c.Name;
        EXPECT_EQ(pps.RowHeight, c.RowHeight) << c.Name;
        EXPECT_EQ(pps.ColBd, c.ColBd) << c.Name;
        EXPECT_EQ(pps.RowBd, c.RowBd) << c.Name;
        EXPECT_EQ(pps.ColIdxX, c.ColIdxX) << c.Name;
        EXPECT_EQ(pps.CtbAddrRsToTs, c.CtbAddrRsToTs) << c.Name;
        EXPECT_EQ(pps.CtbAddrTsToRs, c.CtbAddrTsToRs) << c.Name;
        EXPECT_EQ(pps.TileId, c.TileId) << c.Name;
        EXPECT_EQ(pps.TilePosRs, c.TilePosRs) << c.Name;
    }
}

// Every tile must get at least one block each way. Eight uniform columns over 7 blocks would start
// with one 7/8 = 0 wide; explicit widths 3 + 4 use up all 7 columns and a height of 4 uses up all
// rows, so the last tile gets 0.
TEST(H265PPSSetup, RefusesTileLayoutsThatDoNotFitThePicture) {
    // 7 x 4 blocks of 16 x 16.
    struct Case {
        const char* Name;
        TPpsSpec Pps;
        bool Parsed;
    };
    const Case cases[] = {
        {"a tile per block column", {.Tiles = true, .Columns = 7, .Rows = 4}, true},
        // Fewer columns than luma samples, yet more than there are blocks to fill them.
        {"more columns than blocks", {.Tiles = true, .Columns = 8, .Rows = 1}, false},
        {"more rows than blocks", {.Tiles = true, .Columns = 1, .Rows = 5}, false},
        {"explicit columns leaving the last none",
         {.Tiles = true, .Columns = 3, .Rows = 1, .Uniform = false, .ColumnWidths = {3, 4}},
         false},
        {"explicit rows leaving the last none",
         {.Tiles = true, .Columns = 1, .Rows = 2, .Uniform = false, .RowHeights = {4}},
         false},
    };
    for (const Case& c : cases) {
        TH265Parser parser;
        Take(parser, SpsUnit({.Width = 112, .Height = 64}) + PpsUnit(c.Pps));
        // Take also expects the call to succeed, so a layout that does not fit leaves the slot
        // unparsed without ending the pass, unlike a unit that is cut short.
        EXPECT_EQ(parser.PPS(0).Parsed, c.Parsed) << c.Name;
    }
    TH265Parser parser;
    Take(parser, SpsUnit({.Width = 112, .Height = 64}) + PpsUnit(cases[0].Pps));
    // The finest layout allowed: 7 x 4 tiles of one block each, so the ids run up to 27.
    EXPECT_EQ(parser.PPS(0).ColumnWidth, TTable(7, 1));
    EXPECT_EQ(parser.PPS(0).TileId.back(), 27);
}

TEST(H265PPSSetup, DerivesAgainForAnotherPictureAndRefusesOneTooNarrow) {
    TH265Parser parser;
    const TPpsSpec explicitTiles{
        .Tiles = true, .Columns = 3, .Rows = 2, .Uniform = false, .ColumnWidths = {1, 4}, .RowHeights = {3}};
    Take(parser, SpsUnit({.Width = 112, .Height = 64}) + PpsUnit(explicitTiles));
    // A copy, so that Setup can be run on it directly with each SPS that later lands in the
    // parser's slot 0.
    TH265PPS pps = parser.PPS(0);
    ASSERT_TRUE(pps.Parsed);
    // The explicit spans stay the coded ones: a wider picture gives the rest to the last column.
    Take(parser, SpsUnit({.Width = 160, .Height = 64}));
    ASSERT_TRUE(pps.Setup(parser.SPS(0)));
    // 160 samples are 10 blocks, so the last column grows to 10 - 1 - 4 = 5. If Setup took its
    // explicit widths from the derived tables of the earlier picture, it would work with a last
    // width of 2. The 40 entries below are 10 x 4 blocks.
    EXPECT_EQ(pps.ColumnWidth, (TTable{1, 4, 5}));
    EXPECT_EQ(pps.ColIdxX, (TTable{0, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(pps.CtbAddrTsToRs.size(), 40u);
    // Five columns of blocks leave the last tile column none.
    Take(parser, SpsUnit({.Width = 80, .Height = 64}));
    // 80 samples are 5 blocks, all used by widths 1 and 4. A failed Setup has to empty the tables
    // too, as those of the wider picture would send lookups outside this one.
    EXPECT_FALSE(pps.Setup(parser.SPS(0)));
    for (const TTable* table : {&pps.ColumnWidth, &pps.ColBd, &pps.ColIdxX, &pps.CtbAddrRsToTs,
                                &pps.CtbAddrTsToRs, &pps.TileId, &pps.TilePosRs})
        EXPECT_TRUE(table->empty());
    pps = parser.PPS(0);
    pps.Clear();
    EXPECT_FALSE(pps.Parsed);
    // Clear goes back to one tile column, not to 0, which is the value for a picture without
    // tiles.
    EXPECT_EQ(pps.NumTileColumns, 1);
    EXPECT_TRUE(pps.CtbAddrRsToTs.empty());
}

// The default 8x8 lists, row by row.
const std::uint8_t DefaultIntra8x8[64] = {16, 16, 16, 16, 17, 18, 21, 24, 16, 16, 16, 16, 17, 19, 22, 25,
                                          16, 16, 17, 18, 20, 22, 25, 29, 16, 16, 18, 21, 24, 27, 31, 36,
                                          17, 17, 20, 24, 30, 35, 41, 47, 18, 19, 22, 27, 35, 44, 54, 65,
                                          21, 22, 25, 31, 41, 54, 70, 88, 24, 25, 29, 36, 47, 65, 88, 115};
// Both default lists are symmetric about their diagonal, so they read the same by rows and by
// columns. The order of coefficients is settled by the tests with uneven lists.
const std::uint8_t DefaultInter8x8[64] = {16, 16, 16, 16, 17, 18, 20, 24, 16, 16, 16, 17, 18, 20, 24, 25,
                                          16, 16, 17, 18, 20, 24, 25, 28, 16, 17, 18, 20, 24, 25, 28, 33,
                                          17, 18, 20, 24, 25, 28, 33, 41, 18, 20, 24, 25, 28, 33, 41, 54,
                                          20, 24, 25, 28, 33, 41, 54, 71, 24, 25, 28, 33, 41, 54, 71, 91};

// The first Count entries of a list. A 4x4 list uses only the first 16 of its 64 places, so
// callers pass 16 for it; Count must not exceed 64.
std::vector<std::uint8_t> List(const std::array<std::uint8_t, 64>& Matrix, int Count = 64) {
    return {Matrix.begin(), Matrix.begin() + Count};
}

TEST(H265ScalingList, TakesTheDefaultListsWhenTheSequenceCodesNone) {
    const std::vector<std::uint8_t> intra(std::begin(DefaultIntra8x8), std::end(DefaultIntra8x8));
    const std::vector<std::uint8_t> inter(std::begin(DefaultInter8x8), std::end(DefaultInter8x8));
    TH265Parser parser;
    Take(parser, SpsUnit({.Scaling = TSpsScaling::Default}));
    const TH265SPS& sps = parser.SPS(0);
    ASSERT_TRUE(sps.Parsed);
    EXPECT_TRUE(sps.ScalingListEnableFlag);
    const TH265ScalingList& lists = sps.ScalingList;
    // The first index of Sl is the block size, from 4x4 at 0 to 32x32 at 3; matrices 0 to 2 are
    // intra and 3 to 5 inter. The 4x4 defaults are flat 16. SlDc starts at 16x16, so its index is
    // the size index less 2.
    for (std::size_t matrix = 0; matrix < 6; ++matrix) {
        EXPECT_EQ(List(lists.Sl[0][matrix], 16), std::vector<std::uint8_t>(16, 16)) << matrix;
        for (std::size_t size = 1; size < 4; ++size)
            EXPECT_EQ(List(lists.Sl[size][matrix]), matrix < 3 ? intra : inter) << size << " " << matrix;
        EXPECT_EQ(lists.SlDc[0][matrix], 16);
        EXPECT_EQ(lists.SlDc[1][matrix], 16);
    }

    TH265Parser off;
    Take(off, SpsUnit({}));
    EXPECT_FALSE(off.SPS(0).ScalingListEnableFlag);
    // With scaling off the list is left at zeros, not at a flat 16, so code that uses the lists
    // has to look at ScalingListEnableFlag first.
    EXPECT_EQ(List(off.SPS(0).ScalingList.Sl[1][0]), std::vector<std::uint8_t>(64, 0));
}

TEST(H265ScalingList, ReadsCodedListsWithPredictionAndDCValues) {
    const TH265ScalingList& defaults = TH265ScalingList::Default();
    // The same PPS bytes are read under 4:2:0 and 4:4:4. The chroma format is in the SPS, and it
    // changes only the 32x32 chroma lists checked at the end.
    for (const int chroma : {1, 3}) {
        TH265Parser parser;
        Take(parser, SpsUnit({.ChromaFormatIdc = chroma}) + PpsUnit({.Lists = TPpsLists::Coded}));
        const TH265PPS& pps = parser.PPS(0);
        ASSERT_TRUE(pps.Parsed) << chroma;
        ASSERT_TRUE(pps.ScalingListDataPresentFlag);
        const TH265ScalingList& lists = pps.ScalingList;
        // 8, 9, 10, ... taken along the diagonals from the top-left corner, each from its
        // bottom-left end.
        const std::vector<std::uint8_t> coded4x4 = {8,  10, 13, 17, 9,  12, 16, 20,
                                                    11, 15, 19, 22, 14, 18, 21, 23};
        EXPECT_EQ(List(lists.Sl[0][0], 16), coded4x4) << chroma;
        EXPECT_EQ(List(lists.Sl[0][1], 16), coded4x4);
        EXPECT_EQ(List(lists.Sl[0][2], 16), coded4x4);
        for (std::size_t matrix : {3, 4, 5})
            EXPECT_EQ(List(lists.Sl[0][matrix], 16), std::vector<std::uint8_t>(16, 16)) << matrix;
        for (std::size_t matrix = 0; matrix < 6; ++matrix)
            EXPECT_EQ(lists.Sl[1][matrix], defaults.Sl[1][matrix]) << matrix;

        // The 16x16 intra Y list by column and row: the first and last of the diagonals, the ends
        // of the longest one, and the coefficients on either side of the wrap.
        struct Coefficient {
            std::size_t X, Y;
            int Value;
        };
        // The scan runs along diagonals, and coefficient i is 10 + 4 * i until it wraps. Column 0,
        // row 7 is reached after 1 + 2 + ... + 7 = 28 coefficients, giving 122; column 7, row 0
        // ends that diagonal at i = 35 with 150. Coefficients 61, 62 and 63 are 254, 2 and the
        // repeated 2.
        for (const Coefficient& c :
             {Coefficient{0, 0, 10}, Coefficient{0, 1, 14}, Coefficient{1, 0, 18}, Coefficient{0, 7, 122},
              Coefficient{7, 0, 150}, Coefficient{6, 7, 254}, Coefficient{7, 6, 2}, Coefficient{7, 7, 2}})
            EXPECT_EQ(lists.Sl[2][0][8 * c.Y + c.X], c.Value) << c.X << "," << c.Y;
        EXPECT_EQ(lists.SlDc[0][0], 100);
        EXPECT_EQ(lists.Sl[2][1], lists.Sl[2][0]);
        EXPECT_EQ(lists.SlDc[0][1], 100);
        EXPECT_EQ(lists.Sl[2][2], defaults.Sl[2][2]);
        EXPECT_EQ(lists.SlDc[0][2], 16);

        EXPECT_EQ(List(lists.Sl[3][0]), std::vector<std::uint8_t>(64, 50));
        EXPECT_EQ(lists.Sl[3][3], lists.Sl[3][0]);
        EXPECT_EQ(lists.SlDc[1][3], 50);
        // Only 4:4:4 has 32x32 chroma blocks, whose lists are those of 16x16.
        EXPECT_EQ(lists.Sl[3][1], chroma == 3 ? lists.Sl[2][1] : defaults.Sl[3][1]) << chroma;
        EXPECT_EQ(lists.SlDc[1][1], chroma == 3 ? 100 : 16) << chroma;
    }
}

TEST(H265Parser, KeepsPcmLongTermPicturesAndTheRangeExtensions) {
    TH265Parser parser;
    Take(parser, SpsUnit({.Pcm = true, .LongTerm = true}));
    const TH265SPS& sps = parser.SPS(0);
    ASSERT_TRUE(sps.Parsed);
    EXPECT_TRUE(sps.PCMEnabledFlag);
    EXPECT_EQ(sps.PCM.BitDepth, 8);
    EXPECT_EQ(sps.PCM.BitDepthChroma, 7);
    EXPECT_EQ(sps.PCM.Log2MinPcmCbSize, 3);
    EXPECT_EQ(sps.PCM.Log2MaxPcmCbSize, 4);
    EXPECT_TRUE(sps.PCM.LoopFilterDisableFlag);
    EXPECT_TRUE(sps.LongTermRefPicsPresentFlag);
    EXPECT_EQ(sps.NumLongTermRefPicsSps, 2);
    EXPECT_EQ(sps.LtRefPicPocLsbSps[0], 5);
    EXPECT_TRUE(sps.UsedByCurrPicLtSpsFlag[0]);
    EXPECT_EQ(sps.LtRefPicPocLsbSps[1], 200);
    EXPECT_FALSE(sps.UsedByCurrPicLtSpsFlag[1]);
    EXPECT_TRUE(sps.SpsTemporalMvpEnabledFlag);
    // The 64x64 picture counted in minimum blocks: 64 / 8 = 8 coding blocks across, 64 / 4 = 16
    // transform blocks down and 64 / 4 = 16 prediction units across.
    EXPECT_EQ(sps.MinCbWidth, 8);
    EXPECT_EQ(sps.MinTbHeight, 16);
    EXPECT_EQ(sps.MinPuWidth, 16);

    // The range extension's flags; an SPS that ends right after its VUI flag reads as having none.
    for (const TSpsExtension extension : {TSpsExtension::Range, TSpsExtension::Missing}) {
        TH265Parser ranged;
        Take(ranged, SpsUnit({.Extension = extension}));
        const TH265SPS& s = ranged.SPS(0);
        ASSERT_TRUE(s.Parsed);
        // Both SPSs must count as parsed. Running out of bits at the extension flag leaves the
        // flags off instead of failing the whole set.
        const bool set = extension == TSpsExtension::Range;
        EXPECT_EQ(s.TransformSkipRotationEnabledFlag, set);
        EXPECT_FALSE(s.TransformSkipContextEnabledFlag);
        EXPECT_EQ(s.ImplicitRdpcmEnabledFlag, set);
        EXPECT_FALSE(s.ExplicitRdpcmEnabledFlag);
        EXPECT_EQ(s.IntraSmoothingDisabledFlag, set);
        EXPECT_EQ(s.PersistentRiceAdaptationEnabledFlag, set);
    }

    // The PPS range extension belongs to the format range extensions profile (4) only.
    for (const int profile : {4, 1}) {
        TH265Parser ranged;
        Take(ranged, SpsUnit({.ProfileIdc = profile}) + PpsUnit({.RangeExtension = true}));
        const TH265PPS& pps = ranged.PPS(0);
        ASSERT_TRUE(pps.Parsed) << profile;
        // The bytes of the PPS are the same for both profiles; only the SPS it names differs.
        // Under profile 1 the PPS is still accepted, and its range fields keep their defaults: 2
        // for the transform skip size, where the coded 2 + 2 would give 4, and 0 for the others.
        const bool read = profile == 4;
        EXPECT_EQ(pps.Log2MaxTransformSkipBlockSize, read ? 4 : 2);
        EXPECT_EQ(pps.CrossComponentPredictionEnabledFlag, read);
        EXPECT_EQ(pps.ChromaQpOffsetListEnabledFlag, read);
        EXPECT_EQ(pps.DiffCuChromaQpOffsetDepth, read ? 1 : 0);
        EXPECT_EQ(pps.ChromaQpOffsetListLenMinus1, read ? 1 : 0);
        EXPECT_EQ(pps.CbQpOffsetList, (read ? std::array<int, 5>{1, -2} : std::array<int, 5>{}));
        EXPECT_EQ(pps.CrQpOffsetList, (read ? std::array<int, 5>{3, -4} : std::array<int, 5>{}));
        EXPECT_EQ(pps.Log2SaoOffsetScaleLuma, read ? 1 : 0);
        EXPECT_EQ(pps.Log2SaoOffsetScaleChroma, read ? 2 : 0);
    }
}

// The syntax elements of the first VPS, SPS and PPS of a stream, by name (indices included), as the
// ffmpeg command's trace_headers filter reads them.
std::map<std::string, std::map<std::string, std::int64_t>> TraceHeaders(const QString& Stream) {
    QProcess process;
    // The stream is copied, not decoded, through the trace_headers filter, and the output is
    // thrown away. The filter writes to the log, which ffmpeg sends to standard error. The command
    // must be on the search path.
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), Stream,
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-bsf:v"),
                   QStringLiteral("trace_headers"), QStringLiteral("-f"), QStringLiteral("null"),
                   QStringLiteral("-")});
    // Waits for two minutes at most. A command that fails to start also ends up here; the map then
    // lacks the elements, and the caller's lookups fail by name.
    EXPECT_TRUE(process.waitForFinished(120000) && process.exitCode() == 0);
    static const QRegularExpression prefix(QStringLiteral("^\\[trace_headers @ [0-9a-fx]+\\] "));
    // Matches a line made of bit position, name, bits and value, such as "16
    // sps_max_sub_layers_minus1 001 = 1", and keeps the name and the value. The log prefix has to
    // be removed first, as the pattern starts at the position.
    static const QRegularExpression element(QStringLiteral("^\\d+\\s+(\\S+)\\s+[01]+ = (-?\\d+)$"));
    std::map<std::string, std::map<std::string, std::int64_t>> sections;
    // The set being filled, or null while lines are to be skipped. It points into the outer map,
    // whose elements stay where they are when others are inserted.
    std::map<std::string, std::int64_t>* section = nullptr;
    for (QString line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        line.remove(prefix);
        line = line.trimmed();
        if (line.endsWith(QLatin1String("Parameter Set"))) {
            const std::string name = line.toStdString();
            // Only the first set of a kind is kept. For a repeated one the pointer is null, so its
            // elements do not overwrite those already stored.
            section = sections.count(name) == 0 ? &sections[name] : nullptr;
            continue;
        }
        const QRegularExpressionMatch match = element.match(line);
        if (!match.hasMatch()) {
            // A line of another form ends the section. Otherwise the elements of a slice header or
            // SEI after a parameter set would be added to that set.
            section = nullptr;
            continue;
        }
        if (section != nullptr)
            (*section)[match.captured(1).toStdString()] = match.captured(2).toLongLong();
    }
    return sections;
}

TEST(H265Parser, KeepsTheParameterSetsAsTheFFmpegTraceReadsThem) {
    const char* name = "h265_scaling_lists_192x128.265";
    const QByteArray stream = Fixture(name);
    TH265Parser parser;
    ASSERT_TRUE(parser.AddH265Data(stream.constData(), static_cast<std::uint32_t>(stream.size()), 1.0, true));
    auto trace = TraceHeaders(FixturePath(name));
    const TH265VPS& vps = parser.VPS(0);
    const TH265SPS& sps = parser.SPS(0);
    const TH265PPS& pps = parser.PPS(0);
    ASSERT_TRUE(vps.Parsed && sps.Parsed && pps.Parsed);
    const TH265VUI& vui = sps.VUI;
    const auto& general = sps.ProfileTierLevel.General;
    struct Field {
        const char* Section;
        const char* Element;
        std::int64_t Value;
    };
    const char* v = "Video Parameter Set";
    const char* s = "Sequence Parameter Set";
    const char* p = "Picture Parameter Set";
    // Pairs an element with the parser's field turned back into its coded form. Fields that hold
    // the real value have the offset taken off again, such as BitDepth - 8, or are halved, such as
    // BetaOffset / 2. The latency fields are compared as they stand, since they keep the coded
    // value with its one added.
    const Field fields[] = {
        {v, "vps_video_parameter_set_id", vps.VPSId},
        {v, "vps_max_layers_minus1", vps.MaxLayers - 1},
        {v, "vps_max_sub_layers_minus1", vps.MaxSubLayers - 1},
        {v, "vps_temporal_id_nesting_flag", vps.TemporalIdNestingFlag},
        {v, "vps_sub_layer_ordering_info_present_flag", vps.SubLayerOrderingInfoPresentFlag},
        {v, "vps_max_dec_pic_buffering_minus1[1]", vps.MaxDecPicBuffering[1] - 1},
        {v, "vps_max_num_reorder_pics[1]", vps.NumReorderPics[1]},
        {v, "vps_max_latency_increase_plus1[1]", vps.MaxLatencyIncrease[1]},
        {v, "vps_max_layer_id", vps.MaxLayerID},
        {v, "vps_num_layer_sets_minus1", vps.NumLayerSets - 1},
        {v, "vps_timing_info_present_flag", vps.TimingInfoPresentFlag},
        {s, "sps_video_parameter_set_id", sps.VPSId},
        {s, "sps_max_sub_layers_minus1", sps.MaxSubLayers - 1},
        {s, "general_profile_idc", general.ProfileIDC},
        {s, "general_tier_flag", general.TierFlag},
        {s, "general_level_idc", general.LevelIDC},
        {s, "general_progressive_source_flag", general.ProgressiveSourceFlag},
        {s, "general_frame_only_constraint_flag", general.FrameOnlyConstraintFlag},
        {s, "sub_layer_level_present_flag[0]", sps.ProfileTierLevel.SubLayerLevelPresentFlag[0]},
        {s, "sps_seq_parameter_set_id", sps.SPSId},
        {s, "chroma_format_idc", sps.ChromaFormatIdc},
        {s, "pic_width_in_luma_samples", sps.Width},
        {s, "pic_height_in_luma_samples", sps.Height},
        {s, "bit_depth_luma_minus8", sps.BitDepth - 8},
        {s, "log2_max_pic_order_cnt_lsb_minus4", sps.Log2MaxPocLsb - 4},
        {s, "sps_max_dec_pic_buffering_minus1[0]", sps.TemporalLayers[0].MaxDecPicBuffering - 1},
        {s, "sps_max_num_reorder_pics[0]", sps.TemporalLayers[0].NumReorderPics},
        {s, "sps_max_latency_increase_plus1[0]", sps.TemporalLayers[0].MaxLatencyIncrease},
        {s, "sps_max_dec_pic_buffering_minus1[1]", sps.TemporalLayers[1].MaxDecPicBuffering - 1},
        {s, "sps_max_num_reorder_pics[1]", sps.TemporalLayers[1].NumReorderPics},
        {s, "sps_max_latency_increase_plus1[1]", sps.TemporalLayers[1].MaxLatencyIncrease},
        {s, "log2_min_luma_coding_block_size_minus3", sps.Log2MinCbSize - 3},
        {s, "log2_diff_max_min_luma_coding_block_size", sps.Log2DiffMaxMinCodingBlockSize},
        {s, "log2_min_luma_transform_block_size_minus2", sps.Log2MinTbSize - 2},
        {s, "log2_diff_max_min_luma_transform_block_size", sps.Log2MaxTrafoSize - sps.Log2MinTbSize},
        {s, "max_transform_hierarchy_depth_inter", sps.MaxTransformHierarchyDepthInter},
        {s, "max_transform_hierarchy_depth_intra", sps.MaxTransformHierarchyDepthIntra},
        {s, "scaling_list_enabled_flag", sps.ScalingListEnableFlag},
        {s, "amp_enabled_flag", sps.AmpEnabledFlag},
        {s, "sample_adaptive_offset_enabled_flag", sps.SaoEnabled},
        {s, "pcm_enabled_flag", sps.PCMEnabledFlag},
        {s, "num_short_term_ref_pic_sets", sps.NbStRps},
        {s, "long_term_ref_pics_present_flag", sps.LongTermRefPicsPresentFlag},
        {s, "sps_temporal_mvp_enabled_flag", sps.SpsTemporalMvpEnabledFlag},
        {s, "strong_intra_smoothing_enabled_flag", sps.SpsStrongIntraSmoothingEnableFlag},
        {s, "vui_parameters_present_flag", sps.VUIPresent},
        {s, "overscan_info_present_flag", vui.OverscanInfoPresentFlag},
        {s, "overscan_appropriate_flag", vui.OversanAppropriateFlag},
        {s, "video_signal_type_present_flag", vui.VideoSignalTypePresentFlag},
        {s, "video_format", vui.VideoFormat},
        {s, "video_full_range_flag", vui.VideoFullRangeFlag},
        {s, "colour_description_present_flag", vui.ColorDescriptionPresentFlag},
        {s, "colour_primaries", vui.ColorPrimaries},
        {s, "transfer_characteristics", vui.TransferCharacteristic},
        {s, "matrix_coefficients", vui.MatrixCoeffs},
        {s, "chroma_loc_info_present_flag", vui.ChromaLocInfoPresentFlag},
        {s, "chroma_sample_loc_type_top_field", vui.ChromaSampleLocTypeTopField},
        {s, "chroma_sample_loc_type_bottom_field", vui.ChromaSampleLocTypeBottomField},
        {s, "neutral_chroma_indication_flag", vui.NeutraChromaIndicationFlag},
        {s, "field_seq_flag", vui.FieldSeqFlag},
        {s, "frame_field_info_present_flag", vui.FrameFieldInfoPresentFlag},
        {s, "default_display_window_flag", vui.DefaultDisplayWindowFlag},
        {s, "vui_timing_info_present_flag", vui.VuiTimingInfoPresentFlag},
        {s, "vui_num_units_in_tick", vui.VuiNumUnitsInTick},
        {s, "vui_time_scale", vui.VuiTimeScale},
        {s, "vui_poc_proportional_to_timing_flag", vui.VuiPocProportionalToTimingFlag},
        {s, "vui_hrd_parameters_present_flag", vui.VuiHrdParametersPresentFlag},
        {s, "bitstream_restriction_flag", vui.BitstreamRestrictionFlag},
        {p, "pps_pic_parameter_set_id", pps.PPSId},
        {p, "pps_seq_parameter_set_id", pps.SPSId},
        {p, "dependent_slice_segments_enabled_flag", pps.DependentSliceSegmentsEnabledFlag},
        {p, "output_flag_present_flag", pps.OutputFlagPresentFlag},
        {p, "num_extra_slice_header_bits", pps.NumExtraSliceHeaderBits},
        {p, "sign_data_hiding_enabled_flag", pps.SignDataHidingFlag},
        {p, "cabac_init_present_flag", pps.CabacInitPresentFlag},
        {p, "num_ref_idx_l0_default_active_minus1", pps.NumRefIdx10DefaultActive - 1},
        {p, "num_ref_idx_l1_default_active_minus1", pps.NumRefIdxL1DefaultActive - 1},
        {p, "init_qp_minus26", pps.PicInitQpMinus26},
        {p, "constrained_intra_pred_flag", pps.ConstrainedIntraPredFlag},
        {p, "transform_skip_enabled_flag", pps.TransformSkipEnabledFlag},
        {p, "cu_qp_delta_enabled_flag", pps.CuQpDeltaEnabledFlag},
        {p, "diff_cu_qp_delta_depth", pps.DiffCuQpDeltaDepth},
        {p, "pps_cb_qp_offset", pps.CbQpOffset},
        {p, "pps_cr_qp_offset", pps.CrQpOffset},
        {p, "pps_slice_chroma_qp_offsets_present_flag", pps.PicSliveLevelChromaQpOffsetsPresentFlag},
        {p, "weighted_pred_flag", pps.WeightedPredFlag},
        {p, "weighted_bipred_flag", pps.WeightedBipredFlag},
        {p, "transquant_bypass_enabled_flag", pps.TransquantBypassEnableFlag},
        {p, "tiles_enabled_flag", pps.TilesEnabledFlag},
        {p, "entropy_coding_sync_enabled_flag", pps.EntropyCodingSyncEnabledFlag},
        {p, "pps_loop_filter_across_slices_enabled_flag", pps.SeqLoopFilterAcrossSlicesEnabledFlag},
        {p, "deblocking_filter_control_present_flag", pps.DeblockingFilterControlPresentFlag},
        {p, "deblocking_filter_override_enabled_flag", pps.DeblockingFilterOverrideEnabledFlag},
        {p, "pps_deblocking_filter_disabled_flag", pps.DisableDbf},
        {p, "pps_beta_offset_div2", pps.BetaOffset / 2},
        {p, "pps_tc_offset_div2", pps.TcOffset / 2},
        {p, "pps_scaling_list_data_present_flag", pps.ScalingListDataPresentFlag},
        {p, "lists_modification_present_flag", pps.ListsModificationPresentFlag},
        {p, "log2_parallel_merge_level_minus2", pps.Log2ParallelMergeLevel - 2},
        {p, "slice_segment_header_extension_present_flag", pps.SliceHeaderExtensionPresentFlag},
    };
    for (const Field& f : fields) {
        const auto& section = trace[f.Section];
        const auto found = section.find(f.Element);
        // Stops at an element the trace lacks, before the iterator is used. A section that is
        // missing altogether is created empty by the lookup above and ends up here too.
        ASSERT_NE(found, section.end()) << f.Section << ": " << f.Element;
        EXPECT_EQ(found->second, f.Value) << f.Element;
    }
    EXPECT_EQ(vui.Sar.Num, 4);
    EXPECT_EQ(vui.Sar.Den, 3);

    // The lists the stream was encoded with (see tools/fixtures/make_media_fixtures.sh), row by row.
    const TH265ScalingList& lists = sps.ScalingList;
    // The intra values rise by 2 per column and 3 per row, so swapped axes show: column 3, row 1
    // is 16 + 6 + 3 = 25, while column 1, row 3 is 16 + 2 + 9 = 27. The inter lists are flat 16.
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x)
            for (std::size_t matrix = 0; matrix < 6; ++matrix)
                EXPECT_EQ(lists.Sl[0][matrix][4 * y + x], matrix < 3 ? 16 + 2 * x + 3 * y : 16)
                    << matrix << ": " << x << "," << y;
    // For 32x32 only matrices 0 and 3 are looked at, the two that are coded at that size; the
    // smaller sizes have six. An inter value at column 2, row 4 is 20 + 8 % 7 = 21.
    for (std::size_t size = 1; size < 4; ++size)
        for (std::size_t matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            for (std::size_t y = 0; y < 8; ++y)
                for (std::size_t x = 0; x < 8; ++x)
                    EXPECT_EQ(lists.Sl[size][matrix][8 * y + x], matrix < 3 ? 16 + x + y : 20 + (x * y) % 7)
                        << size << " " << matrix << ": " << x << "," << y;
            // 8x8 lists have no separate DC value, and size - 2 would wrap around for them. The DC
            // values 12 and 30 differ from the top-left entries 16 and 20, so a DC taken from the
            // list itself would show.
            if (size > 1) {
                EXPECT_EQ(lists.SlDc[size - 2][matrix], matrix < 3 ? 12 : 30) << size << " " << matrix;
            }
        }
}

} // namespace

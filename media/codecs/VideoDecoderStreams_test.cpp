// Decoded streams against the ffmpeg command: every picture the decoders give must be the picture
// that `ffmpeg -pix_fmt bgr24` makes of the same stream, in the same order, none missing. The
// streams are encoded at test time into a temporary folder, or are small fixtures from other
// encoders.
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/VideoDecoder.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/DisplayOrderTestSupport.h"
#include "media/codecs/ElementaryStream.h"
#include "media/parsers/H264Parser.h"
#include "media/parsers/H265Parser.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ReadFixture(const char* name) {
    return ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QLatin1String(name));
}

bool RunFFmpeg(QStringList arguments) {
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-loglevel"));
    arguments.prepend(QStringLiteral("-y"));
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    const bool done = process.waitForFinished(120000);
    EXPECT_TRUE(done && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Every picture of `stream` as the ffmpeg command converts it, BGR rows top-down without padding,
// one after the other (each at its own size).
QByteArray FFmpegPictures(const QString& stream, const QTemporaryDir& folder) {
    const QString output = folder.filePath(QStringLiteral("reference.bgr"));
    if (!RunFFmpeg({QStringLiteral("-i"), stream, QStringLiteral("-autoscale"), QStringLiteral("0"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("bgr24"), QStringLiteral("-f"),
                    QStringLiteral("rawvideo"), output}))
        return {};
    return ReadFile(output);
}

// Compares decoded pictures one by one with the reference pictures.
class TPictureChecker {
public:
    explicit TPictureChecker(QByteArray reference) : reference_(std::move(reference)) {}

    void Check(const TFastDIB& picture) {
        ++pictures_;
        const int rowBytes = picture.Width() * 3;
        ASSERT_EQ(picture.Bpp(), 24);
        ASSERT_LE(offset_ + qsizetype(rowBytes) * picture.AbsHeight(), reference_.size())
            << "picture " << pictures_ << " is more than the ffmpeg command gives";
        for (int y = 0; y < picture.AbsHeight(); ++y) {
            ASSERT_EQ(std::memcmp(picture.Line(y), reference_.constData() + offset_, size_t(rowBytes)), 0)
                << "picture " << pictures_ << ", row " << y;
            offset_ += rowBytes;
        }
    }
    // All reference pictures were matched.
    bool AllSeen() const { return offset_ == reference_.size() && offset_ > 0; }
    int Pictures() const { return pictures_; }

private:
    QByteArray reference_;
    qsizetype offset_ = 0;
    int pictures_ = 0;
};

class VideoDecoderStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        RebindCodecLibraries();
    }
    void TearDown() override {
        ReleaseCodecLibrariesForTest();
        SoftwareDecodingThreads = 1;
    }

    // Encodes `frames` pictures of a moving pattern of `size` with `codec` options; the file name.
    QString Encode(const QString& name, const QString& size, const QString& pixelFormat, int frames,
                   const QStringList& codecOptions) {
        const QString output = folder.filePath(name);
        QStringList arguments{
            QStringLiteral("-f"),        QStringLiteral("lavfi"),
            QStringLiteral("-i"),        QStringLiteral("testsrc2=size=%1:rate=25").arg(size),
            QStringLiteral("-frames:v"), QString::number(frames),
            QStringLiteral("-pix_fmt"),  pixelFormat};
        arguments += codecOptions;
        arguments += output;
        return RunFFmpeg(arguments) ? output : QString();
    }

    // Decodes every frame and then drains the decoder, checking each picture; the number of
    // pictures the drain gave.
    static int DecodeAll(TDynamicVideoDecoder& dynamic, const std::vector<TElementaryFrame>& frames,
                         TPictureChecker& checker, int* latencyBeforeDrain = nullptr) {
        TFastDIB picture;
        for (const TElementaryFrame& frame : frames) {
            const TDecodeResult result = dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture);
            EXPECT_NE(result, drFailed);
            if (result == drOK)
                checker.Check(picture);
        }
        if (latencyBeforeDrain)
            *latencyBeforeDrain = dynamic.GetFrameDecodingLatency();
        int drained = 0;
        for (TDecodeResult result = dynamic.DrainVideoFrame(&picture); result == drOK;
             result = dynamic.DrainVideoFrame(&picture)) {
            checker.Check(picture);
            ++drained;
        }
        return drained;
    }

    // Decodes every frame, frame i tagged `firstTag` + i, then drains the decoder, checking each
    // picture; the tags the pictures named, in the order they came.
    static std::vector<int64_t> DecodeTagged(TDynamicVideoDecoder& dynamic,
                                             const std::vector<TElementaryFrame>& frames,
                                             TPictureChecker& checker, int64_t firstTag) {
        std::vector<int64_t> tags;
        TFastDIB picture;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const TDecodeResult result =
                dynamic.DecodeVideoFrame(frames[i].VideoFrame(), &picture, firstTag + int64_t(i));
            EXPECT_NE(result, drFailed) << "frame " << i;
            if (result == drOK) {
                checker.Check(picture);
                tags.push_back(dynamic.PictureTag());
            }
        }
        while (dynamic.DrainVideoFrame(&picture) == drOK) {
            checker.Check(picture);
            tags.push_back(dynamic.PictureTag());
        }
        return tags;
    }

    QTemporaryDir folder;
    TScopedSettingsStores settings;
};

const QStringList X264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"),
                       QStringLiteral("0"),    QStringLiteral("-f"),      QStringLiteral("h264")};

QStringList X264With(QStringList options) {
    return options + X264;
}

} // namespace

// Widths whose rows leave the converter's blocks a part of a block (with 4:2:0, 4:2:2 and 4:4:4
// colour), and streams that signal the BT.709 matrix or the full range (also without a "J" pixel
// format): each picture exactly as the ffmpeg command gives it.
TEST_F(VideoDecoderStreamsTest, PicturesEqualTheFFmpegCommandForEveryChromaFormatAndColourDescription) {
    struct Case {
        const char* name;
        const char* size;
        const char* pixelFormat;
        QStringList options;
    };
    const Case cases[] = {
        {"width mod 16 of 10, 4:2:0", "170x16", "yuv420p", {}},
        {"width mod 16 of 6, 4:2:0", "166x16", "yuv420p", {}},
        {"width mod 16 of 8, 4:2:2", "200x16", "yuv422p", {}},
        {"width mod 16 of 10, 4:4:4", "250x16", "yuv444p", {}},
        {"1918 wide", "1918x8", "yuv420p", {}},
        {"BT.709",
         "64x48",
         "yuv420p",
         {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
          QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709")}},
        {"full range, 10 bits",
         "64x48",
         "yuv420p10le",
         {QStringLiteral("-color_range"), QStringLiteral("pc")}},
        {"BT.709 full range, 4:2:2",
         "64x48",
         "yuv422p",
         {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_range"),
          QStringLiteral("pc")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stream = Encode(QStringLiteral("stream.h264"), QLatin1String(c.size),
                                      QLatin1String(c.pixelFormat), 3, X264With(c.options));
        ASSERT_FALSE(stream.isEmpty());
        TPictureChecker checker(FFmpegPictures(stream, folder));
        TDynamicVideoDecoder dynamic;
        DecodeAll(dynamic, SplitElementaryStream(vcH264, ReadFile(stream)), checker);
        EXPECT_EQ(checker.Pictures(), 3);
        EXPECT_TRUE(checker.AllSeen());
    }
}

// The H.265 fixtures from another encoder: dependent slice segments (also with wavefronts) and a
// switch to another sequence parameter set at another size. Framed by the H.265 parser from the
// whole stream and from chunks of 1, 7 and 1000 bytes, then decoded: every picture as the ffmpeg
// command gives it, and the parser reports the size in use.
TEST_F(VideoDecoderStreamsTest, H265StreamsFramedByTheParserDecodeWhateverTheChunking) {
    struct Case {
        const char* file;
        int pictures;
        int width;
        int height;
    };
    for (const Case& c : {Case{"dependent_slice_segments_200x120.h265", 8, 200, 120},
                          Case{"wpp_dependent_slices_256x128.h265", 8, 256, 128},
                          Case{"sps_id_switch_176x144_to_320x240.h265", 30, 320, 240}}) {
        const QString path = QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QLatin1String(c.file);
        const QByteArray reference = FFmpegPictures(path, folder);
        QByteArray stream = ReadFile(path);
        // The last picture is complete once a parameter set follows it, itself complete once a
        // start code follows: the stream's own video parameter set and an access unit delimiter.
        const int vpsEnd =
            FindH265StartCode(reinterpret_cast<const uint8_t*>(stream.constData()), int(stream.size()), 3);
        stream += stream.left(vpsEnd) + QByteArray("\x00\x00\x01\x46\x01\x50", 6);
        for (const int chunk : {int(stream.size()), 1, 7, 1000}) {
            SCOPED_TRACE(std::string(c.file) + " in chunks of " + std::to_string(chunk));
            TH265Parser parser;
            std::vector<TElementaryFrame> frames;
            parser.OnFrame = [&frames](TH265Parser*, const TVideoFrame& frame) {
                frames.push_back(
                    {QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len), frame.FrameType});
            };
            for (qsizetype at = 0; at < stream.size(); at += chunk)
                parser.AddH265Data(stream.constData() + at,
                                   uint32_t(std::min<qsizetype>(chunk, stream.size() - at)), 1.0, true);
            EXPECT_EQ(parser.GetWidth(), c.width);
            EXPECT_EQ(parser.GetHeight(), c.height);
            TPictureChecker checker(reference);
            TDynamicVideoDecoder dynamic;
            DecodeAll(dynamic, frames, checker);
            EXPECT_EQ(checker.Pictures(), c.pictures);
            EXPECT_TRUE(checker.AllSeen());
        }
    }
}

// An H.264 stream whose B pictures are themselves references, without a bitstream restriction
// that says how far pictures are shown out of order, and with a picture shown before the IDR it
// follows. Framed by libavcodec's splitter and by the H.264 parser (whole and in chunks of 1 and
// 7 bytes), decoded with 1 and 4 threads: every picture as the ffmpeg command gives it, each
// naming its own frame, in the order of the pictures' order counts.
TEST_F(VideoDecoderStreamsTest, H264ReferenceBPicturesComeOutInDisplayOrderWhateverTheRoute) {
    const QString path = QStringLiteral(KESTROVA_FIXTURES_DIR "/media/hierarchical_b_refs_168x120.h264");
    const QByteArray reference = FFmpegPictures(path, folder);
    QByteArray stream = ReadFile(path);
    ASSERT_FALSE(stream.isEmpty());
    // The frames in decoding order, in the order they are shown.
    const std::vector<int64_t> displayOrder{0, 3, 2, 4, 1, 6, 5, 9, 8, 10, 7, 11};
    struct Route {
        std::string name;
        std::vector<TElementaryFrame> frames;
    };
    std::vector<Route> routes{{"splitter", SplitElementaryStream(vcH264, stream)}};
    // The parser finishes the last picture when an access unit delimiter follows it.
    stream += QByteArray("\x00\x00\x00\x01\x09\x10\x00\x00\x00\x01\x09\x10", 12);
    for (const int chunk : {int(stream.size()), 1, 7}) {
        Route route{"parser in chunks of " + std::to_string(chunk), {}};
        TH264StreamParser parser;
        parser.OnFrame = [&route](TH264StreamParser*, const TVideoFrame& frame) {
            route.frames.push_back(
                {QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len), frame.FrameType});
        };
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            ASSERT_TRUE(parser.AddH264Data(stream.constData() + at,
                                           uint32_t(std::min<qsizetype>(chunk, stream.size() - at)), 1.0));
        routes.push_back(std::move(route));
    }
    for (const Route& route : routes) {
        ASSERT_EQ(route.frames.size(), displayOrder.size()) << route.name;
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(route.name + ", threads " + std::to_string(threads));
            SoftwareDecodingThreads = threads;
            TDynamicVideoDecoder dynamic;
            TPictureChecker checker(reference);
            EXPECT_EQ(DecodeTagged(dynamic, route.frames, checker, 0), displayOrder);
            EXPECT_TRUE(checker.AllSeen());
        }
    }
}

// A decoder that reorders pictures holds the last ones back: the drain gives exactly as many as
// the decoder said it held, so every picture of the recording is shown, in order. After the drain
// the decoder takes the stream again from its start, as after a jump.
TEST_F(VideoDecoderStreamsTest, DrainGivesEveryPictureTheDecoderHeldBack) {
    struct Case {
        const char* name;
        TVideoCompressionType compression;
        QStringList options;
    };
    const Case cases[] = {
        {"H.264 with B-frames",
         vcH264,
         {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("3"),
          QStringLiteral("-g"), QStringLiteral("16"), QStringLiteral("-f"), QStringLiteral("h264")}},
        {"H.265 random access",
         vcH265,
         {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
          QStringLiteral("bframes=4:keyint=16:log-level=error"), QStringLiteral("-f"),
          QStringLiteral("hevc")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stream = Encode(QStringLiteral("reordered.bin"), QStringLiteral("64x48"),
                                      QStringLiteral("yuv420p"), 20, c.options);
        ASSERT_FALSE(stream.isEmpty());
        const QByteArray reference = FFmpegPictures(stream, folder);
        const std::vector<TElementaryFrame> frames = SplitElementaryStream(c.compression, ReadFile(stream));
        TDynamicVideoDecoder dynamic;
        for (int pass = 0; pass < 2; ++pass) {
            TPictureChecker checker(reference);
            int latency = 0;
            const int drained = DecodeAll(dynamic, frames, checker, &latency);
            EXPECT_GT(drained, 0);
            if (c.compression == vcH264) {
                EXPECT_EQ(drained, latency);
            }
            EXPECT_EQ(checker.Pictures(), 20);
            EXPECT_TRUE(checker.AllSeen());
        }
        // A jump in the middle of a drain: the pictures still held are dropped, and the frames
        // after the jump start afresh.
        TFastDIB picture;
        for (const TElementaryFrame& frame : frames)
            dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture);
        ASSERT_EQ(dynamic.DrainVideoFrame(&picture), drOK);
        TPictureChecker afterJump(reference);
        DecodeAll(dynamic, frames, afterJump);
        EXPECT_EQ(afterJump.Pictures(), 20);
    }
}

// Pictures come out in display order, so with B-frames the picture a frame gives is often an
// earlier frame's: each one names the frame it belongs to by the tag that frame went in with,
// also the pictures the drain gives, and also after the drain, when the stream starts again.
TEST_F(VideoDecoderStreamsTest, EachPictureNamesTheFrameItBelongsTo) {
    for (const int bFrames : {1, 2}) {
        SCOPED_TRACE(bFrames);
        const QString stream = Encode(
            QStringLiteral("b.m4v"), QStringLiteral("64x48"), QStringLiteral("yuv420p"), 20,
            {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-bf"), QString::number(bFrames),
             QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-f"), QStringLiteral("m4v")});
        ASSERT_FALSE(stream.isEmpty());
        const std::vector<TElementaryFrame> frames = SplitElementaryStream(vcMPEG4, ReadFile(stream));
        ASSERT_EQ(frames.size(), 20u);
        std::vector<QByteArray> bytes;
        for (const TElementaryFrame& frame : frames)
            bytes.push_back(frame.Data);
        const std::vector<int> positions = MPEG4DisplayPositions(bytes);
        std::vector<int64_t> expected(frames.size(), -1);
        for (std::size_t i = 0; i < frames.size(); ++i)
            expected[std::size_t(positions[i])] = 100 + int64_t(i);
        const QByteArray reference = FFmpegPictures(stream, folder);
        TDynamicVideoDecoder dynamic;
        for (int pass = 0; pass < 2; ++pass) {
            TPictureChecker checker(reference);
            EXPECT_EQ(DecodeTagged(dynamic, frames, checker, 100), expected);
            EXPECT_TRUE(checker.AllSeen());
        }
    }
}

// Slice threads hold no picture back: whatever the thread count, a stream without reordering
// gives its picture for each frame and the decoder says it holds none.
TEST_F(VideoDecoderStreamsTest, LatencyIsWhatTheDecoderHoldsWhateverTheThreadCount) {
    const std::vector<TElementaryFrame> frames =
        SplitElementaryStream(vcH264, ReadFixture("h264_64x48_ipp.h264"));
    ASSERT_EQ(frames.size(), 3u);
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        SoftwareDecodingThreads = threads;
        TDynamicVideoDecoder dynamic;
        TFastDIB picture;
        for (const TElementaryFrame& frame : frames) {
            EXPECT_EQ(dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture), drOK);
            EXPECT_EQ(dynamic.GetFrameDecodingLatency(), 0);
        }
        EXPECT_EQ(dynamic.DrainVideoFrame(&picture), drNotEnoughData);
    }
}

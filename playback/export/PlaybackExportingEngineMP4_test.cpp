// The MP4 engine's files are decoded by ffmpeg: recorded video must come out bit for bit as
// recorded, re-encoded video must keep every picture in order with what was burnt in, and
// failures must reach the export as events. With the AVI and JPEG engines beside it: what each
// says of the frames it is given, and how far its files hold each kind of frame.
#include "playback/export/PlaybackExportingEngineMP4.h"

#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportOverlays.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/PlaybackExportingEngineAVI.h"
#include "playback/export/PlaybackExportingEngineJPEG.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>

namespace {

// The hash of every decoded picture, in order.
QStringList PictureHashes(const QString& path) {
    const TToolRun run =
        RunMediaTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    QStringList hashes;
    for (const QByteArray& line : run.Out.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
    return hashes;
}

class PlaybackExportingEngineMP4Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        stream_ =
            new std::vector<TElementaryFrame>(NumberedElementaryStream(*folder_, 160, 120, 20, 10, true));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }
    void SetUp() override {
        ASSERT_EQ(stream_->size(), 20u);
        config_.MediaFormat = efMP4;
    }
    QString Camera() const { return dir_.filePath(QStringLiteral("Media 1/Camera 1")); }
    QString File(int n) const { return Camera() + QStringLiteral("/Video_%1.mp4").arg(n); }
    static std::vector<TEngineTestFrame> Recorded() {
        std::vector<std::int64_t> times;
        for (int i = 0; i < 20; ++i)
            times.push_back(40 * i);
        return PicturesAt(*stream_, times);
    }
    // The recorded stream as a file ffmpeg reads.
    QString RecordedFile() const {
        const QString path = dir_.filePath("recorded.h264");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const TElementaryFrame& frame : *stream_)
            file.write(frame.Data);
        return path;
    }

    // Recorded picture Number at Ms after the start.
    static TEngineTestFrame Picture(int Number, std::int64_t Ms) {
        return PicturesAt({(*stream_)[std::size_t(Number)]}, {Ms}).front();
    }
    // The same key frame without the parameter sets in front of it.
    static TEngineTestFrame WithoutParameterSets(int Number, std::int64_t Ms) {
        TEngineTestFrame frame = Picture(Number, Ms);
        frame.Data = SplitH264ParameterSets(frame.Data).Picture;
        return frame;
    }
    // A picture whose bytes were overwritten in the recording: no picture can be made of them.
    static TEngineTestFrame Damaged(std::int64_t Ms) {
        return {mkVideo, (*stream_)[1].FrameType, IncMilliSecond(EngineTestStart, Ms), QByteArray(400, 'x')};
    }
    // A picture or a block of G.711 sound stored without bytes.
    static TEngineTestFrame Empty(TMediaKind Kind, std::int64_t Ms) {
        return {
            Kind, Kind == mkVideo ? (*stream_)[12].FrameType : 101, IncMilliSecond(EngineTestStart, Ms), {}};
    }
    // 20 ms of G.711 sound, and a block of analytics metadata.
    static TEngineTestFrame Sound(std::int64_t Ms) {
        return {mkAudio, 101, IncMilliSecond(EngineTestStart, Ms), QByteArray(160, char(0x55))};
    }
    static TEngineTestFrame Metadata(std::int64_t Ms) {
        return {mkMetadata, 1, IncMilliSecond(EngineTestStart, Ms), QByteArray("meta")};
    }

    static QTemporaryDir* folder_;
    static std::vector<TElementaryFrame>* stream_;
    QTemporaryDir dir_;
    TPlaybackExportConfigData config_;
};

QTemporaryDir* PlaybackExportingEngineMP4Test::folder_ = nullptr;
std::vector<TElementaryFrame>* PlaybackExportingEngineMP4Test::stream_ = nullptr;

TEST_F(PlaybackExportingEngineMP4Test, KeepsTheRecordedVideoUnlessSomethingMustBeBurntIn) {
    const QStringList recorded = PictureHashes(RecordedFile());
    ASSERT_EQ(recorded.size(), 20);
    struct TCase {
        const char* Name;
        bool Transcode;
        TVideoCompressionType Format;
        bool UserWatermark;
        bool ExportWatermark;
        const char* Codec;
    };
    const TCase cases[] = {
        {"as recorded", false, vcH264, false, false, "h264"},
        {"user watermark", false, vcH264, true, false, "h264"},
        {"export watermark, in the configured format", false, vcMPEG4, false, true, "mpeg4"},
        {"transcoding to MPEG-4", true, vcMPEG4, false, false, "mpeg4"},
        {"transcoding to JPEG", true, vcJPEG, false, false, "mjpeg"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        config_.MP4Options.Transcode.Active = c.Transcode;
        config_.MP4Options.Transcode.Format = c.Format;
        bool transcoded = false;
        {
            TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
            mp4.Engine->UserWatermark.UseWatermark = c.UserWatermark;
            mp4.Engine->ExportWatermark.UseWatermark = c.ExportWatermark;
            for (bool written : mp4.Export(Recorded()))
                EXPECT_TRUE(written);
            EXPECT_TRUE(mp4.Events.empty());
            transcoded = mp4.Engine->Transcoder() != nullptr;
            EXPECT_GT(mp4.Engine->ExportedBytes(), 0);
        }
        EXPECT_EQ(transcoded, c.Transcode || c.UserWatermark || c.ExportWatermark);
        const TReadBackVideo video = ReadVideo(File(1));
        EXPECT_EQ(video.CodecName, c.Codec);
        std::vector<int> numbers(20);
        std::iota(numbers.begin(), numbers.end(), 0);
        EXPECT_EQ(video.Numbers, numbers);
        if (transcoded) {
            EXPECT_NE(PictureHashes(File(1)), recorded);
        } else {
            EXPECT_EQ(PictureHashes(File(1)), recorded) << "the recorded pictures, bit for bit";
        }
    }
}

TEST_F(PlaybackExportingEngineMP4Test, APrivacyMaskIsBurntIntoEveryPicture) {
    {
        TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
        TCameraDataPrivacyMask mask;
        mask.Mask = QStringLiteral("4x4,1,3,1,3-");
        mask.MaskType = pmOpaque;
        mp4.Engine->FiltersEngine().SetSettings(TCameraDataImage{}, mask);
        mp4.Export(Recorded());
        ASSERT_NE(mp4.Engine->Transcoder(), nullptr);
    }
    const TToolRun decoded =
        RunMediaTool("ffmpeg", {"-v", "error", "-i", File(1), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_EQ(decoded.Out.size(), 160 * 120 * 20);
    for (int picture = 0; picture < 20; ++picture)
        // The middle half of the moving pattern, a few pixels inside the mask's edges.
        for (int y = 34; y < 86; ++y)
            for (int x = 44; x < 116; ++x)
                ASSERT_LT(std::uint8_t(decoded.Out[picture * 160 * 120 + y * 160 + x]), 24)
                    << picture << " " << x << "," << y;
}

// A picture nothing is drawn on skips the drawing hook, and comes out of every target the same
// picture as one that went through it: same number, same content as recorded (the H.264 target
// takes the decoded planes as they are, the others convert them).
TEST_F(PlaybackExportingEngineMP4Test, APictureNothingIsDrawnOnKeepsItsContent) {
    RebindCodecLibraries();
    struct TCase {
        const char* Name;
        TVideoCompressionType Format;
        std::int32_t Side; // -1 keeps the size
        bool Draws;
        double Noise; // the most mean difference per sample the codec's own loss makes
    };
    const TCase cases[] = {
        {"H.264, drawn on", vcH264, -1, true, 4},
        {"H.264, nothing drawn", vcH264, -1, false, 4},
        {"H.264 resized, nothing drawn", vcH264, 80, false, 0},
        {"MPEG-4, nothing drawn", vcMPEG4, -1, false, 6},
        {"JPEG, nothing drawn", vcJPEG, -1, false, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinearVideoTranscoder transcoder;
        int drawn = 0;
        transcoder.OnFrame = [&drawn](TLinearVideoTranscoder*, const TVideoFrame&, TFastDIB&) { ++drawn; };
        transcoder.DrawsOnFrame = [&c] { return c.Draws; };
        transcoder.Init(c.Side, c.Side, true, 90, c.Format);
        TDynamicVideoDecoder recorded;
        TDynamicVideoDecoder exported;
        TFastDIB expected;
        TFastDIB picture;
        for (int i = 0; i < 20; ++i) {
            const TVideoFrame input = (*stream_)[std::size_t(i)].VideoFrame();
            TVideoFrame output;
            ASSERT_EQ(transcoder.Transcode(input, output), vtOK) << i;
            ASSERT_EQ(exported.DecodeVideoFrame(output, &picture), drOK) << i;
            ASSERT_EQ(recorded.DecodeVideoFrame(input, &expected), drOK) << i;
            ASSERT_EQ(picture.Width(), c.Side < 0 ? 160 : c.Side);
            // The numbers are read at the recorded size only.
            if (c.Side >= 0)
                continue;
            EXPECT_EQ(PictureNumber(picture), i);
            // Mean difference per sample beside the recorded picture: coding noise only (a colour
            // shift or a misplaced plane is many times more).
            double difference = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160 * 3; ++x)
                    difference += std::abs(int(picture.Line(y)[x]) - int(expected.Line(y)[x]));
            EXPECT_LT(difference / (160 * 120 * 3), c.Noise) << i;
        }
        EXPECT_EQ(drawn, c.Draws ? 20 : 0);
    }
}

// The engine skips the drawing only while every overlay would leave the picture as it is.
TEST_F(PlaybackExportingEngineMP4Test, DrawsOnlyWhatTheExportBurnsIn) {
    TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
    TPlaybackExportingEngineMP4& engine = *mp4.Engine;
    const TExportCameraInfoPainter before = SetExportCameraInfoPainter({});
    EXPECT_FALSE(ExportOverlaysDraw(engine)) << "caption asked for, but no painter";
    SetExportCameraInfoPainter([](TFastDIB&, const QString&, TDateTime) {});
    EXPECT_TRUE(ExportOverlaysDraw(engine)) << "caption";
    engine.DrawCaption = false;
    EXPECT_FALSE(ExportOverlaysDraw(engine)) << "painter, no caption";
    SetExportCameraInfoPainter(before);
    engine.UserWatermark.UseWatermark = true;
    EXPECT_TRUE(ExportOverlaysDraw(engine)) << "user watermark";
    engine.UserWatermark.UseWatermark = false;
    engine.ExportWatermark.UseWatermark = true;
    EXPECT_TRUE(ExportOverlaysDraw(engine)) << "export watermark";
    engine.ExportWatermark.UseWatermark = false;
    const auto filtered =
        [&engine](const std::function<void(TCameraDataImage&, TCameraDataPrivacyMask&)>& set) {
            TCameraDataImage image;
            TCameraDataPrivacyMask mask;
            set(image, mask);
            engine.FiltersEngine().SetSettings(image, mask);
            return ExportOverlaysDraw(engine);
        };
    EXPECT_FALSE(filtered([](TCameraDataImage&, TCameraDataPrivacyMask&) {})) << "default image settings";
    EXPECT_TRUE(filtered(
        [](TCameraDataImage&, TCameraDataPrivacyMask& m) { m.Mask = QStringLiteral("4x4,1,3,1,3-"); }));
    EXPECT_TRUE(
        filtered([](TCameraDataImage& i, TCameraDataPrivacyMask&) { i.Attributes.Saturation = 128; }));
    EXPECT_TRUE(filtered([](TCameraDataImage& i, TCameraDataPrivacyMask&) { i.Attributes.Brightness = 10; }));
    EXPECT_TRUE(filtered([](TCameraDataImage& i, TCameraDataPrivacyMask&) { i.Filters.Flop = true; }));
    EXPECT_TRUE(
        filtered([](TCameraDataImage& i, TCameraDataPrivacyMask&) { i.Filters.Deinterlacing = true; }));
}

TEST_F(PlaybackExportingEngineMP4Test, MapsTheQualityOntoEachEncodersScale) {
    struct TCase {
        std::int32_t Quality;
        std::int32_t JPEG;
        std::int32_t MPEG4;
        std::int32_t H264;
    };
    // 50: 47.5 and 26.5 round to the even 48 and 26.
    for (const TCase& c :
         {TCase{50, 40, 48, 26}, TCase{70, 52, 66, 37}, TCase{100, 70, 95, 53}, TCase{1, 11, 1, 1}}) {
        SCOPED_TRACE(c.Quality);
        EXPECT_EQ(TLinearVideoTranscoder::EncoderQuality(vcJPEG, c.Quality), c.JPEG);
        EXPECT_EQ(TLinearVideoTranscoder::EncoderQuality(vcMPEG4, c.Quality), c.MPEG4);
        EXPECT_EQ(TLinearVideoTranscoder::EncoderQuality(vcH264, c.Quality), c.H264);
        EXPECT_EQ(TLinearVideoTranscoder::EncoderQuality(vcH265, c.Quality), c.Quality);
    }
    TLinearVideoTranscoder transcoder;
    TVideoFrame input;
    TVideoFrame output;
    EXPECT_EQ(transcoder.Transcode(input, output), vtNotInitialized);
    transcoder.Init(-1, -1, true, 150, vcJPEG);
    EXPECT_EQ(transcoder.Quality(), 100);
}

TEST_F(PlaybackExportingEngineMP4Test, OpensTheNextFileWhenThePictureSizeChanges) {
    QTemporaryDir other;
    const std::vector<TElementaryFrame> small = NumberedElementaryStream(other, 96, 64, 10, 10);
    std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, {0, 40, 80, 120, 160});
    const std::vector<TEngineTestFrame> after = PicturesAt(small, {200, 240, 280});
    frames.insert(frames.end(), after.begin(), after.end());
    {
        TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
        for (bool written : mp4.Export(frames))
            EXPECT_TRUE(written);
    }
    EXPECT_EQ(QDir(Camera()).entryList({"*.mp4"}), (QStringList{"Video_1.mp4", "Video_2.mp4"}));
    EXPECT_EQ(ReadVideo(File(1)).Numbers, (std::vector<int>{0, 1, 2, 3, 4}));
    const TReadBackVideo second = ReadVideo(File(2));
    EXPECT_EQ(second.Width, 96);
    EXPECT_EQ(second.Numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(PlaybackExportingEngineMP4Test, ReportsAnEncoderThatCannotBeMadeButNotFramesBeforeAKeyFrame) {
    const std::vector<TEngineTestFrame> recorded = Recorded();
    TEngineTestFrame metadata{mkMetadata, 1, EngineTestStart, QByteArray("meta")};
    config_.MP4Options.Transcode.Active = true;
    {
        TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
        // Frames 1 to 9 depend on the key frame 0 the export does not have.
        const std::vector<TEngineTestFrame> deltas(recorded.begin() + 1, recorded.begin() + 10);
        for (bool written : mp4.Export(deltas))
            EXPECT_FALSE(written);
        EXPECT_EQ(mp4.Export({metadata}), std::vector<bool>{false});
        EXPECT_TRUE(mp4.Events.empty());
        EXPECT_TRUE(mp4.Export({recorded[10]}).front());
    }
    config_.MP4Options.Transcode.Format = vcH265;
    TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
    EXPECT_EQ(mp4.Export({recorded[0]}), std::vector<bool>{false});
    EXPECT_EQ(mp4.Events, std::vector<std::uint8_t>{ExportEventMP4WriteFailure}) << "no H.265 encoder here";
}

TEST_F(PlaybackExportingEngineMP4Test, LeavesNoVideoFileForACameraWithNothingToShowInThePeriod) {
    const std::vector<TEngineTestFrame> recorded = Recorded();
    const TEngineTestFrame metadata{mkMetadata, 1, EngineTestStart, QByteArray("meta")};
    struct TCase {
        const char* Name;
        std::vector<TEngineTestFrame> Frames;
    };
    const std::vector<TCase> cases{
        {"no frame", {}},
        {"metadata only", {metadata}},
        {"pictures that depend on a key frame the period lacks",
         std::vector<TEngineTestFrame>(recorded.begin() + 1, recorded.begin() + 10)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir into;
        const QString camera = into.filePath(QStringLiteral("Media 1/Camera 1"));
        {
            TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, camera);
            mp4.Export(c.Frames);
            EXPECT_EQ(mp4.Engine->Finish(), 0);
            EXPECT_TRUE(mp4.Events.empty());
        }
        EXPECT_EQ(QDir(camera).entryList({"*.mp4"}), QStringList{});
    }
    // A camera with one picture keeps its file.
    {
        TEngineUnderTest<TPlaybackExportingEngineMP4> mp4(config_, Camera());
        EXPECT_TRUE(mp4.Export({recorded[0]}).front());
        EXPECT_EQ(mp4.Engine->Finish(), 0);
    }
    EXPECT_EQ(ReadVideo(File(1)).Numbers, std::vector<int>{0});
}

// When the disk fills up, the export counts as written only the pictures its files hold: those
// of the blocks written, in the files closed before and in the one the room ran out in, and none
// of a file whose index found no room. Video_1.mp4 holds 20 pictures; Video_2.mp4, of another
// size, takes the rest, a few blocks of them.
TEST_F(PlaybackExportingEngineMP4Test, CountsAsWrittenOnlyThePicturesItsFilesHold) {
    QTemporaryDir other;
    const std::vector<TElementaryFrame> large = NumberedElementaryStream(other, 176, 144, 320, 1, true);
    ASSERT_EQ(large.size(), 320u);
    std::vector<TEngineTestFrame> frames = Recorded();
    std::vector<std::int64_t> times;
    for (int i = 0; i < 320; ++i)
        times.push_back(800 + 40 * i);
    const std::vector<TEngineTestFrame> after = PicturesAt(large, times);
    frames.insert(frames.end(), after.begin(), after.end());
    std::vector<int> numbers(20);
    std::iota(numbers.begin(), numbers.end(), 0);
    numbers.resize(340);
    std::iota(numbers.begin() + 20, numbers.end(), 0);

    enum THeld { hEvery, hFirstFile, hPart };
    struct TCase {
        const char* Name;
        int Kilobytes;   // a disk of its own that small; 0: room
        bool IndexShort; // Video_2.mp4 may not grow to its whole size: one byte short
        THeld Held;
    };
    const TCase cases[] = {
        {"room for every picture", 0, false, hEvery},
        {"the first block of Video_2.mp4 finds no room", 512, false, hFirstFile},
        {"the disk fills up in the second block", 1536, false, hPart},
        {"the index of Video_2.mp4 finds no room", 0, true, hFirstFile},
    };
    qint64 whole = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<TExportIntoDisk> disk =
            ExportIntoDisk<TPlaybackExportingEngineMP4>(c.Kilobytes, c.IndexShort ? rlim_t(whole - 1) : 0,
                                                        config_, frames, numbers, QStringLiteral("mp4"));
        if (!disk)
            continue; // no small disk where the process may not mount one
        EXPECT_EQ(disk->Files, 2);
        switch (c.Held) {
        case hEvery:
            EXPECT_EQ(disk->Run.Failure, 0);
            whole = disk->LargestFile;
            break;
        case hFirstFile:
            EXPECT_EQ(disk->Run.Failure, ExportEventMP4WriteFailure);
            EXPECT_EQ(disk->Held.size(), 20u) << "Video_1.mp4 whole";
            break;
        case hPart:
            EXPECT_EQ(disk->Run.Failure, ExportEventMP4WriteFailure);
            EXPECT_GT(disk->Held.size(), 20u);
            EXPECT_LT(disk->Held.size(), disk->Run.Taken);
            break;
        }
    }
}

} // namespace

namespace {

TEST(PlaybackExportingEngineFactoryFormats, CreatesTheEngineOfEachTranscodingFormat) {
    QTemporaryDir dir;
    TPlaybackExportConfigData config;
    config.MediaFormat = efMP4;
    EXPECT_TRUE(dynamic_cast<TPlaybackExportingEngineMP4*>(
        TPlaybackExportingEngineFactory::CreateEngine(config, dir.filePath("a"), 1).get()));
    config.MediaFormat = efAvi;
    EXPECT_TRUE(dynamic_cast<TPlaybackExportingEngineAVI*>(
        TPlaybackExportingEngineFactory::CreateEngine(config, dir.filePath("b"), 1).get()));
    config.MediaFormat = efJPEG;
    EXPECT_TRUE(dynamic_cast<TPlaybackExportingEngineJPEG*>(
        TPlaybackExportingEngineFactory::CreateEngine(config, dir.filePath("c"), 1).get()));
}

} // namespace

namespace {

// 20 ms blocks of 16-bit mono sound at 8000 Hz, silent but for a 1 kHz tone from BurstMs for
// 200 ms; the blocks from StartMs to EndMs.
std::vector<TEngineTestFrame> ToneBurst(std::int64_t StartMs, std::int64_t EndMs, std::int64_t BurstMs) {
    std::vector<TEngineTestFrame> blocks;
    for (std::int64_t ms = StartMs; ms < EndMs; ms += 20) {
        QByteArray samples;
        for (int i = 0; i < 160; ++i) {
            const std::int64_t at = ms * 8 + i;
            const bool tone = at >= BurstMs * 8 && at < (BurstMs + 200) * 8;
            const auto v =
                std::int16_t(tone ? std::lround(12000.0 * std::sin(2 * M_PI * 1000.0 * at / 8000)) : 0);
            samples.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
        blocks.push_back(PCMBlock(ms, samples, 1, 8000, 16));
    }
    return blocks;
}

// The first sample of the decoded sound (16-bit mono) louder than a quarter of the tone.
std::int64_t FirstLoudSample(const QByteArray& Samples) {
    for (qsizetype i = 0; i + 1 < Samples.size(); i += 2) {
        const auto v = std::int16_t(std::uint8_t(Samples[i]) | std::uint8_t(Samples[i + 1]) << 8);
        if (std::abs(v) > 3000)
            return i / 2;
    }
    return -1;
}

} // namespace

// Pictures and sound recorded together come out together: a tone burst at a known time is heard
// within one block of the codec of that time from the first picture, and the sound lasts to its
// last recorded block, in an MP4 (sound encoded to AAC) as in an AVI (sound as it was recorded).
TEST_F(PlaybackExportingEngineMP4Test, SoundStaysInStepWithThePicturesToItsLastBlock) {
    QTemporaryDir pictures;
    // 4 s of pictures every 40 ms from time 0, and sound over the same 4 s with a burst at 2 s.
    const std::vector<TElementaryFrame> stream = NumberedElementaryStream(pictures, 160, 120, 100, 25, true);
    ASSERT_EQ(stream.size(), 100u);
    std::vector<std::int64_t> times;
    for (int i = 0; i < 100; ++i)
        times.push_back(40 * i);
    std::vector<TEngineTestFrame> frames = PicturesAt(stream, times);
    const std::vector<TEngineTestFrame> sound = ToneBurst(0, 4000, 2000);
    frames.insert(frames.end(), sound.begin(), sound.end());
    std::stable_sort(frames.begin(), frames.end(), [](const TEngineTestFrame& a, const TEngineTestFrame& b) {
        return a.Timestamp < b.Timestamp;
    });
    struct TCase {
        TPlaybackExportFormat Format;
        const char* File;
        std::int64_t BlockSamples; // the sound's block: the AAC codec's, or the recorded one
    };
    for (const TCase& c : {TCase{efMP4, "Video_1.mp4", 1024}, TCase{efAvi, "Video_1.avi", 160}}) {
        SCOPED_TRACE(c.File);
        QTemporaryDir into;
        const QString camera = into.filePath(QStringLiteral("Media 1/Camera 1"));
        TPlaybackExportConfigData config;
        config.MediaFormat = c.Format;
        {
            std::unique_ptr<TPlaybackExportingEngine> engine =
                TPlaybackExportingEngineFactory::CreateEngine(config, camera, 1);
            ASSERT_NE(engine, nullptr);
            for (const TEngineTestFrame& frame : frames) {
                std::int32_t bytes = 0;
                engine->ExportMediaFrame(frame.MediaFrame(), bytes);
            }
            EXPECT_EQ(engine->Finish(), 0);
        }
        const QString file = camera + u'/' + QString::fromLatin1(c.File);
        EXPECT_EQ(ReadVideo(file).Numbers.size(), 100u);
        const TReadBackAudio audio = ReadAudio(file);
        ASSERT_EQ(audio.SampleRate, 8000);
        const std::int64_t onset = FirstLoudSample(audio.Samples);
        EXPECT_NEAR(double(onset), 2000.0 * 8, double(c.BlockSamples)) << onset;
        // Every recorded block is there, the last one included.
        EXPECT_GE(audio.Samples.size() / 2, 4000 * 8 - 160);
    }
}

namespace {

TPlaybackExportConfigData FormatConfig(TPlaybackExportFormat Format) {
    TPlaybackExportConfigData config;
    config.MediaFormat = Format;
    return config;
}

// A picture counts as exported only when its engine says it is in its files; one left out on
// purpose (metadata and sound where the format has no place for them, a picture the AVI frame grid
// or the JPEG rate limit does not keep) is no loss; a picture that cannot be written is one, and
// the engine goes on with the next.
TEST_F(PlaybackExportingEngineMP4Test, EachFrameIsTakenLeftOutOrLostAsItsEngineWritesIt) {
    RebindCodecLibraries();
    const TExportFrameResult T = frTaken;
    const TExportFrameResult L = frLeftOut;
    const TExportFrameResult N = frNotWritten;
    TPlaybackExportConfigData transcoded = FormatConfig(efMP4);
    transcoded.MP4Options.Transcode.Active = true;
    TPlaybackExportConfigData silentAVI = FormatConfig(efAvi);
    silentAVI.AVIOptions.Audio.Enable = false;
    TPlaybackExportConfigData limited = FormatConfig(efJPEG);
    limited.JPEGOptions.FrameRateLimit.LimitFrameRate = true;
    limited.JPEGOptions.FrameRateLimit.FrameRate = 2;
    struct TCase {
        const char* Name;
        TPlaybackExportConfigData Config;
        std::vector<TEngineTestFrame> Frames;
        std::vector<TExportFrameResult> Answers;
    };
    const std::vector<TCase> cases{
        {"MP4 as recorded: no picture before the parameter sets, none of damaged bytes or of none",
         FormatConfig(efMP4),
         {WithoutParameterSets(0, 0), Picture(1, 40), Metadata(60), Picture(10, 400), Damaged(440),
          Picture(11, 480), Sound(500), Empty(mkVideo, 520), Empty(mkAudio, 540), Picture(12, 560)},
         {N, N, L, T, N, T, T, N, N, T}},
        {"MP4 re-encoded: pictures that do not decode",
         transcoded,
         {Picture(1, 0), Picture(0, 40), Damaged(80), Picture(1, 120), Metadata(140)},
         {N, T, N, T, L}},
        {"AVI: the grid holds no picture 100 ms ahead of its time",
         FormatConfig(efAvi),
         {Picture(0, 0), Picture(1, 5), Picture(2, 10), Picture(3, 15), Damaged(80), Picture(4, 120),
          Sound(130), Metadata(140)},
         {T, T, T, L, N, T, T, L}},
        {"AVI without its sound", silentAVI, {Picture(0, 0), Sound(10)}, {T, L}},
        {"JPEG at two a second: a damaged picture due gives its place to the next one",
         limited,
         {Picture(0, 0), Picture(1, 100), Sound(120), Picture(2, 200), Damaged(500), Picture(10, 600),
          Picture(11, 700), Metadata(710)},
         {T, L, L, L, N, T, L, L}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir into;
        std::unique_ptr<TPlaybackExportingEngine> engine = TPlaybackExportingEngineFactory::CreateEngine(
            c.Config, into.filePath(QStringLiteral("Media 1/Camera 1")), 1);
        ASSERT_NE(engine, nullptr);
        std::vector<std::uint8_t> events;
        engine->OnEvent = [&events](TPlaybackExportingEngine*, std::uint8_t Code) { events.push_back(Code); };
        std::vector<TExportFrameResult> answers;
        for (const TEngineTestFrame& frame : c.Frames) {
            std::int32_t bytes = 0;
            answers.push_back(engine->Export(frame.MediaFrame(), nullptr, bytes));
        }
        EXPECT_EQ(answers, c.Answers);
        EXPECT_TRUE(events.empty()) << "a lost picture stops nothing";
        EXPECT_EQ(engine->Finish(), 0);
    }
}

// Sound that goes on after the last picture is in the files as far as the sound is, not as far
// as the pictures: each kind is named by what the files hold of it, also for a camera with no
// picture at all. Before the files are complete, what the writers hold back is not named.
TEST_F(PlaybackExportingEngineMP4Test, EachKindCountsByWhatItsFilesHoldOfIt) {
    RebindCodecLibraries();
    struct TSound {
        const char* Name;
        bool Pictures;
        std::int64_t LastSoundMs; // pictures every 40 ms up to 760 ms
    };
    const TSound sounds[] = {
        {"sound ends after the pictures", true, 840},
        {"sound ends before the pictures", true, 600},
        {"sound ends with the pictures", true, 760},
        {"sound only", false, 840},
    };
    struct TFormat {
        const char* Name;
        TPlaybackExportConfigData Config;
        const char* File;
    };
    const TFormat formats[] = {{"MP4", FormatConfig(efMP4), "Video_1.mp4"},
                               {"AVI", FormatConfig(efAvi), "Video_1.avi"}};
    for (const TFormat& format : formats) {
        for (const TSound& sound : sounds) {
            SCOPED_TRACE(std::string(format.Name) + ", " + sound.Name);
            std::vector<TEngineTestFrame> frames;
            for (int i = 0; i < 20 && sound.Pictures; ++i)
                frames.push_back(Picture(i, 40 * i));
            for (std::int64_t ms = 0; ms <= sound.LastSoundMs; ms += 20)
                frames.push_back(Sound(ms));
            std::stable_sort(frames.begin(), frames.end(),
                             [](const TEngineTestFrame& a, const TEngineTestFrame& b) {
                                 return a.Timestamp < b.Timestamp;
                             });
            QTemporaryDir into;
            const QString camera = into.filePath(QStringLiteral("Media 1/Camera 1"));
            std::unique_ptr<TPlaybackExportingEngine> engine =
                TPlaybackExportingEngineFactory::CreateEngine(format.Config, camera, 1);
            ASSERT_NE(engine, nullptr);
            for (const TEngineTestFrame& frame : frames) {
                std::int32_t bytes = 0;
                ASSERT_EQ(engine->Export(frame.MediaFrame(), nullptr, bytes), frTaken);
            }
            const TDateTime lastSound = IncMilliSecond(EngineTestStart, sound.LastSoundMs);
            const TDateTime lastPicture = sound.Pictures ? IncMilliSecond(EngineTestStart, 760) : 0;
            EXPECT_LT(engine->FramesInFiles(mkAudio).value_or(0), lastSound) << "held back until the close";
            ASSERT_EQ(engine->Finish(), 0);
            EXPECT_EQ(engine->FramesInFiles(mkAudio), std::optional<TDateTime>(lastSound));
            EXPECT_EQ(engine->FramesInFiles(mkVideo), std::optional<TDateTime>(lastPicture));
            engine.reset();
            const QString file = camera + u'/' + QString::fromLatin1(format.File);
            EXPECT_EQ(ReadVideo(file).Numbers.size(), sound.Pictures ? 20u : 0u);
            // Every block of sound, 160 samples of 16 bits once decoded, the last one included.
            const TReadBackAudio audio = ReadAudio(file);
            EXPECT_GE(audio.Samples.size() / 2, (sound.LastSoundMs + 20) * 8 - 160);
        }
    }
}

} // namespace

// The AVI engine's files are read back with ffmpeg: which recorded picture sits at each position
// of the frame grid, the sound each file holds, the picture size and the file names.
#include "playback/export/PlaybackExportingEngineAVI.h"

#include "playback/export/AVICompressorChoice.h"
#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportReadBackTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

namespace {

class PlaybackExportingEngineAVITest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        stream_ = new std::vector<TElementaryFrame>(NumberedElementaryStream(*folder_, 160, 120, 130, 10));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }
    void SetUp() override {
        ASSERT_EQ(stream_->size(), 130u);
        config_.MediaFormat = efAvi;
        // The compressor choice is the process's own, made before each export: a case that ran
        // before may have left another compressor chosen.
        TGlobalAVIVideoOptions::SetChooser({});
        ASSERT_TRUE(TGlobalAVIVideoOptions::QueryOptions(config_.AVIOptions));
    }
    QString Camera() const { return dir_.filePath(QStringLiteral("Media 1/Camera 1")); }
    QString File(int n) const { return Camera() + QStringLiteral("/Video_%1.avi").arg(n); }

    static std::vector<std::int64_t> Every40(int count, std::int64_t from = 0) {
        std::vector<std::int64_t> times;
        for (int i = 0; i < count; ++i)
            times.push_back(from + 40 * i);
        return times;
    }

    static QTemporaryDir* folder_;
    static std::vector<TElementaryFrame>* stream_;
    QTemporaryDir dir_;
    TPlaybackExportConfigData config_;
};

QTemporaryDir* PlaybackExportingEngineAVITest::folder_ = nullptr;
std::vector<TElementaryFrame>* PlaybackExportingEngineAVITest::stream_ = nullptr;

TEST_F(PlaybackExportingEngineAVITest, PlacesPicturesOnTheFrameGridByTheirTimes) {
    struct TCase {
        const char* Name;
        std::vector<std::int64_t> Times;
        std::vector<bool> Results;
        std::vector<std::int64_t> Positions;
        std::vector<int> Numbers;
    };
    const TCase cases[] = {
        {"0, 40, 80 ms on 0, 1, 2", {0, 40, 80}, {true, true, true}, {0, 1, 2}, {0, 1, 2}},
        {"a 100 ms lag skips from 3 to 6",
         {0, 40, 80, 200},
         {true, true, true, true},
         {0, 1, 2, 6},
         {0, 1, 2, 3}},
        {"a frame at the time of the next place is written there",
         {0, 40, 80, 90},
         {true, true, true, true},
         {0, 1, 2, 3},
         {0, 1, 2, 3}},
        // Each picture on the place of its own time, whatever the camera's rate: never next to the
        // one before when its time lies further on.
        {"ten a second on every third place",
         {0, 100, 200, 300, 400},
         {true, true, true, true, true},
         {0, 3, 6, 9, 12},
         {0, 1, 2, 3, 4}},
        {"25 a second on the places nearest their times",
         {0, 40, 80, 120, 160, 200},
         {true, true, true, true, true, true},
         {0, 1, 2, 4, 5, 6},
         {0, 1, 2, 3, 4, 5}},
        {"a frame a little behind its place takes the next one",
         {0, 40, 80, 100, 110},
         {true, true, true, true, true},
         {0, 1, 2, 3, 4},
         {0, 1, 2, 3, 4}},
        {"a frame the grid already runs 100 ms ahead of is left out",
         {0, 5, 10, 15, 20},
         {true, true, true, false, true},
         {0, 1, 2, 3},
         {0, 1, 2, 4}},
        // The picture after the gap takes the place after the one before it, and is not lost.
        {"a 5 s gap disappears",
         {0, 40, 80, 5080, 5120},
         {true, true, true, true, true},
         {0, 1, 2, 3, 4},
         {0, 1, 2, 3, 4}},
        {"a 1.5 s gap stays", {0, 40, 80, 1580}, {true, true, true, true}, {0, 1, 2, 47}, {0, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
            EXPECT_EQ(avi.Export(PicturesAt(*stream_, c.Times)), c.Results);
            EXPECT_TRUE(avi.Events.empty());
        }
        const TReadBackVideo video = ReadVideo(File(1));
        EXPECT_EQ(video.Positions, c.Positions);
        EXPECT_EQ(video.Numbers, c.Numbers);
        EXPECT_EQ(video.CodecTag, "X264") << "the preset compressor";
    }
}

TEST_F(PlaybackExportingEngineAVITest, WithoutTheSynchroniserPicturesFollowEachOtherAndSoundIsLeftOut) {
    config_.AVIOptions.TimeSynchronizer.Disable = true;
    config_.AVIOptions.TimeSynchronizer.VideoFrameRate = 90;
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, {0, 40, 5000});
        frames.insert(frames.begin() + 1, PCMBlock(0, QByteArray(3200, 'a')));
        EXPECT_EQ(avi.Export(frames), (std::vector<bool>{true, false, true, true}));
    }
    const TReadBackVideo video = ReadVideo(File(1));
    EXPECT_EQ(video.Positions, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(video.Numbers, (std::vector<int>{0, 1, 2}));
    const QJsonObject rate =
        ProbeMedia(File(1), {"-select_streams", "v:0", "-show_entries", "stream=r_frame_rate"});
    EXPECT_EQ(rate.value("streams").toArray().first().toObject().value("r_frame_rate").toString(), "60/1")
        << "90 a second is clamped to 60";
    EXPECT_TRUE(ReadAudio(File(1)).Samples.isEmpty());
}

TEST_F(PlaybackExportingEngineAVITest, SoundIsPlacedByItsTimeWithSilenceForLaterBlocks) {
    const QByteArray a(3200, 'a'), b(3200, 'b'), c(3200, 'c');
    std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, Every40(15));
    // 100 ms blocks of 16-bit stereo at 8000 Hz: 800 sample frames each. The third block comes
    // 300 ms late and is preceded by 2400 sample frames of silence.
    frames.insert(frames.begin() + 1, PCMBlock(0, a));
    frames.insert(frames.begin() + 5, PCMBlock(100, b));
    frames.insert(frames.end(), PCMBlock(500, c));
    std::vector<std::int32_t> bytes;
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        for (bool written : avi.Export(frames))
            EXPECT_TRUE(written);
        bytes = avi.Bytes;
    }
    EXPECT_EQ(bytes[1], 3200);
    const TReadBackAudio audio = ReadAudio(File(1));
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SampleRate, 8000);
    EXPECT_EQ(audio.Samples, a + b + QByteArray(2400 * 4, 0) + c);
    EXPECT_EQ(ReadVideo(File(1)).Numbers.size(), 15u);
}

// Recorded times jitter by a few milliseconds: every picture and every block of sound still has its
// place, each within 100 ms of its own time, and the sound plays whole with no silence between
// blocks. Only a camera faster than the grid of 30 a second loses pictures, on purpose: the file
// holds a picture on every place, about 30 a second.
TEST_F(PlaybackExportingEngineAVITest, JitteredTimesLoseNothingAndAFasterCameraKeepsThirtyASecond) {
    const std::vector<std::int64_t> jitter = {0, -1, 2, -3, 4, -5, 5, -2, 1, -4, 3};
    const auto every = [&jitter](int count, double interval, bool jittered) {
        std::vector<std::int64_t> times;
        for (int i = 0; i < count; ++i)
            times.push_back(std::int64_t(std::lround(i * interval)) +
                            (jittered && i > 0 ? jitter[i % 11] : 0));
        return times;
    };
    struct TCase {
        const char* Name;
        std::vector<std::int64_t> Pictures;
        // 20 ms blocks of 16-bit stereo at 8000 Hz (160 sample frames).
        std::vector<std::int64_t> Blocks;
        // The pictures the file holds: all of them, or at least Least of them.
        std::size_t Least;
    };
    const TCase cases[] = {
        {"sound blocks 1 to 5 ms early or late", every(20, 100, false), every(100, 20, true), 20},
        // Stamped in whole milliseconds, a picture of a camera of 30 a second often comes a little
        // before its place on the grid.
        {"30 pictures a second stamped every 33 ms, a few ms early or late", every(90, 33, true), {}, 90},
        {"a steady camera of 25 a second", every(100, 40, false), every(200, 20, false), 100},
        {"a camera of 60 a second", every(120, 1000.0 / 60, false), every(100, 20, true), 60},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, c.Pictures);
        ASSERT_EQ(frames.size(), c.Pictures.size());
        QByteArray sound;
        for (std::size_t i = 0; i < c.Blocks.size(); ++i) {
            const QByteArray block(640, char('a' + i % 26));
            frames.push_back(PCMBlock(c.Blocks[i], block));
            sound += block;
        }
        std::stable_sort(
            frames.begin(), frames.end(),
            [](const TEngineTestFrame& a, const TEngineTestFrame& b) { return a.Timestamp < b.Timestamp; });
        std::size_t taken = 0;
        {
            TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
            for (const TEngineTestFrame& frame : frames) {
                std::int32_t bytes = 0;
                const TExportFrameResult result = avi.Engine->Export(frame.MediaFrame(), nullptr, bytes);
                EXPECT_NE(int(result), int(frNotWritten));
                if (frame.Kind == mkAudio)
                    EXPECT_EQ(int(result), int(frTaken)) << "every block of sound has its place";
                else if (result == frTaken)
                    ++taken;
            }
            EXPECT_EQ(avi.Engine->Finish(), 0);
            EXPECT_TRUE(avi.Events.empty());
        }
        const TReadBackVideo video = ReadVideo(File(1));
        ASSERT_EQ(video.Numbers.size(), taken);
        ASSERT_EQ(video.Positions.size(), taken);
        EXPECT_GE(taken, c.Least);
        EXPECT_TRUE(std::is_sorted(video.Numbers.begin(), video.Numbers.end()));
        if (c.Least == c.Pictures.size()) {
            EXPECT_EQ(taken, c.Pictures.size());
        } else {
            // A place for each of them, none empty: 30 a second and at most the 100 ms ahead.
            EXPECT_LE(taken, c.Least + 3);
            std::vector<std::int64_t> places(taken);
            std::iota(places.begin(), places.end(), 0);
            EXPECT_EQ(video.Positions, places);
        }
        for (std::size_t i = 0; i < taken; ++i) {
            const std::int64_t recorded = c.Pictures[std::size_t(video.Numbers[i])];
            EXPECT_LT(std::abs(video.Positions[i] * 1000 / 30 - recorded), 100)
                << "picture " << video.Numbers[i] << " at place " << video.Positions[i];
        }
        const QByteArray held = ReadAudio(File(1)).Samples;
        EXPECT_EQ(held.size(), sound.size());
        EXPECT_TRUE(held == sound) << "every block one after the other, without silence";
    }
}

// A recording that stops for five minutes: the gap is taken out, and the first picture and the
// first sound block after it go right after the last ones before it, in step with each other.
TEST_F(PlaybackExportingEngineAVITest, AGapLosesNeitherThePictureNorTheSoundAfterIt) {
    std::vector<std::int64_t> times;
    for (const std::int64_t from : {std::int64_t{0}, std::int64_t{300000}})
        for (int i = 0; i < 10; ++i)
            times.push_back(from + 100 * i);
    std::vector<TEngineTestFrame> pictures = PicturesAt(*stream_, times);
    // 20 ms blocks of 16-bit stereo at 8000 Hz (160 sample frames), each of its own bytes, in
    // time order with the pictures.
    std::vector<TEngineTestFrame> frames;
    QByteArray sound;
    std::size_t picture = 0;
    for (const std::int64_t from : {std::int64_t{0}, std::int64_t{300000}}) {
        for (int i = 0; i < 50; ++i) {
            const std::int64_t ms = from + 20 * i;
            while (picture < pictures.size() &&
                   pictures[picture].Timestamp <= IncMilliSecond(EngineTestStart, ms))
                frames.push_back(pictures[picture++]);
            const QByteArray block(640, char('a' + (frames.size() % 26)));
            frames.push_back(PCMBlock(ms, block));
            sound += block;
        }
    }
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        const std::vector<bool> written = avi.Export(frames);
        EXPECT_EQ(std::count(written.begin(), written.end(), true), std::ptrdiff_t(frames.size()));
        EXPECT_TRUE(avi.Events.empty());
    }
    const TReadBackVideo video = ReadVideo(File(1));
    std::vector<int> all(20);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(video.Numbers, all);
    // Ten pictures a second on the grid of thirty, each on the place of its time; the sound before
    // the gap ends at 1 s (place 30), after the pictures (the last one at 27).
    EXPECT_EQ(video.Positions, (std::vector<std::int64_t>{0,  3,  6,  9,  12, 15, 18, 21, 24, 27,
                                                          30, 33, 36, 39, 42, 45, 48, 51, 54, 57}));
    // Every block, one after the other: none lost, no silence for the gap.
    EXPECT_EQ(ReadAudio(File(1)).Samples, sound);
}

TEST_F(PlaybackExportingEngineAVITest, ACameraWithSoundButNoPictureInThePeriodKeepsItsSound) {
    const QByteArray a(3200, 'a'), b(3200, 'b');
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        for (bool written : avi.Export({PCMBlock(0, a), PCMBlock(100, b)}))
            EXPECT_TRUE(written);
        EXPECT_EQ(avi.Engine->Finish(), 0);
        EXPECT_TRUE(avi.Events.empty());
    }
    EXPECT_EQ(ReadAudio(File(1)).Samples, a + b);
    EXPECT_TRUE(ReadVideo(File(1)).Numbers.empty());
}

TEST_F(PlaybackExportingEngineAVITest, SoundThatStartsAfterTheHeaderStartsTheNextFile) {
    std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, Every40(120));
    // The sound starts at 4 s, after the first file's header had to be written.
    frames.insert(frames.begin() + 101, PCMBlock(4000, QByteArray(3200, 's')));
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        for (bool written : avi.Export(frames))
            EXPECT_TRUE(written);
        EXPECT_TRUE(avi.Events.empty());
    }
    const TReadBackVideo first = ReadVideo(File(1));
    const TReadBackVideo second = ReadVideo(File(2));
    ASSERT_EQ(first.Numbers.size(), 101u);
    EXPECT_TRUE(ReadAudio(File(1)).Samples.isEmpty());
    ASSERT_EQ(second.Numbers.size(), 19u);
    EXPECT_EQ(second.Numbers.front(), 101) << "no picture is lost between the files";
    // The next file starts its own grid with the sound, 40 ms before the picture.
    EXPECT_EQ(second.Positions.front(), 1);
    EXPECT_EQ(ReadAudio(File(2)).Samples, QByteArray(3200, 's'));
}

TEST_F(PlaybackExportingEngineAVITest, FitsPicturesToTheResizeBox) {
    QTemporaryDir large;
    const std::vector<TElementaryFrame> hd = NumberedElementaryStream(large, 1920, 1080, 2, 1);
    ASSERT_EQ(hd.size(), 2u);
    struct TCase {
        bool Resize;
        bool KeepAspectRatio;
        int Width;
        int Height;
    };
    for (const TCase& c :
         {TCase{true, true, 640, 360}, TCase{true, false, 640, 480}, TCase{false, true, 1920, 1080}}) {
        SCOPED_TRACE(c.Width);
        config_.AVIOptions.Resize.Resize = c.Resize;
        config_.AVIOptions.Resize.KeepAspectRatio = c.KeepAspectRatio;
        config_.AVIOptions.Resize.Width = 640;
        config_.AVIOptions.Resize.Height = 480;
        {
            TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
            EXPECT_EQ(avi.Export(PicturesAt(hd, {0, 40})), (std::vector<bool>{true, true}));
            EXPECT_EQ(avi.Engine->OutputWidth(), c.Width);
            EXPECT_EQ(avi.Engine->OutputHeight(), c.Height);
        }
        const TReadBackVideo video = ReadVideo(File(1));
        EXPECT_EQ(video.Width, c.Width);
        EXPECT_EQ(video.Height, c.Height);
        EXPECT_EQ(video.Numbers, (std::vector<int>{0, 1}));
    }
}

TEST_F(PlaybackExportingEngineAVITest, EndsAFileAtTheSizeLimitAndGoesOnInTheNext) {
    std::vector<std::int32_t> bytes;
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        avi.Engine->SetSplitSize(1);
        for (bool written : avi.Export(PicturesAt(*stream_, {0, 40, 80})))
            EXPECT_TRUE(written);
        EXPECT_EQ(avi.Engine->FileNumber(), 4);
        EXPECT_EQ(avi.Engine->ExportedBytes(), std::int64_t(avi.Bytes[0]) + avi.Bytes[1] + avi.Bytes[2]);
    }
    EXPECT_EQ(QDir(Camera()).entryList({"*.avi"}),
              (QStringList{"Video_1.avi", "Video_2.avi", "Video_3.avi"}));
    for (int n = 1; n <= 3; ++n) {
        const TReadBackVideo video = ReadVideo(File(n));
        EXPECT_EQ(video.Numbers, std::vector<int>{n - 1});
        EXPECT_EQ(video.Positions, std::vector<std::int64_t>{0});
    }
    EXPECT_EQ(TPlaybackExportingEngineAVI::DefaultSplitSize, 2000ll * 1024 * 1024);
}

// When the disk fills up, the export counts as written only the pictures its files hold: the
// files closed before (each ends after 64 KiB here) and the whole packets of the one the room ran
// out in, which ffmpeg reads without the index its close could not write. Pictures held before
// the header or gathered for one write are not in a file.
TEST_F(PlaybackExportingEngineAVITest, CountsAsWrittenOnlyThePicturesItsFilesHold) {
    QTemporaryDir other;
    const std::vector<TElementaryFrame> moving = NumberedElementaryStream(other, 176, 144, 200, 1, true);
    ASSERT_EQ(moving.size(), 200u);
    std::vector<int> numbers(200);
    std::iota(numbers.begin(), numbers.end(), 0);
    // A disk of that many kilobytes of its own; 0: room for every picture.
    for (int kilobytes : {0, 64, 300}) {
        SCOPED_TRACE(kilobytes);
        const std::optional<TExportIntoDisk> disk = ExportIntoDisk<TPlaybackExportingEngineAVI>(
            kilobytes, 0, config_, PicturesAt(moving, Every40(200)), numbers, QStringLiteral("avi"),
            [](TPlaybackExportingEngineAVI& avi) { avi.SetSplitSize(64 * 1024); });
        if (!disk)
            continue; // no small disk where the process may not mount one
        if (kilobytes == 0) {
            EXPECT_EQ(disk->Run.Failure, 0);
            continue;
        }
        EXPECT_EQ(disk->Run.Failure, ExportEventAVIFailure);
        EXPECT_LT(disk->Held.size(), disk->Run.Taken);
        EXPECT_EQ(disk->Files > 1, kilobytes > 64) << "the files closed before count: " << disk->Files;
    }
}

TEST_F(PlaybackExportingEngineAVITest, ReportsWhatCannotBeWrittenAndPassesOverWhatIsNotItsOwn) {
    {
        TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_, Camera());
        TEngineTestFrame metadata{mkMetadata, 1, EngineTestStart, QByteArray("meta")};
        TEngineTestFrame garbage{mkVideo, 301, EngineTestStart, QByteArray(64, 'x')};
        EXPECT_EQ(avi.Export({metadata, garbage}), (std::vector<bool>{false, false}));
        EXPECT_TRUE(avi.Events.empty()) << "frames that do not decode are silent";
        EXPECT_FALSE(QFile::exists(File(1)));
    }
    // The camera folder cannot be made: a file stands in the part folder's place.
    QFile blocker(dir_.filePath(QStringLiteral("Media 2")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TEngineUnderTest<TPlaybackExportingEngineAVI> avi(config_,
                                                      dir_.filePath(QStringLiteral("Media 2/Camera 1")));
    EXPECT_EQ(avi.Export(PicturesAt(*stream_, {0, 40})), (std::vector<bool>{false, false}));
    ASSERT_FALSE(avi.Events.empty());
    for (std::uint8_t code : avi.Events)
        EXPECT_EQ(code, ExportEventAVIFailure);
}

} // namespace

// The AVI compressor is checked against what ffmpeg reads back: the picture at each grid position,
// the sound each stream holds, and the streams named in the header.
#include "playback/export/AVICompressor.h"

#include "playback/export/AVICompressorChoice.h"
#include "playback/export/ExportReadBackTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr int Width = 160;
constexpr int Height = 120;

// Both flags are set, so the key-frame interval of 30 frames and the rate of 65,536 bytes a second
// are in force for each handler.
TAVIFileVideoOptions Options(const QByteArray& handler) {
    TAVIFileVideoOptions options;
    options.Width = Width;
    options.Height = Height;
    options.Handler = handler;
    options.Quality = 5000;
    options.FrameRate = 30;
    options.KeyFrameInterval = 30;
    options.BytesPerSecond = 64 * 1024;
    options.Flags = AVICompressKeyFrames | AVICompressDataRate;
    return options;
}

std::int32_t WritePicture(TAVICompressor& avi, int number) {
    TFastDIB picture;
    DrawPictureNumber(picture, Width, Height, number);
    return avi.WriteVideoFrame(picture.Bits(), std::int32_t(picture.SizeImage()));
}

TPCMAudioInfo Stereo16() {
    return TPCMAudioInfo{2, 8000, 16};
}

class AVICompressorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString File() const { return dir_.filePath(QStringLiteral("Video_1.avi")); }

    QTemporaryDir dir_;
};

// No sound stream is made although one may still come, so the four pictures are held in memory and
// reach the file at the close: the held packets have to keep their positions too.
TEST_F(AVICompressorTest, EveryOfferedCompressorKeepsEachPictureAtItsPosition) {
    const std::vector<TAVICompressorEntry> offered = AvailableAVICompressors();
    ASSERT_EQ(offered.size(), 5u) << "x264, two MPEG-4 codes, Motion JPEG and full frames";
    const std::map<QByteArray, QString> tags = {
        {"X264", "X264"}, {"XVID", "XVID"}, {"FMP4", "FMP4"}, {"MJPG", "MJPG"}, {"DIB ", "[0][0][0][0]"}};
    for (const TAVICompressorEntry& entry : offered) {
        SCOPED_TRACE(entry.Handler.toStdString());
        TAVICompressor avi;
        ASSERT_EQ(avi.Open(File()), 0);
        ASSERT_EQ(avi.InitializeVideoStream(Options(entry.Handler)), 0);
        // Numbers start at 5 while positions start at 0, so a mix-up of the two cannot pass
        // unnoticed.
        for (int number : {5, 6, 7}) {
            ASSERT_EQ(WritePicture(avi, number), 0);
            EXPECT_GT(avi.VideoBytesWritten(), 0);
        }
        // Three pictures took positions 0 to 2; skipping two more moves the next one from 3 to 5.
        avi.IncVideoFrameNumber(2);
        ASSERT_EQ(WritePicture(avi, 8), 0);
        ASSERT_EQ(avi.Close(), 0);

        const TReadBackVideo video = ReadVideo(File());
        EXPECT_EQ(video.Width, Width);
        EXPECT_EQ(video.Height, Height);
        EXPECT_EQ(video.CodecTag, tags.at(entry.Handler));
        EXPECT_EQ(video.Positions, (std::vector<std::int64_t>{0, 1, 2, 5}));
        EXPECT_EQ(video.Numbers, (std::vector<int>{5, 6, 7, 8}));
        EXPECT_EQ(video.Length, 6) << "positions 3 and 4 are empty frames";
    }
}

TEST_F(AVICompressorTest, FullFramesKeepEveryPixelWhateverTheRowPadding) {
    // 150 pixels make 450 bytes a row, padded to 452 in the bitmap.
    TFastDIB picture(150, 20, 24);
    // Each byte depends on both its column and its row, so a row that is shifted by a few bytes or
    // exchanged with its neighbour does not compare equal.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150 * 3; ++x)
            picture.Line(y)[x] = std::uint8_t(x * 7 + y * 13);
    TAVIFileVideoOptions options = Options("DIB ");
    options.Width = 150;
    options.Height = 20;
    TAVICompressor avi;
    ASSERT_EQ(avi.Open(File()), 0);
    ASSERT_EQ(avi.InitializeVideoStream(options), 0);
    ASSERT_EQ(avi.WriteVideoFrame(picture.Bits(), std::int32_t(picture.SizeImage())), 0);
    ASSERT_EQ(avi.Close(), 0);

    const TToolRun decoded =
        RunMediaTool("ffmpeg", {"-v", "error", "-i", File(), "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_TRUE(decoded.Ok) << decoded.Err.toStdString();
    // ffmpeg writes the rows without padding: 450 bytes times 20 rows are 9,000 bytes, where the
    // bitmap holds 452 times 20, or 9,040.
    ASSERT_EQ(decoded.Out.size(), 150 * 3 * 20);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(std::memcmp(decoded.Out.constData() + y * 450, picture.Line(y), 450), 0) << "row " << y;
}

// A file that cannot grow (here past a limit on the size of this process's files) fails the write
// that meets the limit, or the close that writes the file's last bytes: it is never reported as
// written. Full 160 x 120 pictures take 57,600 bytes each: four of them stay in memory until the
// close, twelve go to the disk while they are written.
TEST_F(AVICompressorTest, ABreakingWriteIsReportedByTheWriteOrTheClose) {
    struct TCase {
        rlim_t Limit;
        int Pictures;
        bool WriteFails;
    };
    // Four pictures are 230,400 bytes, below the 262,144 of the output buffer, so the limit is met
    // only at the close. Twelve are 691,200 bytes, so the buffer is written out on the way and
    // meets the limit of 100,000 during a write.
    for (const TCase& c : {TCase{16384, 4, false}, TCase{100000, 12, true}}) {
        SCOPED_TRACE(c.Pictures);
        TFileSizeLimit limit(c.Limit);
        ASSERT_TRUE(limit.Ok());
        // Results are collected here and checked after the limit is lifted, because the limit
        // holds for every file the process writes, a redirected test log included.
        std::vector<std::int32_t> results;
        std::int32_t closed = 0;
        {
            TAVICompressor avi;
            // With sound still expected, all twelve pictures would be held for the header, being
            // fewer than 90 and far below 64 MiB. Nothing would then reach the disk before the
            // close, and no write could fail.
            avi.SetAudioExpected(false);
            if (avi.Open(File()) == 0 && avi.InitializeVideoStream(Options("DIB ")) == 0) {
                for (int number = 0; number < c.Pictures; ++number)
                    results.push_back(WritePicture(avi, number));
                closed = avi.Close();
            }
        }
        limit.Lift();

        ASSERT_EQ(results.size(), std::size_t(c.Pictures));
        EXPECT_EQ(std::any_of(results.begin(), results.end(), [](std::int32_t r) { return r != 0; }),
                  c.WriteFails);
        EXPECT_NE(closed, 0);
        EXPECT_LE(QFileInfo(File()).size(), qint64(c.Limit));
    }
}

// Pictures of the engine's bitmaps end where their memory may end: each picture here is followed by
// a page that cannot be read, so that a compressor reading past the picture's last byte faults.
TEST_F(AVICompressorTest, EncodersReadNothingPastThePicture) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    struct TSize {
        int Width;
        int Height;
    };
    for (const QByteArray handler : {"X264", "XVID", "MJPG"}) {
        // Only 64 x 48 fills whole 16 x 16 blocks; at the other sizes, code that works in whole
        // blocks or vector widths could run past the picture's edge.
        for (const TSize size : {TSize{59, 27}, TSize{2, 2}, TSize{17, 9}, TSize{64, 48}}) {
            SCOPED_TRACE(handler.toStdString() + " " + std::to_string(size.Width) + "x" +
                         std::to_string(size.Height));
            // Rows are padded to 4 bytes: 59 pixels take 177 bytes, padded to 180, so 27 rows take
            // 4,860. With pages of 4,096 bytes that is rounded up to two pages, and one more is
            // added as the unreadable page.
            const std::size_t bytes = std::size_t((size.Width * 3 + 3) / 4 * 4) * size.Height;
            const std::size_t mapped = (bytes + page - 1) / page * page + page;
            void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(memory, MAP_FAILED);
            auto* base = static_cast<std::uint8_t*>(memory);
            ASSERT_EQ(mprotect(base + mapped - page, page, PROT_NONE), 0);
            // The picture is placed so that its last byte lies directly in front of the unreadable
            // page, at offset 12,288 - 4,096 - 4,860 = 3,332 in the example.
            std::uint8_t* picture = base + mapped - page - bytes;
            for (std::size_t i = 0; i < bytes; ++i)
                picture[i] = std::uint8_t(i * 7);
            TAVIFileVideoOptions options = Options(handler);
            options.Width = size.Width;
            options.Height = size.Height;
            {
                TAVICompressor avi;
                ASSERT_EQ(avi.Open(File()), 0);
                ASSERT_EQ(avi.InitializeVideoStream(options), 0);
                EXPECT_EQ(avi.WriteVideoFrame(picture, std::int32_t(bytes)), 0);
                EXPECT_EQ(avi.Close(), 0);
            }
            munmap(memory, mapped);
        }
    }
}

TEST_F(AVICompressorTest, SoundAdvancesByWholeSampleFramesAndSilenceFillsLaterPositions) {
    struct TCase {
        TPCMAudioInfo Format;
        char Silence;
    };
    // Silence is the middle of the sample range: 0 for signed 16-bit samples, but 0x80 for 8-bit
    // ones, which are unsigned in this PCM form.
    for (const TCase& c : {TCase{Stereo16(), char(0)}, TCase{TPCMAudioInfo{1, 8000, 8}, char(0x80)}}) {
        SCOPED_TRACE(c.Format.BitsPerSample);
        TAVICompressor avi;
        ASSERT_EQ(avi.Open(File()), 0);
        ASSERT_EQ(avi.InitializeVideoStream(Options("MJPG")), 0);
        ASSERT_EQ(avi.InitializeAudioStream(c.Format), 0);
        const QByteArray block(3200, 'x');
        ASSERT_EQ(avi.WriteAudioFrame(reinterpret_cast<const std::uint8_t*>(block.constData()), 3200), 0);
        // The position counts sample frames and not bytes: 800 for the stereo format, 3,200 for
        // the one-byte mono format.
        EXPECT_EQ(avi.AudioPosition(), 3200 / c.Format.BlockAlign());
        EXPECT_EQ(avi.AudioBytesWritten(), 3200);
        ASSERT_EQ(avi.IncAudioSamples(400), 0);
        EXPECT_EQ(avi.AudioPosition(), 3200 / c.Format.BlockAlign() + 400);
        ASSERT_EQ(WritePicture(avi, 1), 0);
        ASSERT_EQ(avi.Close(), 0);

        const TReadBackAudio audio = ReadAudio(File());
        EXPECT_EQ(audio.Channels, c.Format.Channels);
        EXPECT_EQ(audio.SampleRate, 8000);
        // The 400 sample frames of silence add 1,600 bytes in stereo and 400 in mono, so 4,800 and
        // 3,600 bytes read back.
        ASSERT_EQ(audio.Samples.size(), 3200 + 400 * c.Format.BlockAlign());
        EXPECT_EQ(audio.Samples.left(3200), block);
        EXPECT_EQ(audio.Samples.mid(3200), QByteArray(400 * c.Format.BlockAlign(), c.Silence));
    }
    // 3200 bytes of 16-bit stereo are 800 sample frames.
    EXPECT_EQ(3200 / Stereo16().BlockAlign(), 800);
}

TEST_F(AVICompressorTest, TheHeaderWaitsForTheSoundStreamOnlyAsLongAsItMayCome) {
    struct TCase {
        const char* Name;
        bool AudioExpected;
        int PicturesBeforeSound;
        std::int32_t SoundResult;
    };
    // Thirty pictures stay below the hold of 90, so the header is still unwritten and can name the
    // sound stream. The ninetieth picture fills the hold, and without expected sound the very
    // first picture is enough: in both cases the header goes out with the video stream alone.
    const TCase cases[] = {
        {"sound a second after the first picture", true, 30, 0},
        {"sound after the hold ran out", true, TAVICompressor::HeaderHoldFrames, AVIStreamTooLate},
        {"no sound expected", false, 1, AVIStreamTooLate},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAVICompressor avi;
        ASSERT_EQ(avi.Open(File()), 0);
        avi.SetAudioExpected(c.AudioExpected);
        ASSERT_EQ(avi.InitializeVideoStream(Options("MJPG")), 0);
        for (int i = 0; i < c.PicturesBeforeSound; ++i)
            ASSERT_EQ(WritePicture(avi, i), 0);
        EXPECT_EQ(avi.InitializeAudioStream(Stereo16()), c.SoundResult);
        EXPECT_TRUE(avi.IsOpen()) << "a refused late stream leaves the file as it is";
        if (c.SoundResult == 0) {
            ASSERT_EQ(avi.IncAudioSamples(8000), 0);
        }
        ASSERT_EQ(avi.Close(), 0);

        EXPECT_EQ(PictureNumbers(File(), Width, Height).size(), std::size_t(c.PicturesBeforeSound));
        EXPECT_EQ(ReadAudio(File()).Samples.size(), c.SoundResult == 0 ? 32000 : 0);
    }
}

TEST_F(AVICompressorTest, RefusesCallsWithoutTheirFileOrStream) {
    TAVICompressor avi;
    const std::uint8_t byte = 0;
    EXPECT_EQ(avi.InitializeVideoStream(Options("MJPG")), -1) << "no file";
    EXPECT_EQ(avi.WriteVideoFrame(&byte, 1), -1);
    EXPECT_EQ(avi.WriteAudioFrame(&byte, 1), -1);
    ASSERT_EQ(avi.Open(File()), 0);
    EXPECT_EQ(avi.WriteVideoFrame(&byte, 1), -1) << "no video stream";
    EXPECT_EQ(avi.InitializeVideoStream(Options("MJPG")), 0);
    EXPECT_EQ(avi.InitializeVideoStream(Options("MJPG")), -1) << "a second video stream";
    EXPECT_EQ(avi.WriteVideoFrame(&byte, 1), -1) << "a picture shorter than the stream's";
    // The two video writes refused before the stream existed leave no mark on the count, so it is
    // 1 and not 3.
    EXPECT_EQ(avi.VideoFrameNumber(), 1) << "a refused picture still takes its position";
    EXPECT_EQ(avi.Close(), 0);

    ASSERT_EQ(avi.Open(File()), 0);
    // Unlike the refused second stream above, a stream that cannot be created closes the file.
    EXPECT_LT(avi.InitializeVideoStream(Options("ABCD")), 0) << "a code nobody offers";
    EXPECT_FALSE(avi.IsOpen());
    EXPECT_LT(avi.Open(dir_.filePath("missing/Video_1.avi")), 0);
    EXPECT_FALSE(avi.IsOpen());
}

// The choice and the chooser belong to the whole process, so the steps build on one another: the
// first query must run with no chooser in place, and later ones see the choice stored before.
TEST(AVICompressorChoice, PresetsH264AndTakesWhatTheChooserLeaves) {
    TPlaybackExportAVIOptions options;
    options.TimeSynchronizer.Disable = true;
    options.TimeSynchronizer.VideoFrameRate = 90;
    ASSERT_TRUE(TGlobalAVIVideoOptions::QueryOptions(options));
    TAVICompressorChoice choice = TGlobalAVIVideoOptions::Choice();
    EXPECT_EQ(choice.Handler, "X264");
    EXPECT_EQ(choice.KeyFrameInterval, 60) << "the frame rate, clamped to 60";
    EXPECT_EQ(choice.DataRate, 64);
    EXPECT_EQ(choice.Quality, 5000);

    std::vector<QByteArray> shown;
    // Builds a chooser that notes the codes it was shown, puts its own handler in the choice and
    // then confirms or cancels. It refers to the local `shown`, so the last one has to be taken
    // out before the test ends.
    const auto pick = [&](const QByteArray& handler, bool confirm) {
        return [&shown, handler, confirm](const std::vector<TAVICompressorEntry>& offered,
                                          TAVICompressorChoice& c) {
            shown.clear();
            for (const TAVICompressorEntry& entry : offered)
                shown.push_back(entry.Handler);
            c.Handler = handler;
            return confirm;
        };
    };
    TGlobalAVIVideoOptions::SetChooser(pick("MJPG", true));
    // With the synchroniser on, the rate of 90 still in the options is ignored and the key-frame
    // interval becomes 30.
    options.TimeSynchronizer.Disable = false;
    EXPECT_TRUE(TGlobalAVIVideoOptions::QueryOptions(options));
    EXPECT_EQ(shown, (std::vector<QByteArray>{"X264", "XVID", "FMP4", "MJPG", "DIB "}));
    choice = TGlobalAVIVideoOptions::Choice();
    EXPECT_EQ(choice.Handler, "MJPG");
    EXPECT_EQ(choice.KeyFrameInterval, 30);

    // This chooser changes the code to "X264" before it cancels; the change is made on the query's
    // own copy, so the stored "MJPG" remains.
    TGlobalAVIVideoOptions::SetChooser(pick("X264", false));
    EXPECT_FALSE(TGlobalAVIVideoOptions::QueryOptions(options)) << "cancelled";
    TGlobalAVIVideoOptions::SetChooser(pick("ABCD", true));
    EXPECT_FALSE(TGlobalAVIVideoOptions::QueryOptions(options)) << "a code nobody offers";
    EXPECT_EQ(TGlobalAVIVideoOptions::Choice().Handler, "MJPG") << "a refused choice changes nothing";
    TGlobalAVIVideoOptions::SetChooser({});
}

} // namespace

// What each engine says of the frames it is given, as the export counts them: whether a frame is
// in its files (or will be), left out on purpose, or lost; and how far its files hold each kind
// of frame, pictures by the pictures they hold and sound by the sound, read back with ffprobe.
#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

class ExportEngineCounts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RebindCodecLibraries();
        folder_ = new QTemporaryDir;
        stream_ =
            new std::vector<TElementaryFrame>(NumberedElementaryStream(*folder_, 160, 120, 20, 10, true));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }
    void SetUp() override { ASSERT_EQ(stream_->size(), 20u); }

    // Recorded picture Number at Ms after the start.
    static TEngineTestFrame Picture(int Number, std::int64_t Ms) {
        return PicturesAt({(*stream_)[std::size_t(Number)]}, {Ms}).front();
    }
    // The same key frame without the parameter sets in front of it.
    static TEngineTestFrame WithoutParameterSets(int Number, std::int64_t Ms) {
        TEngineTestFrame frame = Picture(Number, Ms);
        QByteArray kept;
        const QByteArray startCode("\0\0\1", 3);
        for (qsizetype at = frame.Data.indexOf(startCode); at >= 0;) {
            const qsizetype next = frame.Data.indexOf(startCode, at + 3);
            const int type = frame.Data[at + 3] & 0x1F;
            if (type != 7 && type != 8)
                kept += frame.Data.mid(at, next < 0 ? -1 : next - at);
            at = next;
        }
        frame.Data = kept;
        return frame;
    }
    // A picture whose bytes were overwritten in the recording: no picture can be made of them.
    static TEngineTestFrame Damaged(std::int64_t Ms) {
        return {mkVideo, (*stream_)[1].FrameType, IncMilliSecond(EngineTestStart, Ms), QByteArray(400, 'x')};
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
};

QTemporaryDir* ExportEngineCounts::folder_ = nullptr;
std::vector<TElementaryFrame>* ExportEngineCounts::stream_ = nullptr;

TPlaybackExportConfigData FormatConfig(TPlaybackExportFormat Format) {
    TPlaybackExportConfigData config;
    config.MediaFormat = Format;
    return config;
}

// A picture counts as exported only when its engine says it is in its files; one left out on
// purpose (metadata and sound where the format has no place for them, a picture the AVI frame grid
// or the JPEG rate limit does not keep) is no loss; a picture that cannot be written is one, and
// the engine goes on with the next.
TEST_F(ExportEngineCounts, EachFrameIsTakenLeftOutOrLostAsItsEngineWritesIt) {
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
        {"MP4 as recorded: no picture before the parameter sets, none of damaged bytes",
         FormatConfig(efMP4),
         {WithoutParameterSets(0, 0), Picture(1, 40), Metadata(60), Picture(10, 400), Damaged(440),
          Picture(11, 480), Sound(500)},
         {N, N, L, T, N, T, T}},
        {"MP4 re-encoded: pictures that do not decode",
         transcoded,
         {Picture(1, 0), Picture(0, 40), Damaged(80), Picture(1, 120), Metadata(140)},
         {N, T, N, T, L}},
        {"AVI: the grid keeps one picture a position",
         FormatConfig(efAvi),
         {Picture(0, 0), Picture(1, 5), Damaged(80), Picture(2, 120), Sound(130), Metadata(140)},
         {T, L, N, T, T, L}},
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
TEST_F(ExportEngineCounts, EachKindCountsByWhatItsFilesHoldOfIt) {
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

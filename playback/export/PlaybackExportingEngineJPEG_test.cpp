// The JPEG engine's pictures are checked by name and count for each rate limit, and decoded to
// see which recorded frame each one shows.
#include "playback/export/PlaybackExportingEngineJPEG.h"

#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportOverlays.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/JPEGPicturesOfPeriod.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class PlaybackExportingEngineJPEGTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        stream_ = new std::vector<TElementaryFrame>(NumberedElementaryStream(*folder_, 160, 120, 40, 10));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }
    void SetUp() override {
        ASSERT_EQ(stream_->size(), 40u);
        config_.MediaFormat = efJPEG;
    }
    QString Camera() const { return dir_.filePath(QStringLiteral("Media 1/Camera 1")); }
    QStringList Pictures() const { return QDir(Camera()).entryList({"*.jpg"}, QDir::Files, QDir::Name); }
    // The frame number the saved picture shows.
    int Shown(const QString& name) const {
        const std::vector<int> numbers = PictureNumbers(Camera() + "/" + name, 160, 120);
        return numbers.empty() ? -1 : numbers.front();
    }

    // The name of a picture taken `ms` after the start (2020-09-01 13:05:07.042).
    static QString NameAt(std::int64_t ms) {
        const TDateTimeParts t = DecodeDateTime(IncMilliSecond(EngineTestStart, ms));
        return QString::asprintf("IMG_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d-%.3d.jpg", t.Year, t.Month, t.Day, t.Hour,
                                 t.Minute, t.Second, t.MilliSecond);
    }

    static QTemporaryDir* folder_;
    static std::vector<TElementaryFrame>* stream_;
    QTemporaryDir dir_;
    TPlaybackExportConfigData config_;
};

QTemporaryDir* PlaybackExportingEngineJPEGTest::folder_ = nullptr;
std::vector<TElementaryFrame>* PlaybackExportingEngineJPEGTest::stream_ = nullptr;

TEST_F(PlaybackExportingEngineJPEGTest, SavesOnePicturePerIntervalNamedByItsTime) {
    struct TCase {
        const char* Name;
        bool Limit;
        std::int32_t Rate;
        TFrameRateMetric Metric;
        std::int64_t Spacing;            // ms between recorded frames
        std::vector<std::int64_t> Saved; // ms after the start of each picture
    };
    const TCase cases[] = {
        {"limit off: every frame", false, 1, frmSecond, 100, {}},
        {"30 a second: every frame", true, 30, frmSecond, 100, {}},
        {"2 a second", true, 2, frmSecond, 100, {0, 500, 1000, 1500, 2000, 2500, 3000, 3500}},
        {"1 a minute over 4 s", true, 1, frmMinute, 100, {0}},
        // One frame a second with key frames at 0, 10, 20 and 30 s; pictures fall due at 0, 15
        // and 30 s, each taken from the first key frame at or after that moment.
        {"4 a minute from key frames", true, 4, frmMinute, 1000, {0, 20000, 30000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Camera()).removeRecursively();
        config_.JPEGOptions.FrameRateLimit.LimitFrameRate = c.Limit;
        config_.JPEGOptions.FrameRateLimit.FrameRate = c.Rate;
        config_.JPEGOptions.FrameRateLimit.FrameRateMetric = c.Metric;
        std::vector<std::int64_t> times;
        for (int i = 0; i < 40; ++i)
            times.push_back(i * c.Spacing);
        TEngineUnderTest<TPlaybackExportingEngineJPEG> jpeg(config_, Camera());
        jpeg.Export(PicturesAt(*stream_, times));
        EXPECT_TRUE(jpeg.Events.empty());
        const std::vector<std::int64_t> saved = c.Saved.empty() ? times : c.Saved;
        QStringList expected;
        for (std::int64_t ms : saved)
            expected << NameAt(ms);
        EXPECT_EQ(Pictures(), expected);
        for (std::int64_t ms : {saved.front(), saved.back()})
            EXPECT_EQ(Shown(NameAt(ms)), int(ms / c.Spacing)) << NameAt(ms).toStdString();
    }
    EXPECT_EQ(NameAt(0), "IMG_2020-09-01_13-05-07-042.jpg");
}

// The pictures an export's total names for a camera are those the engine saves: the count asks the
// recordings (here a list of the frames' times and key frames) only for the frames the limit lets
// through, and comes to the number of files the engine writes from every frame.
TEST_F(PlaybackExportingEngineJPEGTest, ThePicturesCountedAheadAreThoseTheEngineSaves) {
    std::vector<std::int64_t> evenly;
    for (int i = 0; i < 40; ++i)
        evenly.push_back(i * 100);
    // A key frame every ten frames: frames 0 to 9 a second apart, frame 10 at 15 s, and after a
    // pause from 40 s on, two seconds apart. At 4 a minute frame 11, right after the picture of
    // frame 10, is decoded at once; the due moment at 55 s waits for frame 20, at 71 s for
    // frame 30, and the one at 87 s finds no key frame left.
    std::vector<std::int64_t> paused;
    for (int i = 0; i < 40; ++i)
        paused.push_back(i < 10 ? i * 1000 : i == 10 ? 15000 : 40000 + (i - 11) * 2000);
    struct TCase {
        const char* Name;
        std::int32_t Rate;
        TFrameRateMetric Metric;
        std::vector<std::int64_t> Times;
        std::int64_t Pictures;
    };
    const TCase cases[] = {
        {"2 a second", 2, frmSecond, evenly, 8},
        {"3 a second", 3, frmSecond, evenly, 10},
        {"30 a second keeps every frame", 30, frmSecond, evenly, 40},
        {"4 a minute, from key frames", 4, frmMinute, paused, 5},
        {"1 a minute", 1, frmMinute, paused, 2},
        {"1 an hour", 1, frmHour, paused, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Camera()).removeRecursively();
        TPlaybackExportJPEGOptionsFrameRateLimit& limit = config_.JPEGOptions.FrameRateLimit;
        limit.LimitFrameRate = true;
        limit.FrameRate = c.Rate;
        limit.FrameRateMetric = c.Metric;
        const std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, c.Times);
        {
            TEngineUnderTest<TPlaybackExportingEngineJPEG> jpeg(config_, Camera());
            jpeg.Export(frames);
        }
        const auto metadataOf = [&frames](std::size_t i) {
            TPlaybackMetadata metadata;
            metadata.FrameNum = std::int64_t(i);
            metadata.Timestamp = frames[i].Timestamp;
            return metadata;
        };
        TJPEGPicturesOfPeriod count(limit);
        std::int64_t pictures = frames.size();
        if (!count.KeepsEvery()) {
            int questions = 0;
            for (TJPEGPicturesOfPeriod::TQuestion q =
                     count.Start(metadataOf(0), std::int64_t(frames.size()) - 1);
                 q.Kind != TJPEGPicturesOfPeriod::TQuestion::qkNone; ++questions) {
                ASSERT_LT(questions, 100);
                if (q.Kind == TJPEGPicturesOfPeriod::TQuestion::qkFrameAt) {
                    // The first frame at or after the time; the last one when there is none.
                    std::size_t at = 0;
                    while (at + 1 < frames.size() &&
                           DateTimeToMilliseconds(frames[at].Timestamp) < DateTimeToMilliseconds(q.Time))
                        ++at;
                    q = count.FrameFound(metadataOf(at));
                } else {
                    std::int64_t key = q.Index;
                    while (key < std::int64_t(frames.size()) &&
                           !IsVideoKeyFrame(std::uint16_t(frames[std::size_t(key)].Code)))
                        ++key;
                    q = count.KeyFrameFound(key < std::int64_t(frames.size()) ? key : -1);
                }
            }
            pictures = count.Count();
        }
        EXPECT_EQ(pictures, c.Pictures);
        EXPECT_EQ(Pictures().size(), c.Pictures);
    }
}

TEST_F(PlaybackExportingEngineJPEGTest, FramesOfOneMillisecondAllBecomePictures) {
    std::vector<TEngineTestFrame> frames = PicturesAt(*stream_, {0, 0, 0, 40});
    TEngineUnderTest<TPlaybackExportingEngineJPEG> jpeg(config_, Camera());
    EXPECT_EQ(jpeg.Export(frames), (std::vector<bool>{true, true, true, true}));
    const QString plain = NameAt(0);
    const QString second = QString(plain).insert(plain.size() - 4, "-1");
    const QString third = QString(plain).insert(plain.size() - 4, "-2");
    QStringList expected{plain, second, third, NameAt(40)};
    expected.sort();
    EXPECT_EQ(Pictures(), expected);
    EXPECT_EQ(Shown(plain), 0);
    EXPECT_EQ(Shown(second), 1);
    EXPECT_EQ(Shown(third), 2);
    EXPECT_EQ(jpeg.Engine->ExportedBytes(),
              std::int64_t(jpeg.Bytes[0]) + jpeg.Bytes[1] + jpeg.Bytes[2] + jpeg.Bytes[3]);
    EXPECT_EQ(jpeg.Bytes[0], QFile(Camera() + "/" + plain).size());
}

TEST_F(PlaybackExportingEngineJPEGTest, ReportsAPictureThatCannotBeSavedAndIgnoresSound) {
    TEngineUnderTest<TPlaybackExportingEngineJPEG> jpeg(config_, Camera());
    // A folder stands where the first picture would go.
    ASSERT_TRUE(QDir().mkpath(Camera() + "/" + NameAt(0)));
    EXPECT_EQ(jpeg.Export({PCMBlock(0, QByteArray(3200, 'a'))}), std::vector<bool>{false});
    EXPECT_TRUE(jpeg.Events.empty());
    EXPECT_EQ(jpeg.Export(PicturesAt(*stream_, {0, 40})), (std::vector<bool>{false, true}));
    EXPECT_EQ(jpeg.Events, std::vector<std::uint8_t>{ExportEventJPEGWriteFailure});
    EXPECT_EQ(Pictures(), QStringList{NameAt(40)});
}

TEST_F(PlaybackExportingEngineJPEGTest, DrawsTheCaptionOverTheMaskOnlyWhenAsked) {
    // The painter the player installs; here a white block in the bottom right corner.
    const TExportCameraInfoPainter before =
        SetExportCameraInfoPainter([](TFastDIB& bitmap, const QString& text, TDateTime) {
            EXPECT_EQ(text, "Camera 1");
            for (int y = 100; y < 120; ++y)
                std::memset(bitmap.Line(y) + 120 * 3, 255, 40 * 3);
        });
    TCameraDataPrivacyMask mask;
    mask.Mask = QStringLiteral("4x4,0,4,0,4-");
    mask.MaskType = pmOpaque;
    for (bool caption : {true, false}) {
        SCOPED_TRACE(caption);
        QDir(Camera()).removeRecursively();
        {
            TEngineUnderTest<TPlaybackExportingEngineJPEG> jpeg(config_, Camera());
            jpeg.Engine->CaptionText = "Camera 1";
            jpeg.Engine->DrawCaption = caption;
            jpeg.Engine->FiltersEngine().SetSettings(TCameraDataImage{}, mask);
            jpeg.Export(PicturesAt(*stream_, {0}));
        }
        const TToolRun decoded = RunMediaTool("ffmpeg", {"-v", "error", "-i", Camera() + "/" + NameAt(0),
                                                         "-f", "rawvideo", "-pix_fmt", "gray", "-"});
        ASSERT_EQ(decoded.Out.size(), 160 * 120);
        EXPECT_LT(std::uint8_t(decoded.Out[10 * 160 + 10]), 24) << "masked";
        EXPECT_EQ(std::uint8_t(decoded.Out[110 * 160 + 140]) > 200, caption);
    }
    SetExportCameraInfoPainter(before);
}

} // namespace

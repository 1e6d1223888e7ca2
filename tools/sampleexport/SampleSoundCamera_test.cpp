// The sample export's camera with sound and a gap: the check of a written sample finds a sound
// camera that lost its sound or its gap, and in the player window the camera plays with its sound
// once a person selects its pane.
#include "tools/sampleexport/SampleSoundCamera.h"

#include "media/codecs/NumberedPicturesTestSupport.h"
#include "platform/audio/AudioSink.h"
#include "playback/vault/MediaVault.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/VisualAudioControl.h"
#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

} // namespace

// The camera's pictures are a sixteenth of the default sample's, never larger than the sample's,
// with even sides and as many number squares as the sample's pictures, so that they count as far;
// over the tool's whole range of sizes.
TEST(SampleSoundCamera, ItsPicturesAreSmallerAndCountAsFar) {
    struct TCase {
        int Width;
        int Height;
        QSize Sound;
    };
    const TCase cases[] = {
        {1280, 720, {320, 180}}, {3840, 2160, {960, 540}}, {1276, 718, {318, 178}}, {320, 240, {160, 120}},
        {256, 144, {128, 72}},   {254, 144, {254, 144}},   {96, 64, {96, 64}},      {64, 64, {64, 64}},
        {3840, 64, {3840, 64}},  {64, 2160, {64, 2160}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
        const QSize sound = SampleSoundPictureSize(c.Width, c.Height);
        EXPECT_EQ(sound, c.Sound);
        EXPECT_EQ(NumberBits(sound.width()), NumberBits(c.Width));
    }
}

// A whole sample passes the check; a sound camera whose sound is gone, whose sound is cut short,
// whose pictures have no gap or are of the sample's own size (as an earlier version of the tool
// wrote them, which a re-run then writes again) does not, and the check says which.
TEST(SampleSoundCamera, TheSampleCheckFindsItsSoundItsGapAndItsSize) {
    QTemporaryDir built;
    ASSERT_TRUE(built.isValid());
    const QString player = QDir(built.path()).filePath(QStringLiteral("Player.exe"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), player));
    struct TCase {
        const char* What;
        std::function<bool(const THarnessExport& Sample, QString& Error)> Break;
        const char* Says; // empty when the check passes
    };
    const auto soundFolder = [](const THarnessExport& Sample) {
        return TMediaVaultPathUtils::GetPath(mkAudio, SampleSoundCameraFolder(Sample));
    };
    // Replaces the camera's pictures with those of Pictures.
    const auto rerecord = [](const THarnessExport& Sample, const THarnessExport& Pictures, QString& Error) {
        const QString folder = SampleSoundCameraFolder(Sample);
        return QDir(TMediaVaultPathUtils::GetPath(mkVideo, folder)).removeRecursively() &&
               RecordEncodedPictures(Pictures, HarnessPictureArguments(Pictures, true), folder,
                                     QStringLiteral("the pictures"), Error);
    };
    const TCase cases[] = {
        {"whole", [](const THarnessExport&, QString&) { return true; }, ""},
        {"without its sound",
         [&](const THarnessExport& Sample, QString&) {
             return QDir(soundFolder(Sample)).removeRecursively();
         },
         "blocks of sound instead of"},
        {"with the sound of its first stretch only",
         [&](const THarnessExport& Sample, QString& Error) {
             const std::vector<QByteArray> tone = HarnessToneBlocks(Error);
             if (tone.empty() || !QDir(soundFolder(Sample)).removeRecursively())
                 return false;
             TMediaVault vault(mkAudio, soundFolder(Sample), nullptr);
             const bool recorded =
                 RecordHarnessSound(vault, tone, {HarnessRecordedSpans(SampleSoundExport(Sample)).front()});
             vault.Close();
             return recorded;
         },
         "blocks of sound instead of"},
        {"without the gap",
         [&](const THarnessExport& Sample, QString& Error) {
             THarnessExport plain = SampleSoundExport(Sample);
             plain.GapAfter = -1;
             return rerecord(Sample, plain, Error);
         },
         "have no gap of 180 s after picture 11"},
        {"at the sample's own size",
         [&](const THarnessExport& Sample, QString& Error) {
             THarnessExport large = SampleSoundExport(Sample);
             large.Width = Sample.Width;
             large.Height = Sample.Height;
             return rerecord(Sample, large, Error);
         },
         "are 256x144 instead of 128x72"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        THarnessExport e;
        e.Folder = QDir(out.path()).filePath(QStringLiteral("sample"));
        e.Cameras = 1;
        e.Width = 256;
        e.Height = 144;
        e.Frames = 25;
        e.Linked = true;
        e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
        QString error;
        ASSERT_TRUE(WriteCompleteSampleExport(e, player, error)) << error.toStdString();
        ASSERT_TRUE(c.Break(e, error)) << error.toStdString();
        error.clear();
        EXPECT_EQ(CheckSampleRecordings(e, error), *c.Says == '\0');
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Says))) << error.toStdString();
    }
}

// The window over a sample with the sound camera, as a person meets it: the camera is listed and
// placed, and once its pane is clicked its sound (the recorded tone) reaches the sound device
// while its pictures play.
class SampleSoundCameraWindow : public TSampleExportWindowTest {
protected:
    void SetUp() override {
        Open(SampleTestExport(folder_.path(), 160, 120), &WriteSampleSoundCamera, 800, 600);
        if (HasFatalFailure())
            return;
        window_->AudioOutput().SetSinkFactory(
            [records = records_, this] {
                return std::make_unique<TFakeAudioSink>(records, [this] {
                    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.Now()).count();
                });
            },
            edCaller);
    }

    void Run(int Ms) override {
        TSampleExportWindowTest::Run(Ms);
        if (TAudioOutputEngine* engine = window_ ? window_->AudioOutput().Engine() : nullptr)
            engine->Pass();
    }

    // The sample values the device was given so far.
    std::vector<std::int16_t> Heard() {
        std::vector<std::int16_t> samples;
        const std::lock_guard guard(records_->Lock);
        for (const TFakeAudioSink::TWriteRecord& write : records_->Writes)
            for (std::size_t i = 0; i + 1 < write.Data.size(); i += 2)
                samples.push_back(std::int16_t(write.Data[i] | (write.Data[i + 1] << 8)));
        return samples;
    }

    std::shared_ptr<TFakeAudioSink::TRecords> records_ = std::make_shared<TFakeAudioSink::TRecords>();
};

TEST_F(SampleSoundCameraWindow, ItsPaneIsHeardOnceClicked) {
    TPlaybackCamera* pane = PaneOf(QStringLiteral("Sound"));
    ASSERT_NE(pane, nullptr);
    Run(500);
    EXPECT_TRUE(Heard().empty()) << "a camera was heard before any pane was chosen";

    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(pane->width() / 2, pane->height() / 2));
    EXPECT_EQ(window_->VisualAudioControl->SelectedListenDevice().Name, QStringLiteral("Sound"));
    // Half a second of the tone.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (Heard().size() < 4000 && std::chrono::steady_clock::now() < deadline)
        Run(20);
    const std::vector<std::int16_t> heard = Heard();
    ASSERT_GE(heard.size(), 4000u);
    {
        const std::lock_guard guard(records_->Lock);
        ASSERT_FALSE(records_->Opens.empty());
        EXPECT_EQ(records_->Opens.front().Format.SamplesPerSecond, 8000);
        EXPECT_EQ(records_->Opens.front().Format.Channels, 1);
    }
    // A tone swings well above and below silence.
    const auto [low, high] = std::minmax_element(heard.begin(), heard.end());
    EXPECT_LT(*low, -4000);
    EXPECT_GT(*high, 4000);
    EXPECT_GE(pane->FrameInfo().FrameNum, 0) << "the camera shows no picture";
}

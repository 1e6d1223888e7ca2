#include "playback/search/MotionDetectionEngine.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/search/MotionSearchTestSupport.h"

#include <gtest/gtest.h>

using namespace motiontest;

namespace {

class MotionDetectionEngineTest : public ::testing::Test {
protected:
    void SetUp() override { RebindCodecLibraries(); }

    TMotionDetectionResult Feed(const QByteArray& Data, std::uint16_t Type, TDateTime When) {
        return Engine.DetectMotion(VideoFrame(Data, Type, When));
    }

    TMotionDetectionEngine Engine;
};

constexpr std::uint8_t kBaseLevel = 100;
constexpr std::uint8_t kChangedLevel = 200;

TEST_F(MotionDetectionEngineTest, LevelFollowsTheChangedSamplesOfA640x480Picture) {
    // Minimum is Round(307200 x 0.0014) = 430 changed pixels; a sample stands for 4 pixels.
    struct Case {
        TBlock Block;
        int Samples;
        TMotionDetectionResultCode Code;
        int Level;
    };
    const Case Cases[] = {
        {{100, 100, 24, 18, kChangedLevel}, 108, mrMotion, 12},  // Count 432
        {{100, 100, 214, 2, kChangedLevel}, 107, mrNoMotion, 0}, // Count 428
        {{100, 100, 100, 86, kChangedLevel}, 2150, mrMotion, 255},
        {{10, 100, 614, 14, kChangedLevel}, 2149, mrMotion, 254},
        {{0, 0, 640, 480, kChangedLevel}, 76800, mrMotion, 255},
    };
    const QByteArray Plain = GreyJpeg(640, 480, kBaseLevel);
    for (const Case& C : Cases) {
        TMotionDetectionEngine Fresh;
        const QByteArray Moved = GreyJpeg(640, 480, kBaseLevel, {C.Block});
        EXPECT_FALSE(Fresh.DetectMotion(VideoFrame(Plain, JpegFrame, At(10, 0, 0))).HasMotion());
        const TMotionDetectionResult R = Fresh.DetectMotion(VideoFrame(Moved, JpegFrame, At(10, 0, 1)));
        EXPECT_EQ(R.ResultCode, C.Code) << C.Samples;
        EXPECT_EQ(R.AmountMotion, C.Level) << C.Samples;
    }
}

TEST_F(MotionDetectionEngineTest, SensitivitySetsTheChannelThreshold) {
    // Threshold = 255 - Sensitivity x 255 div 100: 51 at 80, 128 at 50, 0 at 100, 255 at 0.
    struct Case {
        int Sensitivity;
        std::uint8_t From;
        std::uint8_t To;
        bool Motion;
    };
    const Case Cases[] = {
        {80, 100, 152, true},   {80, 100, 151, false}, {80, 152, 100, true}, {100, 100, 101, true},
        {100, 100, 100, false}, {0, 0, 255, false},    {50, 100, 229, true}, {50, 100, 228, false},
    };
    for (const Case& C : Cases) {
        TMotionDetectionEngine Fresh;
        Fresh.Sensitivity = C.Sensitivity;
        Fresh.DetectMotion(VideoFrame(GreyJpeg(640, 480, C.From), JpegFrame, At(10, 0, 0)));
        const QByteArray Second = GreyJpeg(640, 480, C.To);
        EXPECT_EQ(Fresh.DetectMotion(VideoFrame(Second, JpegFrame, At(10, 0, 1))).HasMotion(), C.Motion)
            << C.Sensitivity << " " << int(C.From) << "->" << int(C.To);
    }
}

TEST_F(MotionDetectionEngineTest, FramesWithinTheIntervalAreNeitherComparedNorDecoded) {
    const QByteArray Plain = GreyJpeg(640, 480, kBaseLevel);
    const QByteArray Moved = GreyJpeg(640, 480, kBaseLevel, {{0, 0, 320, 240, kChangedLevel}});
    const QByteArray Broken = Moved.left(Moved.size() / 3);
    EXPECT_FALSE(Feed(Plain, JpegFrame, At(10, 0, 0, 0)).HasMotion());
    // A frame compared (or decoded) here would become the picture the next one is compared with.
    EXPECT_FALSE(Feed(Moved, JpegFrame, At(10, 0, 0, 200)).HasMotion());
    EXPECT_FALSE(Feed(Broken, JpegFrame, At(10, 0, 0, 400)).HasMotion());
    EXPECT_EQ(Engine.LastAnalysisTime(), At(10, 0, 0, 0));
    ASSERT_NE(Engine.PreviousPicture(), nullptr);
    EXPECT_TRUE(Feed(Moved, JpegFrame, At(10, 0, 0, 500)).HasMotion());
    EXPECT_EQ(Engine.LastAnalysisTime(), At(10, 0, 0, 500));
    // Recorded time that runs backwards is measured as a distance too.
    EXPECT_FALSE(Feed(Plain, JpegFrame, At(10, 0, 0, 100)).HasMotion());
}

TEST_F(MotionDetectionEngineTest, InterFrameStreamsDecodeEveryFrameAndCompareEveryHalfSecond) {
    // Motion builds up over inter frames that are decoded but not compared: the frame at 500 ms is
    // compared with the key frame and sees the block only if every frame reached the decoder.
    const TFastDIB Plain = GreyPicture(640, 480, kBaseLevel);
    const TFastDIB Moved = GreyPicture(640, 480, kBaseLevel, {{160, 160, 160, 160, kChangedLevel}});
    const std::vector<TCodedFrame> Stream =
        H264Stream({&Plain, &Moved, &Moved, &Moved, &Moved, &Moved, &Moved}, 100);
    ASSERT_EQ(Stream.size(), 7u);
    ASSERT_EQ(Stream[0].FrameType, H264KeyFrame);
    ASSERT_EQ(Stream[1].FrameType, H264InterFrame);
    const bool Expected[] = {false, false, false, false, false, true, false};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Feed(Stream[std::size_t(i)].Data, Stream[std::size_t(i)].FrameType, At(10, 0, 0, i * 100))
                      .HasMotion(),
                  Expected[i])
            << i;
}

TEST_F(MotionDetectionEngineTest, KeyFrameOnlyRepeatsTheLastKeyFrameResultForInterFrames) {
    const TFastDIB Plain = GreyPicture(640, 480, kBaseLevel);
    const TFastDIB Moved = GreyPicture(640, 480, kBaseLevel, {{160, 160, 160, 160, kChangedLevel}});
    // Key frames at 0, 2 and 4.
    const std::vector<TCodedFrame> Stream = H264Stream({&Plain, &Moved, &Moved, &Moved, &Moved, &Plain}, 2);
    ASSERT_EQ(Stream.size(), 6u);
    ASSERT_EQ(Stream[2].FrameType, H264KeyFrame);
    ASSERT_EQ(Stream[3].FrameType, H264InterFrame);
    Engine.KeyFrameOnly = true;
    struct Step {
        int Frame;
        bool Motion;
    };
    // The inter frame at 1 changes the picture but is not looked at; the one at 3 does not change
    // it and still reports the motion of key frame 2, so a group stays open.
    const Step Steps[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {5, false}};
    for (const Step& S : Steps) {
        const TCodedFrame& F = Stream[std::size_t(S.Frame)];
        EXPECT_EQ(Feed(F.Data, F.FrameType, At(10, 0, S.Frame)).HasMotion(), S.Motion) << S.Frame;
    }
    // A non-key frame never reaches the decoder: a broken one changes nothing.
    EXPECT_FALSE(Feed(QByteArray("broken"), H264InterFrame, At(10, 0, 9)).HasMotion());
    ASSERT_NE(Engine.PreviousPicture(), nullptr);
}

TEST_F(MotionDetectionEngineTest, AreaModeSelectsWhereChangesCount) {
    // The block covers half-size cells 10..11 (columns) and 2..3 (rows) of a 32 x 24 grid; the
    // mirrored rows 20..21 catch areas tested on memory rows instead of picture rows.
    const QByteArray Plain = GreyJpeg(640, 480, kBaseLevel);
    const QByteArray Moved = GreyJpeg(640, 480, kBaseLevel, {{200, 40, 40, 40, kChangedLevel}});
    const QString Covering = QStringLiteral("32x24,10,12,2,4-");
    const QString Mirrored = QStringLiteral("32x24,10,12,20,22-");
    struct Case {
        std::uint8_t Mode;
        QString Areas;
        bool Motion;
    };
    const Case Cases[] = {
        {MotionAreaModeInside, QString(), true},
        {MotionAreaModeOutside, QString(), false},
        {MotionAreaModeInside, Covering, true},
        {MotionAreaModeInside, Mirrored, false},
        {MotionAreaModeOutside, Covering, false},
        {MotionAreaModeOutside, Mirrored, true},
        {MotionAreaModeInside, Mirrored + QStringLiteral("10,12,2,4-"), true},
        {0, QString(), false},
        {3, Covering, false},
    };
    for (const Case& C : Cases) {
        TMotionDetectionEngine Fresh;
        Fresh.AreaMode = C.Mode;
        Fresh.SetAreas(C.Areas);
        Fresh.DetectMotion(VideoFrame(Plain, JpegFrame, At(10, 0, 0)));
        const TMotionDetectionResult R = Fresh.DetectMotion(VideoFrame(Moved, JpegFrame, At(10, 0, 1)));
        EXPECT_EQ(R.HasMotion(), C.Motion) << int(C.Mode) << " " << C.Areas.toStdString();
        if (C.Motion) { // 20 x 20 samples: Count 1600
            EXPECT_EQ(R.AmountMotion, 1600 * 255 / 8600);
        }
    }
}

TEST_F(MotionDetectionEngineTest, UndecodableFramesGiveNoMotionAndStartANewPair) {
    const QByteArray Plain = GreyJpeg(640, 480, kBaseLevel);
    const QByteArray Moved = GreyJpeg(640, 480, kBaseLevel, {{0, 0, 320, 240, kChangedLevel}});
    const QByteArray Small = GreyJpeg(320, 240, kChangedLevel, {{0, 0, 160, 120, kBaseLevel}});
    const QByteArray SmallMoved = GreyJpeg(320, 240, kChangedLevel, {{0, 0, 320, 240, kBaseLevel}});
    struct Step {
        QByteArray Data;
        std::uint16_t Type;
        bool Motion;
        bool PairKept;
        const char* What;
    };
    const Step Steps[] = {
        {Plain, JpegFrame, false, true, "first picture"},
        {Moved, 9999, false, false, "no video code: the second picture fails, both are dropped"},
        {Plain, JpegFrame, false, true, "a new first picture"},
        {Moved.left(40), JpegFrame, false, false, "broken JPEG"},
        {QByteArray(), JpegFrame, false, false, "empty frame"},
        {Plain, JpegFrame, false, true, "first picture again"},
        {Small, JpegFrame, false, true, "another size compares equal"},
        {SmallMoved, JpegFrame, true, true, "then the smaller pictures compare"},
    };
    int Second = 0;
    for (const Step& S : Steps) {
        EXPECT_EQ(Feed(S.Data, S.Type, At(10, 0, Second++)).HasMotion(), S.Motion) << S.What;
        EXPECT_EQ(Engine.PreviousPicture() != nullptr, S.PairKept) << S.What;
    }
}

TEST_F(MotionDetectionEngineTest, DrawingPaintsTheChangedCellsAndTheBanner) {
    const TFastDIB Plain = GreyPicture(640, 480, kBaseLevel);
    const QByteArray PlainJpeg = Jpeg(Plain);
    const QByteArray Moved = GreyJpeg(640, 480, kBaseLevel, {{100, 100, 40, 40, kChangedLevel}});
    constexpr std::uint32_t Colour = 0x00FF8000; // $00BBGGRR: blue FF, green 80, red 00

    // A drawing twice the picture's size: each sample's cell is 4 x 4 pixels.
    TFastDIB Drawing(1280, 960, 24);
    ASSERT_FALSE(Engine.DecodeFrame(VideoFrame(PlainJpeg, JpegFrame, At(10, 0, 0))));
    ASSERT_TRUE(Engine.DecodeFrame(VideoFrame(Moved, JpegFrame, At(10, 0, 1))));
    const TMotionDetectionResult R = Engine.DetectMotion(true, Colour, &Drawing);
    ASSERT_TRUE(R.HasMotion());
    const auto PixelAt = [&](int X, int Y) {
        const std::uint8_t* P = Drawing.Line(Y) + X * 3;
        return (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[1]) << 8) | P[0]; // 0xRRGGBB
    };
    EXPECT_EQ(PixelAt(200, 200), 0x0080FFu);
    EXPECT_EQ(PixelAt(279, 279), 0x0080FFu);
    EXPECT_EQ(PixelAt(199, 200), 0u);
    EXPECT_EQ(PixelAt(280, 279), 0u);
    EXPECT_EQ(PixelAt(200, 280), 0u);
    // The banner: red behind its text at the bottom-left, nothing above its 16 rows.
    EXPECT_EQ(PixelAt(0, 959), 0xFF0000u);
    EXPECT_EQ(PixelAt(0, 944), 0xFF0000u);
    EXPECT_EQ(PixelAt(0, 943), 0u);
    EXPECT_EQ(MotionBannerText(R.AmountMotion), QStringLiteral(" MOVIMENTO %1 ").arg(R.AmountMotion));

    // Without motion the drawing is left as it was.
    TFastDIB Untouched(640, 480, 24);
    ASSERT_TRUE(Engine.DecodeFrame(VideoFrame(Moved, JpegFrame, At(10, 0, 2))));
    EXPECT_FALSE(Engine.DetectMotion(true, Colour, &Untouched).HasMotion());
    for (int Y = 0; Y < 480; Y += 7)
        for (int X = 0; X < 640; X += 7)
            ASSERT_EQ(Untouched.Line(Y)[X * 3], 0) << X << "," << Y;
}

TEST_F(MotionDetectionEngineTest, TinyPicturesHaveNoMotionScale) {
    // 16 x 16 = 256 pixels: Minimum rounds to 0, so any change fails the comparison and the pair
    // is discarded instead of dividing by zero.
    TMotionDetectionEngine Fresh;
    Fresh.DetectMotion(VideoFrame(GreyJpeg(16, 16, kBaseLevel), JpegFrame, At(10, 0, 0)));
    EXPECT_FALSE(
        Fresh.DetectMotion(VideoFrame(GreyJpeg(16, 16, kChangedLevel), JpegFrame, At(10, 0, 1))).HasMotion());
    EXPECT_EQ(Fresh.PreviousPicture(), nullptr);
}

} // namespace

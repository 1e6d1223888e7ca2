#include "player/camera/PlaybackCameraBars.h"
#include "player/camera/PlaybackCameraTestSupport.h"

#include <QFontMetrics>

#include <cstring>

#include <gtest/gtest.h>

namespace {

bool HasRed(const TFastDIB& picture) {
    for (int y = 0; y < picture.AbsHeight(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t c = CameraPixel(picture, x, y);
            if ((c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60)
                return true;
        }
    return false;
}

TEST(PlaybackCameraBars, NameBarCaptionFollowsTheNameAndDescriptionBits) {
    const struct {
        std::uint8_t Flags;
        const char* Caption;
    } cases[] = {
        {0, ""},
        {nbName, "Hall"},
        {nbDescription, "Entrada"},
        {nbName | nbDescription, "Hall (Entrada)"},
        {nbDateTime, ""},
        {nbName | nbDateTime, "Hall"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameBarCaption(c.Flags, QStringLiteral("Hall"), QStringLiteral("Entrada")),
                  QString::fromUtf8(c.Caption))
            << int(c.Flags);
}

TEST(PlaybackCameraBars, InformationItemsReadZeroWithoutAFrameAndTheVerdictFollowsTheLabelClosely) {
    TPlaybackCameraInformation shown;
    shown.HasFrame = true;
    shown.FPS = 25;
    shown.Width = 1920;
    shown.Height = 1080;
    shown.FrameNum = 41;
    shown.RecordCount = 900;
    shown.Compression = QStringLiteral("H.264");
    TPlaybackCameraInformation none = shown;
    none.HasFrame = false;
    none.CertificateValid = false;

    TFastDIB bar;
    DrawInformationBar(bar, 640, true, shown);
    const struct {
        const TPlaybackCameraInformation* Information;
        std::vector<QString> Texts;
        QColor Verdict;
    } cases[] = {
        {&shown,
         {"FPS: 25", "Resolução: 1920x1080", "Frame: 41/900", "Compressão: H.264", "Certificado:", "Válido"},
         QColor(Qt::white)},
        {&none,
         {"FPS: 0", "Resolução: 0x0", "Frame: 0/0", "Compressão: ...", "Certificado:", "Inválido"},
         QColor(Qt::red)},
    };
    const QFontMetrics metrics(bar.Font());
    for (const auto& c : cases) {
        const auto items = InformationBarItems(bar, *c.Information);
        ASSERT_EQ(items.size(), c.Texts.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].Text, c.Texts[i]) << i;
        EXPECT_EQ(items[0].X, 2);
        // Each item starts 15 pixels after the previous one's text, the verdict only 3.
        for (std::size_t i = 1; i + 1 < items.size(); ++i)
            EXPECT_EQ(items[i].X, items[i - 1].X + metrics.horizontalAdvance(items[i - 1].Text) + 15) << i;
        EXPECT_EQ(items.back().X, items[4].X + metrics.horizontalAdvance(items[4].Text) + 3);
        EXPECT_EQ(items.back().Colour, c.Verdict);
    }
}

TEST(PlaybackCameraBars, BarsAreBlackWhenOpaqueKeyColouredWhenNotAndOnlyAFailedVerdictIsRed) {
    TPlaybackCameraInformation information;
    information.HasFrame = true;
    for (const bool opaque : {true, false})
        for (const bool valid : {true, false}) {
            information.CertificateValid = valid;
            TFastDIB bar;
            DrawInformationBar(bar, 640, opaque, information);
            EXPECT_EQ(bar.Width(), 640);
            EXPECT_EQ(bar.AbsHeight(), kInformationBarHeight);
            // The right end holds no text.
            EXPECT_EQ(CameraPixel(bar, 639, 6), opaque ? 0x000000u : 0xFF00FFu) << opaque;
            EXPECT_EQ(HasRed(bar), !valid) << opaque << valid;
        }

    TFastDIB status;
    DrawStatusBar(status, 300, true, QStringLiteral("Erro: Erro ao ler o frame de vídeo"), slError);
    EXPECT_EQ(status.AbsHeight(), kStatusBarHeight);
    EXPECT_TRUE(HasRed(status));
    DrawStatusBar(status, 300, true, QStringLiteral("Login OK"), slInformation);
    EXPECT_FALSE(HasRed(status));
}

TEST(PlaybackCameraBars, NoVideoBandIsBlackWithItsTextCentred) {
    TFastDIB band;
    DrawNoVideoBand(band, 400);
    ASSERT_EQ(band.Width(), 400);
    ASSERT_EQ(band.AbsHeight(), kNoVideoBandHeight);
    int left = band.Width();
    int right = -1;
    for (int y = 0; y < band.AbsHeight(); ++y)
        for (int x = 0; x < band.Width(); ++x)
            if (CameraPixel(band, x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left);
    // Glyph bearings make the inked extent a pixel or two off the advance; the margins match.
    EXPECT_NEAR(left, band.Width() - 1 - right, 4);
    EXPECT_GT(left, 20);
}

} // namespace

// In a pane too narrow for every item (four panes at the window's default size), the gaps narrow
// and the other items give way, compression first, so that the verdict stays within the bar.
TEST(PlaybackCameraBars, TheVerdictStaysVisibleInANarrowBar) {
    TPlaybackCameraInformation information;
    information.HasFrame = true;
    information.FPS = 25;
    information.Width = 1920;
    information.Height = 1080;
    information.FrameNum = 12345;
    information.RecordCount = 67890;
    information.Compression = QStringLiteral("H.264");
    information.CertificateValid = false;
    for (const int width : {640, 380, 300, 200, 120}) {
        TFastDIB bar;
        DrawInformationBar(bar, width, true, information);
        const auto items = InformationBarItems(bar, information);
        const QFontMetrics metrics(bar.Font());
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items.back().Text, QStringLiteral("Inválido")) << width;
        EXPECT_EQ(items[items.size() - 2].Text, QStringLiteral("Certificado:")) << width;
        EXPECT_LE(items.back().X + metrics.horizontalAdvance(items.back().Text), width - 2) << width;
        // The verdict is drawn: red pixels in its place.
        TFastDIB verdict;
        verdict.SetSize(width - items.back().X, bar.AbsHeight(), 24);
        for (int y = 0; y < bar.AbsHeight(); ++y)
            for (int x = items.back().X; x < width; ++x)
                std::memcpy(verdict.Line(y) + (x - items.back().X) * 3, bar.Line(y) + x * bar.BytesPerPixel(),
                            3);
        EXPECT_TRUE(HasRed(verdict)) << width;
        // What gives way goes from the end of the list: the frame rate stays longest.
        if (items.size() > 2) {
            EXPECT_TRUE(items.front().Text.startsWith(QStringLiteral("FPS:"))) << width;
        }
    }
}

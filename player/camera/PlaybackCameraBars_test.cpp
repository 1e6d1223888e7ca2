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

// What a pane that shows frame FrameNum of RecordCount of a 25 fps 1920 x 1080 H.264 recording tells.
TPlaybackCameraInformation FullHDInformation(int FrameNum, int RecordCount) {
    TPlaybackCameraInformation information;
    information.HasFrame = true;
    information.FPS = 25;
    information.Width = 1920;
    information.Height = 1080;
    information.FrameNum = FrameNum;
    information.RecordCount = RecordCount;
    information.Compression = QStringLiteral("H.264");
    return information;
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
    const TPlaybackCameraInformation shown = FullHDInformation(41, 900);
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

// The band's text is centred and whole in a pane of any width: where the pane is narrower than
// the text at its own size (eight panes at the window's default size), at a smaller one.
TEST(PlaybackCameraBars, NoVideoBandIsBlackWithItsTextCentredAndWhole) {
    for (const int width : {400, 190, 150, 100, 60}) {
        SCOPED_TRACE(width);
        TFastDIB band;
        DrawNoVideoBand(band, width);
        ASSERT_EQ(band.Width(), width);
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
        EXPECT_GT(left, 0) << "the text is cut at the left";
        EXPECT_LT(right, band.Width() - 1) << "the text is cut at the right";
        if (width == 400) {
            EXPECT_GT(left, 20);
        }
    }
}

// A status longer than the bar (the motion search's restriction in one of eight panes at the
// window's default size) is drawn whole at a smaller size; a short one at the bar's own.
TEST(PlaybackCameraBars, AStatusTextIsDrawnWholeInANarrowBar) {
    const QString restricted = QStringLiteral("Reprodução restrita aos resultados da pesquisa de movimento");
    for (const int width : {500, 254, 200, 120}) {
        SCOPED_TRACE(width);
        TFastDIB status;
        DrawStatusBar(status, width, true, restricted, slInformation);
        ASSERT_EQ(status.Width(), width);
        EXPECT_LE(QFontMetrics(status.Font()).horizontalAdvance(restricted), width - 4);
        int right = -1;
        for (int y = 0; y < status.AbsHeight(); ++y)
            for (int x = 0; x < status.Width(); ++x)
                if (CameraPixel(status, x, y) != 0)
                    right = std::max(right, x);
        EXPECT_GT(right, 0);
        EXPECT_LT(right, width - 2) << "the text is cut at the right";
    }
    TFastDIB narrow;
    DrawStatusBar(narrow, 254, true, restricted, slInformation);
    TFastDIB wide;
    DrawStatusBar(wide, 254, true, QStringLiteral("Login OK"), slInformation);
    EXPECT_LT(QFontMetrics(narrow.Font()).height(), QFontMetrics(wide.Font()).height());
}

} // namespace

// In a pane too narrow for every item on one line (six panes at the window's default or minimum
// size), whatever the verdict, every item stays whole: the gaps narrow and the items wrap onto
// further lines of the bar, "Certificado:" and the verdict together, none crossing the bar's end.
TEST(PlaybackCameraBars, EveryInformationItemStaysWholeInANarrowBar) {
    TPlaybackCameraInformation information = FullHDInformation(12345, 67890);
    const QStringList texts = {QStringLiteral("FPS: 25"), QStringLiteral("Resolução: 1920x1080"),
                               QStringLiteral("Frame: 12345/67890"), QStringLiteral("Compressão: H.264"),
                               QStringLiteral("Certificado:")};
    for (const bool valid : {true, false})
        for (const int width : {640, 380, 250, 200, 160}) {
            SCOPED_TRACE(testing::Message() << (valid ? "valid, " : "invalid, ") << width);
            information.CertificateValid = valid;
            TFastDIB bar;
            DrawInformationBar(bar, width, true, information);
            const auto items = InformationBarItems(bar, information);
            const QFontMetrics metrics(bar.Font());
            ASSERT_EQ(items.size(), 6u);
            for (int i = 0; i < texts.size(); ++i)
                EXPECT_EQ(items[std::size_t(i)].Text, texts[i]);
            EXPECT_EQ(items.back().Text, valid ? QStringLiteral("Válido") : QStringLiteral("Inválido"));
            const int lines = InformationBarLines(items);
            EXPECT_EQ(bar.AbsHeight(), lines * kInformationBarHeight);
            EXPECT_EQ(lines == 1, width == 640);
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_GE(items[i].X, 2) << i;
                EXPECT_LE(items[i].X + metrics.horizontalAdvance(items[i].Text), width - 2) << i;
                // Something of each item is drawn where it stands.
                bool lit = false;
                for (int y = items[i].Line * kInformationBarHeight;
                     y < (items[i].Line + 1) * kInformationBarHeight; ++y)
                    for (int x = items[i].X; x < items[i].X + metrics.horizontalAdvance(items[i].Text); ++x)
                        lit = lit || (CameraPixel(bar, x, y) & 0xFFFFFF) > 0x404040;
                EXPECT_TRUE(lit) << i;
            }
            // Items of one line do not overlap, and the verdict follows its label on that line.
            for (std::size_t i = 1; i < items.size(); ++i) {
                if (items[i].Line == items[i - 1].Line) {
                    EXPECT_GT(items[i].X, items[i - 1].X + metrics.horizontalAdvance(items[i - 1].Text)) << i;
                }
            }
            EXPECT_EQ(items.back().Line, items[4].Line);
            EXPECT_EQ(HasRed(bar), !valid);
        }
}

// A long caption is cut short with "…" before the right-aligned time, which stays whole; a short
// one is shown as it is, and without a time the caption takes the whole bar.
TEST(PlaybackCameraBars, TheNameGivesWayToTheTime) {
    const QString time = QStringLiteral("02/03/2026 12:00:03");
    const QString longName = QStringLiteral("Cam1 (Generated camera watching the loading bay door)");
    for (const int width : {420, 250, 200, 150}) {
        SCOPED_TRACE(width);
        TFastDIB bar;
        DrawNameBar(bar, width, true, longName, time);
        const QFontMetrics metrics(bar.Font());
        const QString shown = NameBarShownCaption(bar, longName, time);
        const int timeLeft = width - 2 - metrics.horizontalAdvance(time);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LT(2 + metrics.horizontalAdvance(shown), timeLeft);
        // A dark gap between the caption's ink and the time's.
        for (int y = 0; y < kNameBarHeight; ++y)
            for (int x = timeLeft - 4; x < timeLeft - 1; ++x)
                EXPECT_EQ(CameraPixel(bar, x, y) & 0xFFFFFF, 0u) << x << ", " << y;
    }
    TFastDIB bar;
    DrawNameBar(bar, 420, true, QStringLiteral("Hall"), time);
    EXPECT_EQ(NameBarShownCaption(bar, QStringLiteral("Hall"), time), QStringLiteral("Hall"));
    DrawNameBar(bar, 420, true, longName, QString());
    EXPECT_EQ(NameBarShownCaption(bar, longName, QString()), longName);
}

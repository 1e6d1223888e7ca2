// The built player as a person runs it: an exported copy of "Player.exe" in a sample export folder,
// started in a real window on an X server of the test's own (Xvfb), its start button pressed, its
// cameras playing. Screenshots of the whole screen (xwd) are read at the places the player tells
// for its panes, timeline and date-time display: the panes show pictures, the timeline is drawn and
// the date-time display moves on between two screenshots. Every wait polls for its condition with a
// generous limit, so a loaded two-core machine only makes the test slower. An X server that cannot
// start fails the test: the set-up installs it.
#include "foundation/util/ProgramPackagesTestSupport.h"
#include "tools/sampleexport/PlayerProcessTestSupport.h"
#include "tools/sampleexport/SampleExport.h"

#include "platform/base/DateTime.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Big-endian 32-bit field `index` of an XWD header.
quint32 HeaderField(const QByteArray& Bytes, int Index) {
    const auto* p = reinterpret_cast<const uchar*>(Bytes.constData()) + 4 * Index;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

int MaskShift(quint32 Mask) {
    int shift = 0;
    while (Mask && !(Mask & 1)) {
        Mask >>= 1;
        ++shift;
    }
    return shift;
}

// The picture of an X window dump of a true-colour screen with 24 or 32 bits per pixel (what Xvfb
// gives at depth 24); a null image for anything else.
QImage ReadXwd(const QByteArray& Bytes) {
    if (Bytes.size() < 100)
        return {};
    const quint32 headerSize = HeaderField(Bytes, 0);
    const quint32 width = HeaderField(Bytes, 4), height = HeaderField(Bytes, 5);
    const quint32 byteOrder = HeaderField(Bytes, 7), bytesPerPixel = HeaderField(Bytes, 11) / 8;
    const quint32 bytesPerLine = HeaderField(Bytes, 12);
    const quint32 masks[3] = {HeaderField(Bytes, 14), HeaderField(Bytes, 15), HeaderField(Bytes, 16)};
    const quint32 colours = HeaderField(Bytes, 19);
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (HeaderField(Bytes, 1) != 7 || (bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 ||
        width > 16384 || height > 16384 || bytesPerLine < width * bytesPerPixel ||
        start + qint64(bytesPerLine) * height > Bytes.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* line =
            reinterpret_cast<const uchar*>(Bytes.constData()) + start + qint64(y) * bytesPerLine;
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = line + bytesPerPixel * x;
            quint32 pixel = 0;
            for (quint32 b = 0; b < bytesPerPixel; ++b)
                pixel |= quint32(p[byteOrder == 0 ? b : bytesPerPixel - 1 - b]) << (8 * b);
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = int((pixel & masks[c]) >> MaskShift(masks[c]));
            image.setPixel(int(x), int(y), qRgb(rgb[0], rgb[1], rgb[2]));
        }
    }
    return image;
}

// Shares of a screen area: pixels that are not dark, pixels of strong colour, pixels unlike the
// area's most frequent colour, and the number of different colours.
struct TAreaLook {
    double Lit = 0;
    double Colourful = 0;
    double Varied = 0;
    int Colours = 0;
};

TAreaLook Look(const QImage& Screen, const QRect& Area) {
    TAreaLook look;
    const QRect area = Area.intersected(Screen.rect());
    if (area.isEmpty())
        return look;
    std::map<QRgb, int> counts;
    int lit = 0, colourful = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = Screen.pixel(x, y);
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            lit += high > 48;
            colourful += high - low > 80;
            ++counts[pixel & 0xFFFFFF];
        }
    }
    const double total = double(area.width()) * area.height();
    int most = 0;
    for (const auto& [colour, count] : counts)
        most = std::max(most, count);
    look.Lit = lit / total;
    look.Colourful = colourful / total;
    look.Varied = 1.0 - most / total;
    look.Colours = int(counts.size());
    return look;
}

// Pixels that differ between two screenshots inside Area.
int Changed(const QImage& A, const QImage& B, const QRect& Area) {
    int changed = 0;
    const QRect area = Area.intersected(A.rect()).intersected(B.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            changed += A.pixel(x, y) != B.pixel(x, y);
    return changed;
}

// A picture of the whole screen of `display`; a null image when xwd failed. xwd reads the screen
// window by window, so a window the player closes meanwhile (a tooltip, a menu) makes one run fail
// with an X error: the screenshot is taken again, a few times at most.
QImage Screenshot(const QString& Display, QString& Error) {
    QProcess xwd;
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        xwd.start(QStringLiteral("xwd"),
                  {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-display"), Display});
        taken = xwd.waitForFinished(60000) && xwd.exitStatus() == QProcess::NormalExit && xwd.exitCode() == 0;
        if (taken)
            break;
        Error = QStringLiteral("xwd (Debian's x11-apps) did not take a screenshot: ") + xwd.errorString() +
                QString::fromLocal8Bit(xwd.readAllStandardError());
        xwd.kill();
        xwd.waitForFinished();
    }
    if (!taken)
        return {};
    Error.clear();
    const QByteArray dump = xwd.readAllStandardOutput();
    const QImage image = ReadXwd(dump);
    if (image.isNull())
        Error = QStringLiteral("the screenshot (%1 bytes, version %2, %3 bits per pixel, %4x%5) is no "
                               "true-colour window dump")
                    .arg(dump.size())
                    .arg(dump.size() >= 100 ? HeaderField(dump, 1) : 0)
                    .arg(dump.size() >= 100 ? HeaderField(dump, 11) : 0)
                    .arg(dump.size() >= 100 ? HeaderField(dump, 4) : 0)
                    .arg(dump.size() >= 100 ? HeaderField(dump, 5) : 0);
    return image;
}

bool PanesShowPictures(const QImage& Screen, const TLayout& Layout, QString& Why) {
    for (const auto& [name, place] : Layout.Panes) {
        const TAreaLook look = Look(Screen, place);
        if (look.Lit < 0.25 || look.Colourful < 0.05) {
            Why = QStringLiteral("pane %1: %2% lit, %3% coloured")
                      .arg(name)
                      .arg(look.Lit * 100, 0, 'f', 1)
                      .arg(look.Colourful * 100, 0, 'f', 1);
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PlayerOnXServer, PlaysTheSampleExportInARealWindow) {
    ASSERT_TRUE(QFileInfo::exists(QString::fromLatin1(kBuiltPlayer)));

    // The X server picks a free display and writes its number to its standard output.
    TProgram xvfb;
    xvfb.Process.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.Process.waitForStarted(30000)) << CannotStart(QStringLiteral("Xvfb"), xvfb.Process);
    QString number;
    const auto xvfbDeadline = Clock::now() + 60s;
    while (!number.contains(u'\n') && Clock::now() < xvfbDeadline &&
           xvfb.Process.state() == QProcess::Running) {
        xvfb.Process.waitForReadyRead(500);
        number += QString::fromLatin1(xvfb.Process.readAllStandardOutput());
    }
    ASSERT_TRUE(number.contains(u'\n'))
        << "Xvfb did not start a display: "
        << QString::fromLocal8Bit(xvfb.Process.readAllStandardError()).toStdString();
    const QString display = u':' + number.trimmed();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    THarnessExport e;
    e.Folder = folder.path();
    e.Cameras = 2;
    e.Width = 320;
    e.Height = 240;
    e.Frames = 60 * e.FramesPerSecond;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    ASSERT_TRUE(WriteSamplePlayer(e, QString::fromLatin1(kBuiltPlayer), error)) << error.toStdString();

    TProgram player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X keyboard library copies names of a given length that end without a NUL with strndup,
    // which a sanitizer build's strict string checks take for an overflow; the rest stays on.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    // Presses the start button; the test ends the program long before this time.
    env.insert(QStringLiteral("KESTROVA_AUTOMATED_RUN_MS"), QStringLiteral("900000"));
    player.Process.setProcessEnvironment(env);
    player.Process.start(folder.filePath(QStringLiteral("Player.exe")), {});
    ASSERT_TRUE(player.Process.waitForStarted(60000)) << player.Process.errorString().toStdString();
    TLines out(player.Process);

    // The latest layout the player told (it tells it again when its parts move).
    std::optional<TLayout> layout;
    const auto latestLayout = [&out, &layout] {
        if (std::optional<TLayout> told = LatestLayout(out.All()))
            layout = told;
    };
    const auto layoutDeadline = Clock::now() + 180s;
    while (!layout && Clock::now() < layoutDeadline && player.Process.state() == QProcess::Running) {
        out.Read(500ms);
        latestLayout();
    }
    ASSERT_TRUE(layout) << "the player never showed its window; it said:\n"
                        << out.Text().toStdString()
                        << QString::fromLocal8Bit(player.Process.readAllStandardError()).toStdString();
    ASSERT_EQ(layout->Panes.size(), std::size_t(2)) << out.Text().toStdString();
    ASSERT_FALSE(layout->Timeline.isEmpty()) << out.Text().toStdString();
    ASSERT_FALSE(layout->DateTime.isEmpty()) << out.Text().toStdString();

    // The date-times the player said it showed, in order.
    const auto toldTimes = [&out] {
        QStringList times;
        for (const QString& line : out.All())
            if (line.startsWith(QStringLiteral("Date-time: ")) && !line.mid(11).trimmed().isEmpty())
                times << line.mid(11);
        return times;
    };

    // First screenshot: once both panes show pictures (decoding starts after the window shows) and
    // the date-time display shows a time, so that the second screenshot sees it move on rather
    // than appear.
    QImage first;
    QString why;
    const auto picturesDeadline = Clock::now() + 180s;
    while (Clock::now() < picturesDeadline) {
        const bool timeShown = !toldTimes().isEmpty();
        first = Screenshot(display, error);
        ASSERT_FALSE(first.isNull()) << error.toStdString();
        if (timeShown && PanesShowPictures(first, *layout, why))
            break;
        out.Read(1000ms);
        latestLayout();
    }
    EXPECT_TRUE(PanesShowPictures(first, *layout, why)) << why.toStdString();
    const TAreaLook timeline = Look(first, layout->Timeline);
    EXPECT_GT(timeline.Colours, 8) << "the timeline panel is nearly one colour";
    EXPECT_GT(timeline.Varied, 0.02) << "the timeline panel is nearly one colour";

    // Second screenshot: once the date-time display changed (it shows seconds, playing at 1x).
    QImage second;
    const auto advanceDeadline = Clock::now() + 120s;
    while (Clock::now() < advanceDeadline) {
        out.Read(1000ms);
        second = Screenshot(display, error);
        ASSERT_FALSE(second.isNull()) << error.toStdString();
        const QStringList times = toldTimes();
        if (Changed(first, second, layout->DateTime) > 20 && times.size() >= 2 &&
            times.first() != times.last())
            break;
    }
    EXPECT_GT(Changed(first, second, layout->DateTime), 20) << "the date-time display did not move on";
    EXPECT_TRUE(PanesShowPictures(second, *layout, why)) << why.toStdString();

    // What the screen showed is what the player says it showed: a later time than at first.
    const QStringList times = toldTimes();
    ASSERT_GE(times.size(), 2) << out.Text().toStdString();
    EXPECT_NE(times.first(), times.last());
    EXPECT_EQ(player.Process.state(), QProcess::Running) << "the player ended during the run";
}

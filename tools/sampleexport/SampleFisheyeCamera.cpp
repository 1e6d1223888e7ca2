/*
 * Paints a test chart as a still picture, turns it into an H.264 recording for one more camera of
 * the sample export, and describes that camera to the player. WriteSampleFisheyeCamera goes first:
 * it saves the chart as a PNG and passes RecordEncodedPictures the encoder's arguments and the
 * camera's folder. AddSampleFisheyeCamera comes after it and learns of the recording just by
 * finding that folder, so both must build the path through SampleFisheyeCameraFolder.
 */
#include "tools/sampleexport/SampleFisheyeCamera.h"

#include "platform/base/DateTime.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"
#include "tools/sampleexport/SampleExport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

const QString FisheyeCameraName = QStringLiteral("Fisheye");
// Far apart in hue and bright, so that a sector is told from its neighbours after coding.
constexpr std::array<QRgb, 8> SectorColors = {
    0xFFE61E1E, // red
    0xFFFF8C00, // orange
    0xFFF0F028, // yellow
    0xFF1EB41E, // green
    0xFF00C8DC, // cyan
    0xFF1E32E6, // blue
    0xFF821EB4, // purple
    0xFFF03CC8, // pink
};
// The mount the library knows as the ceiling, and the dewarp mode of the full-size view.
constexpr int CeilingMount = 1;
constexpr int FullSizeView = 1;

} // namespace

QRgb SampleFisheyeSectorColor(int Sector) {
    // An out-of-range sector gets the nearest end's colour: -1 gives red, 9 gives pink.
    return SectorColors[std::size_t(std::clamp(Sector, 0, 7))];
}

QImage SampleFisheyeChart(int Width, int Height) {
    QImage chart(Width, Height, QImage::Format_RGB32);
    // The circle touches the shorter sides: at 480 x 360 the radius is 180, which leaves 60 white
    // pixels at the left and right.
    const double cx = Width / 2.0, cy = Height / 2.0, radius = std::min(Width, Height) / 2.0;
    // The rings' borders are this thick, in parts of the radius.
    const double border = std::max(1.5 / radius, 0.01);
    for (int y = 0; y < Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(chart.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            // Measured at the pixel's middle, so the chart is symmetric. Picture rows run
            // downwards, which makes the angle below grow clockwise.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double rho = std::hypot(dx, dy) / radius;
            QRgb colour = 0xFFFFFFFF;
            if (rho <= 1) {
                double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
                // atan2 answers -180 to 180, and int() cuts towards zero, so negative angles would
                // land in wrong sectors. -45 becomes 315, which is sector 7.
                if (angle < 0)
                    angle += 360;
                // The half-sector shift centres sector 0 on the right: 30 gives 52.5 / 45, sector
                // 1, while 350 gives 372.5 / 45, which is 8 and wraps to 0.
                colour = SampleFisheyeSectorColor(int((angle + 22.5) / 45) % 8);
                // The border counts to both sides of the ring: at radius 180 it is 0.01, so black
                // runs 1.8 pixels inwards and outwards from 60.
                if (std::abs(rho - 1.0 / 3) < border || std::abs(rho - 2.0 / 3) < border)
                    colour = 0xFF000000;
            }
            line[x] = colour;
        }
    }
    return chart;
}

TCameraDataLens SampleFisheyeLens() {
    T360DewarpEngineConfigVivotek1 config;
    config.CameraPosition = CeilingMount;
    config.DewarpMode = FullSizeView;
    TCameraDataLens lens;
    lens.LensType = ltFisheye;
    lens.LensData = config.Save();
    return lens;
}

QString SampleFisheyeCameraFolder(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(FisheyeCameraName);
}

bool WriteSampleFisheyeCamera(const THarnessExport& Export, QString& Error) {
    // Must outlive the RecordEncodedPictures call, since the encoder reads the picture from here
    // and the destructor deletes the folder.
    const QTemporaryDir work(SampleTemporaryFolderTemplate());
    if (!work.isValid()) {
        Error = QStringLiteral("no temporary folder for the encoder");
        return false;
    }
    const QString picture = work.filePath(QStringLiteral("chart.png"));
    if (!SampleFisheyeChart(Export.Width, Export.Height).save(picture, "PNG")) {
        Error = QStringLiteral("could not draw the fisheye chart into %1").arg(picture);
        return false;
    }
    const int gop = std::max(1, Export.Gop);
    // The looped picture never ends by itself; -frames:v stops it. Equal -g and -keyint_min
    // without scene cuts put key frames exactly gop pictures apart, and no B-frames keeps coding
    // order the same as display order. With yuv420p, libx264 needs an even width and height.
    const QStringList arguments{QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"),
                                QStringLiteral("error"),
                                QStringLiteral("-loop"),
                                QStringLiteral("1"),
                                QStringLiteral("-framerate"),
                                QString::number(Export.FramesPerSecond),
                                QStringLiteral("-i"),
                                picture,
                                QStringLiteral("-frames:v"),
                                QString::number(Export.Frames),
                                QStringLiteral("-pix_fmt"),
                                QStringLiteral("yuv420p"),
                                QStringLiteral("-g"),
                                QString::number(gop),
                                QStringLiteral("-keyint_min"),
                                QString::number(gop),
                                QStringLiteral("-sc_threshold"),
                                QStringLiteral("0"),
                                QStringLiteral("-c:v"),
                                QStringLiteral("libx264"),
                                QStringLiteral("-preset"),
                                QStringLiteral("veryfast"),
                                QStringLiteral("-qp"),
                                QStringLiteral("18"),
                                QStringLiteral("-bf"),
                                QStringLiteral("0"),
                                QStringLiteral("-f"),
                                QStringLiteral("h264"),
                                QStringLiteral("pipe:1")};
    return RecordEncodedPictures(Export, arguments, SampleFisheyeCameraFolder(Export),
                                 QStringLiteral("the fisheye chart"), Error);
}

void AddSampleFisheyeCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info) {
    // Only the folder counts, not what it holds.
    if (!QFileInfo(SampleFisheyeCameraFolder(Export)).isDir())
        return;
    TMediaPlayerExportInformationCamera entry;
    entry.Name = FisheyeCameraName;
    entry.Description = QStringLiteral("Generated fisheye camera on the ceiling");
    entry.Lens = SampleFisheyeLens();
    // Has to name the engine whose config class saved the lens data in SampleFisheyeLens.
    entry.DewarpEngine = deVivotek1;
    Info.Cameras.append(entry);
}

#include "tools/sampleexport/SampleMaskedCamera.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString MaskedCameraName = QStringLiteral("Masked");

} // namespace

QString SampleMaskedCameraFolder(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(MaskedCameraName);
}

bool WriteSampleMaskedCamera(const THarnessExport& Export, QString& Error) {
    const QString recorded = Export.CameraFolder(0);
    if (!QFileInfo(recorded).isDir()) {
        Error = QStringLiteral("the masked camera needs the recordings of %1").arg(recorded);
        return false;
    }
    if (!QFile::link(recorded, SampleMaskedCameraFolder(Export))) {
        Error = QStringLiteral("could not link %1 to %2").arg(SampleMaskedCameraFolder(Export), recorded);
        return false;
    }
    return true;
}

void AddSampleMaskedCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info) {
    if (!QFileInfo(SampleMaskedCameraFolder(Export)).isDir())
        return;
    TMediaPlayerExportInformationCamera entry;
    entry.Name = MaskedCameraName;
    entry.Description = QStringLiteral("Generated camera with a privacy mask");
    entry.PrivacyMask.Mask = kSampleMask;
    entry.PrivacyMask.MaskType = pmOpaque;
    Info.Cameras.append(entry);
}

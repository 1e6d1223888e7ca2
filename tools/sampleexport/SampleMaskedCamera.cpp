/*
 * Adds a second view of the first generated camera under a name of its own: a link supplies the
 * pictures, and an entry in the export information supplies the opaque mask.
 */
#include "tools/sampleexport/SampleMaskedCamera.h"

#include "tools/sampleexport/SampleExport.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString MaskedCameraName = QStringLiteral("Masked");

} // namespace

QString SampleMaskedCameraFolder(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(MaskedCameraName);
}

bool WriteSampleMaskedCamera(const THarnessExport& Export, QString& Error) {
    return LinkToFirstSampleCamera(Export, SampleMaskedCameraFolder(Export), Error);
}

void AddSampleMaskedCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info) {
    // isDir looks through the link, so a link whose target is gone adds no camera.
    if (!QFileInfo(SampleMaskedCameraFolder(Export)).isDir())
        return;
    TMediaPlayerExportInformationCamera entry;
    entry.Name = MaskedCameraName;
    entry.Description = QStringLiteral("Generated camera with a privacy mask");
    entry.PrivacyMask.Mask = kSampleMask;
    entry.PrivacyMask.MaskType = pmOpaque;
    Info.Cameras.append(entry);
}

// The playback camera's context menu and its "Salvar Imagem" command.
#include "player/camera/PlaybackCamera.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/graphics/ImageConverter.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/util/Dialogs.h"
#include "media/watermark/WatermarkTexts.h"
#include "platform/base/DateTime.h"
#include "platform/base/Format.h"
#include "playback/export/WriteFailure.h"
#include "ui/controls/DrawingHelpers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

namespace {

constexpr int kSnapshotQuality = 70;
// The watermarks of a saved image start below where the bars would be.
constexpr int kSnapshotTopMargin = 24;

} // namespace

QString TPlaybackCamera::SnapshotFileName(const QString& cameraName, TDateTime time) {
    const TDateTimeParts parts = DecodeDateTime(time);
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1_%2.%3.%4_%5.%6.%7.jpg")
        .arg(cameraName, QStringLiteral("%1").arg(parts.Year, 4, 10, QLatin1Char('0')), two(parts.Month),
             two(parts.Day), two(parts.Hour), two(parts.Minute), two(parts.Second));
}

void TPlaybackCamera::PopupCameraMenu(QPoint screenPosition) {
    if (!contextMenu_)
        contextMenu_ = new QMenu(this);
    contextMenu_->clear();
    if (SealedView().FrameInfo.FrameNum >= 0) {
        QAction* save = contextMenu_->addAction(GetLocalizedText(QStringLiteral("IDS_25025")));
        // The dialog opens once the menu has closed.
        connect(save, &QAction::triggered, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { SaveSnapshot(); }, Qt::QueuedConnection);
        });
    }
    recordingMetadata_.CreateMenuItemsMetadataRender(*contextMenu_);
    if (!contextMenu_->isEmpty())
        contextMenu_->popup(screenPosition);
}

void TPlaybackCamera::SaveSnapshot() {
    // The moment the pane shows, or is about to: its picture stays as it is while it is sealed.
    const TView view = SealedView();
    if (view.FrameInfo.FrameNum < 0)
        return;
    TFastDIB image;
    {
        // The filters engine is the composition's too: both use it under BitmapLock.
        BloquearBitmap();
        struct TUnlock {
            TPlaybackCamera* Camera;
            ~TUnlock() { Camera->DesbloquearBitmap(); }
        } unlock{this};
        std::unique_lock state(stateLock_);
        TLockableFastDIB& picture = pictures_[sealed_.ShownPicture];
        TLockableFastDIB::TGuard guard(picture);
        state.unlock();
        CopyDIB(picture, image);
        filtersEngine_.ApplyFilters(&image);
    }
    if (StampCameraInfo())
        DrawCameraInfoOnImage(image, view.Description, view.FrameInfo.Timestamp);
    DrawWatermarkTexts(image, view.Watermarks, TRect{0, kSnapshotTopMargin, 0, 0});

    QFileDialog dialog(DialogOwner(this), GetLocalizedText(QStringLiteral("IDS_25025")));
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.setNameFilters(TImageConverter::GetSaveDialogFilter().split(QStringLiteral(";;")));
    dialog.selectFile(SnapshotFolder() + SnapshotFileName(view.Name, view.FrameInfo.Timestamp));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    const QByteArray bytes = TImageConverter::ConvertToExtension(
        image, QLatin1Char('.') + QFileInfo(file).suffix(), kSnapshotQuality);
    if (bytes.isEmpty())
        return;
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return;
    // The cause in the program's language, as the file system gives it.
    const QString folder = QFileInfo(file).absolutePath();
    const TWriteFailure failure = DiagnoseWriteFailure(folder, folder, bytes.size());
    ShowMessageBox(this,
                   Format(GetLocalizedText(QStringLiteral("IDS_25031")), {file, WriteFailureText(failure)}),
                   mbError, mbbOK);
}

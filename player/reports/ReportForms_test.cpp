// The report's two windows as a person meets them: the texts of every control of the export
// dialog and of the preview, and the pictures of the preview's toolbar, read from what the
// buttons paint.
#include "platform/registry/ScopedSettingsStores.h"
#include "player/reports/ReportExport.h"
#include "player/reports/ReportPreview.h"
#include "ui/controls/FormTextsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The pixels of a grabbed button that differ from its background (its top-left corner).
int DrawnPixels(const QImage& Picture) {
    const QRgb background = Picture.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            if (qGray(Picture.pixel(x, y)) < qGray(background) - 64 ||
                qGray(Picture.pixel(x, y)) > qGray(background) + 64)
                ++drawn;
    return drawn;
}

} // namespace

TEST(ReportFormsTest, EveryControlOfTheExportDialogShowsItsText) {
    TScopedSettingsStores settings;
    TTranslationMissRecorder misses;
    TReportLogo logo;
    TF_ReportExport dialog(nullptr, &logo, false, QStringLiteral("0A1B-2C3D"), nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Exportação do Relatório"));
    const struct {
        QWidget* Control;
        const char* Text;
    } kTexts[] = {
        {dialog.rbView, "Visualizar"},
        {dialog.rbExport, "Exportar"},
        {dialog.chkOpenFile, "Abrir o arquivo após a exportação"},
        {dialog.gbLogo, "Logotipo"},
        {dialog.btnLogoUpdate, "Alterar"},
        {dialog.btnLogoDefault, "Padrão"},
        {dialog.lblProgress, "Progresso"},
        {dialog.lblReportAuthentication, "Código de autenticação do relatório"},
        {dialog.btnOK, "OK"},
        {dialog.btnCancel, "Cancelar"},
    };
    for (const auto& entry : kTexts) {
        QString shown;
        if (auto* button = qobject_cast<QAbstractButton*>(entry.Control))
            shown = button->text();
        else if (auto* label = qobject_cast<QLabel*>(entry.Control))
            shown = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(entry.Control))
            shown = group->title();
        EXPECT_EQ(shown, QString::fromUtf8(entry.Text)) << entry.Control->objectName().toStdString();
    }
    EXPECT_EQ(misses.Faults({&dialog}).join(u'\n').toStdString(), "");
}

TEST(ReportFormsTest, ThePreviewHasItsTitleAndEveryToolbarButtonPaintsAPictureOfItsOwn) {
    TTranslationMissRecorder misses;
    TF_ReportPreview preview;
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Visualização do Relatório"));
    preview.show();
    const struct {
        QToolButton* Button;
        const char* Hint;
    } kButtons[] = {
        {preview.btnPrint, "Imprimir"},
        {preview.btnThumbnail, "Mostrar ou ocultar miniaturas"},
        {preview.btnPageFirst, "Primeira página"},
        {preview.btnPagePrior, "Página anterior"},
        {preview.btnPageNext, "Próxima página"},
        {preview.btnPageLast, "Última página"},
        {preview.btnFind, "Procurar"},
        {preview.btnFindNext, "Procurar próximo"},
        {preview.btnZoomIn, "Mais zoom"},
        {preview.btnZoomOut, "Menos zoom"},
    };
    // Each button shows a picture (not an empty box that a font without the sign would draw, which
    // looks the same on every button): something drawn, and unlike every other button.
    std::vector<QImage> pictures;
    for (const auto& entry : kButtons) {
        SCOPED_TRACE(entry.Hint);
        EXPECT_EQ(entry.Button->toolTip(), QString::fromUtf8(entry.Hint));
        const QImage picture = entry.Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(DrawnPixels(picture), 40);
        for (std::size_t other = 0; other < pictures.size(); ++other)
            EXPECT_NE(picture, pictures[other]) << "looks like button " << other;
        pictures.push_back(picture);
    }
    EXPECT_EQ(misses.Faults({&preview}).join(u'\n').toStdString(), "");
}

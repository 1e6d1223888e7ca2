/*
 * Drives the compressor dialog both directly and through the export's query. The first two tests
 * build the dialog without showing it, set its controls and read the state back, which works
 * because the rules run on signals and not on display. The last one installs the chooser, lets a
 * callback answer the modal dialog, and checks which choice the export keeps after OK and after
 * Cancel.
 */
#include "player/exportpanel/AVICompressorChoiceForm.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// The third entry has no encoder, which is what makes the dialog grey its settings. The tests
// below rely on these positions.
const std::vector<TAVICompressorEntry> Compressors = {
    {"X264", "libx264", QStringLiteral("H.264")},
    {"MJPG", "mjpeg", QStringLiteral("Motion JPEG")},
    {"DIB ", {}, QStringLiteral("Full frames")},
};

TEST(AVICompressorChoice, OpensOnThePresetAndWritesTheChoiceBack) {
    // The values are handler, key-frame interval, data rate and quality, in that order. Quality
    // 5000 opens the slider at 5000 / 100 = 50.
    const TAVICompressorChoice preset{"MJPG", 30, 64, 5000};
    TF_AVICompressorChoice dialog(nullptr, Compressors, preset);
    EXPECT_EQ(dialog.cbCompressor->currentIndex(), 1);
    EXPECT_EQ(dialog.trkQuality->value(), 50);
    EXPECT_TRUE(dialog.chkKeyFrame->isChecked());
    EXPECT_EQ(dialog.speKeyFrame->value(), 30);
    EXPECT_TRUE(dialog.chkDataRate->isChecked());
    EXPECT_EQ(dialog.speDataRate->value(), 64);

    dialog.cbCompressor->setCurrentIndex(0);
    dialog.trkQuality->setValue(75);
    dialog.speKeyFrame->setValue(12);
    dialog.chkDataRate->setChecked(false);
    EXPECT_FALSE(dialog.speDataRate->isEnabled());
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(dialog.Choice().Handler, QByteArray("X264"));
    EXPECT_EQ(dialog.Choice().Quality, 7500);
    EXPECT_EQ(dialog.Choice().KeyFrameInterval, 12);
    EXPECT_EQ(dialog.Choice().DataRate, 0); // the compressor's own rate
}

TEST(AVICompressorChoice, UncompressedFramesHaveNoCompressionSettings) {
    TF_AVICompressorChoice dialog(nullptr, Compressors, {"DIB ", 30, 64, 5000});
    EXPECT_EQ(dialog.cbCompressor->currentIndex(), 2);
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog.trkQuality, dialog.chkKeyFrame, dialog.speKeyFrame,
                                         dialog.chkDataRate, dialog.speDataRate})
        EXPECT_FALSE(w->isEnabled());
    // Motion JPEG has an encoder and the interval of 30 left its box checked, so the spin box is
    // enabled with no further click.
    dialog.cbCompressor->setCurrentIndex(1);
    EXPECT_TRUE(dialog.speKeyFrame->isEnabled());
    // A code that is not offered opens on the first compressor.
    TF_AVICompressorChoice unknown(nullptr, Compressors, {"ABCD", 30, 64, 5000});
    EXPECT_EQ(unknown.cbCompressor->currentIndex(), 0);
}

TEST(AVICompressorChoice, TheExportAsksThroughTheInstalledDialog) {
    // The chooser is static state shared by the whole process, so the replaced one is kept and put
    // back at the end.
    const TAVICompressorChooser previous = InstallAVICompressorChoice();
    const std::vector<TAVICompressorEntry> offered = AvailableAVICompressors();
    ASSERT_FALSE(offered.empty());
    const QByteArray last = offered.back().Handler;
    TPlaybackExportAVIOptions aviOptions;
    aviOptions.TimeSynchronizer.Disable = true;
    aviOptions.TimeSynchronizer.VideoFrameRate = 7;
    {
        int keyFrames = 0;
        // Must exist before QueryOptions, which does not return until the modal dialog has been
        // closed.
        TModalAnswerer answerer([&](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_AVICompressorChoice>(modal);
            if (dialog == nullptr)
                return;
            keyFrames = dialog->speKeyFrame->value();
            // Picks the last row so that the kept handler can be compared with the last one
            // offered.
            dialog->cbCompressor->setCurrentIndex(dialog->cbCompressor->count() - 1);
            dialog->btnOK->click();
        });
        EXPECT_TRUE(TGlobalAVIVideoOptions::QueryOptions(aviOptions));
        EXPECT_EQ(keyFrames, 7); // the preset: a key frame each second of the AVI
    }
    EXPECT_EQ(TGlobalAVIVideoOptions::Choice().Handler, last);
    {
        TModalAnswerer answerer([](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_AVICompressorChoice>(modal);
            if (dialog == nullptr)
                return;
            // Selects another row before cancelling; the check below shows that the earlier choice
            // survives it.
            dialog->cbCompressor->setCurrentIndex(0);
            dialog->btnCancel->click();
        });
        EXPECT_FALSE(TGlobalAVIVideoOptions::QueryOptions(aviOptions));
    }
    EXPECT_EQ(TGlobalAVIVideoOptions::Choice().Handler, last);
    TGlobalAVIVideoOptions::SetChooser(previous);
}

} // namespace

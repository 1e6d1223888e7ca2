// Every form of the player, made as the program makes it: the player window with all its parts and
// every tool opened once, and each dialog. No control that asks the translation table for its text
// is left without one, and no text asked for is missing from the table.
#include "platform/base/DateTime.h"
#include "player/app/MediaPlayerComposition.h"
#include "player/compression/Compression.h"
#include "player/exporting/MediaPlayerExportInformationForm.h"
#include "player/exportpanel/AVICompressorChoiceForm.h"
#include "player/exportpanel/MediaPlayerExportAVIOptions.h"
#include "player/exportpanel/MediaPlayerExportJPEGOptions.h"
#include "player/exportpanel/MediaPlayerExportMP4Options.h"
#include "player/reports/ReportExport.h"
#include "player/reports/ReportPreview.h"
#include "player/screenpanel/LocalPlaybackDirectory.h"
#include "player/start/FPlayer.h"
#include "player/start/ProtectedPrompts.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FormTextsTestSupport.h"
#include "ui/screens/ScreenObjectSelectionRepository.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Fixture that holds the player window and the dialogs alive together, so that one check at the
// end of a test can go over them all. The window stays in the base fixture's window_, while each
// dialog handed to Keep belongs to forms_ until TearDown.
class PlayerFormsTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override { StartWindowTimers(); }
    // The kept dialogs are destroyed first, while what the base fixture set up still stands; its
    // own tear-down follows.
    void TearDown() override {
        forms_.clear();
        TMediaPlayerWindowTest::TearDown();
    }

    // The player window over two cameras, with every part the program gives it.
    TF_MediaPlayer& OpenWindow() {
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), ExportedCameras(2, QStringLiteral("Porta %1")),
                                     &TMediaPlayerStandInCamera::Create, clock_, ComposeMediaPlayerWindow());
        window_->resize(1000, 700);
        window_->show();
        Settle();
        return *window_;
    }

    // Takes ownership of a form and returns a reference that stays good until TearDown: when
    // forms_ grows it moves the pointers, not the widgets.
    template <typename TForm>
    TForm& Keep(std::unique_ptr<TForm> Form) {
        // Taken before the move, which leaves Form null.
        TForm& form = *Form;
        forms_.push_back(std::move(Form));
        return form;
    }

    // Gives borrowed pointers, the window first when there is one, then the dialogs in the order
    // they were kept.
    QList<QWidget*> Forms() const {
        QList<QWidget*> forms;
        if (window_)
            forms.append(window_.data());
        for (const auto& form : forms_)
            forms.append(form.get());
        return forms;
    }

    std::vector<std::unique_ptr<QWidget>> forms_;
};

} // namespace

TEST_F(PlayerFormsTest, NoControlOfAnyFormIsLeftWithoutItsText) {
    // Made before the first form, so that it is already there when constructors ask for their
    // texts.
    TTranslationMissRecorder misses;

    TF_MediaPlayer& window = OpenWindow();
    // Each tool once: its panel is made when it first opens.
    for (int tool = mtTime; tool <= mtFilters; ++tool) {
        // The loop includes both ends, so mtFilters is opened as well.
        window.OpenToolPanel(tool);
        Settle();
    }
    window.CloseToolPanel();
    Settle();

    TPlayerStartUp startUp;
    // The program shows its start form for this outcome alone; with another it ends with exit code
    // 1.
    startUp.Outcome = TPlayerStartUpOutcome::suStart;
    startUp.Info.CompanyName = QStringLiteral("Empresa");
    startUp.Info.StartTime = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    startUp.Info.EndTime = EncodeDateTime(2026, 3, 2, 13, 0, 0, 0);
    Keep(std::make_unique<TF_Player>(startUp));
    // Without a parent, here and below, forms_ is the dialog's one owner and no parent widget
    // deletes it a second time.
    Keep(std::make_unique<TF_ProtectedExport>(nullptr));
    Keep(std::make_unique<TF_ProtectedRecordings>(nullptr));
    Keep(std::make_unique<TF_LocalPlaybackDirectory>());
    Keep(std::make_unique<TF_Compression>());
    Keep(std::make_unique<TF_MediaPlayerExportInformation>(
        nullptr, TMediaPlayerExportInformationFormOptions(), TMediaPlayerExportInformation()));
    Keep(std::make_unique<TF_MediaPlayerExportMP4Options>(nullptr, TPlaybackExportMP4Options()));
    Keep(std::make_unique<TF_MediaPlayerExportJPEGOptions>(nullptr, TPlaybackExportJPEGOptions()));
    Keep(std::make_unique<TF_MediaPlayerExportAVIOptions>(nullptr, TPlaybackExportAVIOptions()));
    // An empty list of compressors: the form's fixed texts have to be there even with nothing to
    // choose from.
    Keep(std::make_unique<TF_AVICompressorChoice>(nullptr, std::vector<TAVICompressorEntry>(),
                                                  TAVICompressorChoice()));
    TReportLogo logo;
    Keep(std::make_unique<TF_ReportExport>(nullptr, &logo, false, QStringLiteral("0A1B-2C3D"), nullptr,
                                           nullptr, nullptr));
    Keep(std::make_unique<TF_ReportPreview>());
    Keep(std::make_unique<TF_TimelineTimeSelection>(nullptr, TTimelineTimeData()));
    Keep(std::make_unique<TF_ScreenObjectSelectionRepository>(nullptr, TScreenObjectSelectionRepositoryData(),
                                                              odsName));
    Settle();

    // The faults are joined one to a line and compared with an empty text, so a failure prints all
    // of them at once instead of stopping at the first.
    EXPECT_EQ(misses.Faults(Forms()).join(u'\n').toStdString(), "");
}

/*
 * Exercises the MP4, AVI and JPEG option dialogs, the list of standard sizes behind their resize
 * guide, and the object that keeps the options of each format. Most tests build a dialog without
 * showing it, set its controls and read back the widgets or the result, using the shared base
 * where the formats behave alike. The last test goes through QueryExportOptions, which shows real
 * modal dialogs, so a callback has to answer them. Its blocks share one options object and depend
 * on their order.
 */
#include "player/exportpanel/MediaPlayerExportAVIOptions.h"
#include "player/exportpanel/MediaPlayerExportJPEGOptions.h"
#include "player/exportpanel/MediaPlayerExportMP4Options.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/exportpanel/PlaybackExportOptions.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each dialog built with its format's defaults, behind its shared base.
using TDialogFactory = std::function<std::unique_ptr<TF_MediaPlayerExportOptionsDialog>()>;

// Returns factories and not dialogs, so that each format starts from a fresh dialog with default
// options. The name only labels a failed expectation.
std::vector<std::pair<const char*, TDialogFactory>> DefaultDialogs() {
    return {
        {"MP4",
         [] {
             return std::make_unique<TF_MediaPlayerExportMP4Options>(nullptr, TPlaybackExportMP4Options());
         }},
        {"AVI",
         [] {
             return std::make_unique<TF_MediaPlayerExportAVIOptions>(nullptr, TPlaybackExportAVIOptions());
         }},
        {"JPEG",
         [] {
             return std::make_unique<TF_MediaPlayerExportJPEGOptions>(nullptr, TPlaybackExportJPEGOptions());
         }},
    };
}

// An index below 0 means that no guide entry is selected. It becomes a fixed text here, so the
// tables can list that case beside the real entry names.
QString GuideText(const TF_MediaPlayerExportOptionsDialog& dialog) {
    return dialog.cbResizeGuide->currentIndex() < 0 ? QStringLiteral("<none>")
                                                    : dialog.cbResizeGuide->currentText();
}

TEST(ResolutionDataList, LocatesExactSizesOnly) {
    TResolutionDataList list;
    // Loads the standard sizes, whose positions the later tests rely on: index 0 is QVGA, 8 is
    // 1280x720 and 10 is FULL HD.
    list.LoadGeneralRecords();
    ASSERT_EQ(list.Count(), 11);
    EXPECT_EQ(list.GetItem(0).Resolution, QStringLiteral("QVGA"));
    EXPECT_EQ(list.GetItem(10).Resolution, QStringLiteral("FULL HD"));
    EXPECT_EQ(list.Locate(1280, 720), 8);
    // Width and height are compared in order, so a size turned on its side is not found; nor is
    // one that is off by a single pixel.
    EXPECT_EQ(list.Locate(720, 1280), -1);
    EXPECT_EQ(list.Locate(1281, 720), -1);
    list.Add(QStringLiteral("again"), 640, 480);
    EXPECT_EQ(list.Locate(640, 480), 1); // the first of equal sizes
    // Loading replaces the contents and does not append: the list held 11 + 1 = 12 records after
    // the Add and is back to 11.
    list.LoadGeneralRecords();
    EXPECT_EQ(list.Count(), 11);
}

TEST(ExportOptionsDialogs, GuideFollowsTheTypedSizeAndSetsTheSizeItChooses) {
    // One table serves both directions: a nonzero width types a size and expects the guide to
    // follow, while a width of 0 picks a guide entry and expects the size to follow.
    struct Step {
        int Width;  // 0: choose the guide entry instead
        int Height; // or the guide index to choose
        const char* Guide;
        int ExpectWidth;
        int ExpectHeight;
    };
    // The steps run in order on the same dialog, so each starts from the size the one before it
    // left. For example, {0, 10} picks entry 10 and must turn 704x576 into 1920x1080, and {0, 0}
    // then brings it to 320x240.
    const Step steps[] = {
        {1280, 720, "720p", 1280, 720},
        {1281, 720, "<none>", 1281, 720},
        {704, 576, "4CIF (PAL)", 704, 576},
        {0, 10, "FULL HD", 1920, 1080},
        {0, 0, "QVGA", 320, 240},
        {352, 240, "CIF (NTSC)", 352, 240}, // typing follows again after a guide choice
        {100, 240, "<none>", 100, 240},
    };
    for (const auto& [name, make] : DefaultDialogs()) {
        auto dialog = make();
        // The default size of 640x480 already selects its entry before anything is typed.
        EXPECT_EQ(GuideText(*dialog), QStringLiteral("VGA")) << name;
        for (const Step& s : steps) {
            if (s.Width == 0) {
                dialog->cbResizeGuide->setCurrentIndex(s.Height);
            } else {
                // The two values arrive one after the other, so the guide passes through a mixed
                // size: going from 640x480 to 1280x720 it first sees 1280x480. The expectations
                // are therefore checked only after both are set.
                dialog->speResizeWidth->setValue(s.Width);
                dialog->speResizeHeight->setValue(s.Height);
            }
            EXPECT_EQ(GuideText(*dialog), QString::fromLatin1(s.Guide))
                << name << " " << s.Width << "x" << s.Height;
            // Also guards against feedback: the guide entry selected by a typed size must not
            // alter the numbers that were typed.
            EXPECT_EQ(dialog->speResizeWidth->value(), s.ExpectWidth) << name;
            EXPECT_EQ(dialog->speResizeHeight->value(), s.ExpectHeight) << name;
            // Has to hold after both kinds of step, or the next one would no longer find the guide
            // and the size tied together.
            EXPECT_TRUE(dialog->GuideSync()) << name;
        }
    }
}

TEST(ExportOptionsDialogs, LoadedSizeSelectsItsGuideEntryOrNone) {
    struct Case {
        int Width;
        int Height;
        const char* Guide;
    };
    // 1000x1000 is no standard size, so the guide must stay empty while the spin boxes still show
    // the loaded numbers.
    const Case cases[] = {
        {1280, 720, "720p"}, {1920, 1080, "FULL HD"}, {1000, 1000, "<none>"}, {640, 480, "VGA"}};
    for (const Case& c : cases) {
        TPlaybackExportAVIOptions avi;
        avi.Resize.Width = c.Width;
        avi.Resize.Height = c.Height;
        TF_MediaPlayerExportAVIOptions aviDialog(nullptr, avi);
        EXPECT_EQ(GuideText(aviDialog), QString::fromLatin1(c.Guide));
        TPlaybackExportMP4Options mp4;
        // MP4 keeps its resize settings inside the transcoding options, while AVI has them at the
        // top level, so both paths are loaded and compared.
        mp4.Transcode.Resize.Width = c.Width;
        mp4.Transcode.Resize.Height = c.Height;
        TF_MediaPlayerExportMP4Options mp4Dialog(nullptr, mp4);
        EXPECT_EQ(GuideText(mp4Dialog), QString::fromLatin1(c.Guide));
        EXPECT_EQ(mp4Dialog.speResizeWidth->value(), c.Width);
        EXPECT_EQ(mp4Dialog.speResizeHeight->value(), c.Height);
    }
}

TEST(ExportOptionsDialogs, FirstMP4DialogShowsTheDefaults) {
    TF_MediaPlayerExportMP4Options dialog(nullptr, TPlaybackExportMP4Options());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Opções para exportação em MP4"));
    EXPECT_FALSE(dialog.chkTranscoding->isChecked());
    EXPECT_EQ(dialog.trkTranscodingQuality->value(), 70);
    EXPECT_FALSE(dialog.chkResizeVideo->isChecked());
    EXPECT_EQ(dialog.speResizeWidth->value(), 640);
    EXPECT_EQ(dialog.speResizeHeight->value(), 480);
    EXPECT_EQ(GuideText(dialog), QStringLiteral("VGA"));
    EXPECT_TRUE(dialog.chkResizeKeepAspectRatio->isChecked());
    // Transcoding is off by default and governs all of these controls, so they show their defaults
    // but stay greyed.
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.trkTranscodingQuality, dialog.chkResizeVideo,
                                                      dialog.speResizeWidth, dialog.speResizeHeight,
                                                      dialog.cbResizeGuide, dialog.chkResizeKeepAspectRatio})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
}

TEST(ExportOptionsDialogs, EnablingRules) {
    // MP4: the resize box is only reachable with transcoding on; a checked box stays greyed
    // without it, together with the size controls.
    struct MP4Case {
        bool Transcode, Resize;
        bool Quality, ResizeBox, Size;
    };
    // The second row is the telling one: resize is checked but transcoding is off, so the size
    // controls must stay greyed even though their own box is checked.
    const MP4Case mp4Cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, false},
        {true, false, true, true, false},
        {true, true, true, true, true},
    };
    TF_MediaPlayerExportMP4Options mp4(nullptr, TPlaybackExportMP4Options());
    // One dialog goes through all the rows, so the rule is also tested on changes in both boxes
    // and not just on a first state.
    for (const MP4Case& c : mp4Cases) {
        mp4.chkTranscoding->setChecked(c.Transcode);
        // Setting the state from code works on a greyed box too, where a click would do nothing;
        // the row with transcoding off and resize on needs this.
        mp4.chkResizeVideo->setChecked(c.Resize);
        EXPECT_EQ(mp4.trkTranscodingQuality->isEnabled(), c.Quality) << c.Transcode << c.Resize;
        EXPECT_EQ(mp4.chkResizeVideo->isEnabled(), c.ResizeBox) << c.Transcode << c.Resize;
        for (QWidget* w : std::initializer_list<QWidget*>{mp4.speResizeWidth, mp4.speResizeHeight,
                                                          mp4.cbResizeGuide, mp4.chkResizeKeepAspectRatio})
            EXPECT_EQ(w->isEnabled(), c.Size) << c.Transcode << c.Resize;
    }
    // The same rule holds for options loaded at creation.
    TPlaybackExportMP4Options loaded;
    // Transcoding keeps its default of off, so the dialog has to load the check mark and still
    // grey the box.
    loaded.Transcode.Resize.Resize = true;
    TF_MediaPlayerExportMP4Options loadedDialog(nullptr, loaded);
    EXPECT_TRUE(loadedDialog.chkResizeVideo->isChecked());
    EXPECT_FALSE(loadedDialog.chkResizeVideo->isEnabled());
    EXPECT_FALSE(loadedDialog.speResizeWidth->isEnabled());

    // AVI and JPEG: the size follows the resize box, and each dialog's own box its own controls.
    struct Case {
        bool Resize, Own;
    };
    // All four combinations are tried to show that the two boxes are independent: with {false,
    // true} the size controls are greyed while the frame-rate controls are enabled.
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    TF_MediaPlayerExportAVIOptions avi(nullptr, TPlaybackExportAVIOptions());
    TF_MediaPlayerExportJPEGOptions jpeg(nullptr, TPlaybackExportJPEGOptions());
    for (const Case& c : cases) {
        avi.chkResizeVideo->setChecked(c.Resize);
        avi.chkDisableTimeSynchronizer->setChecked(c.Own);
        jpeg.chkResizeVideo->setChecked(c.Resize);
        jpeg.chkFrameRate->setChecked(c.Own);
        // The casts give both list elements the same pointer type, without which the loop could
        // not deduce the list's type.
        for (TF_MediaPlayerExportOptionsDialog* d :
             {static_cast<TF_MediaPlayerExportOptionsDialog*>(&avi),
              static_cast<TF_MediaPlayerExportOptionsDialog*>(&jpeg)}) {
            EXPECT_TRUE(d->chkResizeVideo->isEnabled());
            for (QWidget* w : std::initializer_list<QWidget*>{d->speResizeWidth, d->speResizeHeight,
                                                              d->cbResizeGuide, d->chkResizeKeepAspectRatio})
                EXPECT_EQ(w->isEnabled(), c.Resize) << c.Resize << c.Own;
        }
        EXPECT_EQ(avi.speDisableTimeSynchronizerVideoFrameRate->isEnabled(), c.Own);
        // The audio box depends on neither of the two check boxes, so it is expected enabled in
        // each round.
        EXPECT_TRUE(avi.chkAudioEnable->isEnabled());
        EXPECT_EQ(jpeg.speFrameRate->isEnabled(), c.Own);
        EXPECT_EQ(jpeg.cbFrameRateMetric->isEnabled(), c.Own);
    }
}

TEST(ExportOptionsDialogs, OKReadsTheControlsAndCancelAnswersNothing) {
    TPlaybackExportJPEGOptions jpegData;
    jpegData.Quality = 40;
    TF_MediaPlayerExportJPEGOptions jpeg(nullptr, jpegData);
    // Stops the test here if the count is wrong, since the rows are addressed by index below.
    ASSERT_EQ(jpeg.cbFrameRateMetric->count(), 4);
    EXPECT_EQ(jpeg.cbFrameRateMetric->itemText(1), QStringLiteral("Minuto"));
    EXPECT_EQ(jpeg.trkQuality->value(), 40);
    jpeg.chkFrameRate->setChecked(true);
    jpeg.speFrameRate->setValue(2);
    // The enumerator serves as the row index, so the order of the rows has to match the values of
    // the enumeration. Row 1 is the one labelled as minutes.
    jpeg.cbFrameRateMetric->setCurrentIndex(frmMinute);
    // The result is read after the click, because OK is what collects the values from the
    // controls.
    jpeg.btnOK->click();
    const TResultExportJPEGOptions jpegResult = jpeg.Result();
    EXPECT_TRUE(jpegResult.OK);
    EXPECT_TRUE(jpegResult.Options.FrameRateLimit.LimitFrameRate);
    EXPECT_EQ(jpegResult.Options.FrameRateLimit.FrameRate, 2);
    EXPECT_EQ(jpegResult.Options.FrameRateLimit.FrameRateMetric, frmMinute);
    // The slider was never moved, so the loaded quality must come through OK unchanged.
    EXPECT_EQ(jpegResult.Options.Quality, 40);

    // The MP4 answer always asks for H.264, whatever format the kept options named.
    TPlaybackExportMP4Options mp4Data;
    mp4Data.Transcode.Format = vcMPEG4;
    TF_MediaPlayerExportMP4Options mp4(nullptr, mp4Data);
    mp4.chkTranscoding->setChecked(true);
    mp4.trkTranscodingQuality->setValue(90);
    mp4.chkResizeVideo->setChecked(true);
    // Entry 8 is 1280x720. Nothing is typed in the spin boxes, so the width and height expected
    // below can only come from the guide.
    mp4.cbResizeGuide->setCurrentIndex(8);
    mp4.chkResizeKeepAspectRatio->setChecked(false);
    mp4.btnOK->click();
    const TResultExportMP4Options mp4Result = mp4.Result();
    EXPECT_TRUE(mp4Result.OK);
    EXPECT_TRUE(mp4Result.Options.Transcode.Active);
    EXPECT_EQ(mp4Result.Options.Transcode.Format, vcH264);
    EXPECT_EQ(mp4Result.Options.Transcode.Quality, 90);
    EXPECT_TRUE(mp4Result.Options.Transcode.Resize.Resize);
    EXPECT_EQ(mp4Result.Options.Transcode.Resize.Width, 1280);
    EXPECT_EQ(mp4Result.Options.Transcode.Resize.Height, 720);
    EXPECT_FALSE(mp4Result.Options.Transcode.Resize.KeepAspectRatio);

    TF_MediaPlayerExportAVIOptions avi(nullptr, TPlaybackExportAVIOptions());
    // Changes several controls before cancelling, so the answer is tested on a dialog that was
    // edited and not on an untouched one.
    avi.chkDisableTimeSynchronizer->setChecked(true);
    avi.speDisableTimeSynchronizerVideoFrameRate->setValue(12);
    avi.chkAudioEnable->setChecked(false);
    avi.btnCancel->click();
    EXPECT_FALSE(avi.Result().OK);
}

// Confirmed values must survive from one query to the next, and cancelled ones must leave no
// trace. The default frame rate of 30 becomes 5 after OK and has to stay 5 through the cancelled
// dialogs that follow.
TEST(PlaybackExportOptions, KeepsTheLastConfirmedOptionsOfEachFormat) {
    TPlaybackExportOptions options(nullptr);
    EXPECT_EQ(options.MP4Options.Transcode.Quality, 70);
    EXPECT_EQ(options.AVIOptions.TimeSynchronizer.VideoFrameRate, 30);
    EXPECT_EQ(options.JPEGOptions.FrameRateLimit.FrameRate, 1);

    // Native has no options: no dialog is shown.
    int shown = 0;
    {
        // A dialog that appeared here would be counted and closed, so the test would fail on the
        // count and not wait for a user.
        TModalAnswerer answerer([&](QWidget* modal) {
            ++shown;
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_TRUE(options.QueryExportOptions(efNative));
    }
    EXPECT_EQ(shown, 0);

    // OK keeps the AVI options; the next dialog opens on them, and Cancel there keeps them.
    {
        TModalAnswerer answerer([](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_MediaPlayerExportAVIOptions>(modal);
            if (dialog == nullptr)
                return;
            dialog->chkDisableTimeSynchronizer->setChecked(true);
            dialog->speDisableTimeSynchronizerVideoFrameRate->setValue(5);
            dialog->btnOK->click();
        });
        EXPECT_TRUE(options.QueryExportOptions(efAvi));
    }
    EXPECT_TRUE(options.AVIOptions.TimeSynchronizer.Disable);
    EXPECT_EQ(options.AVIOptions.TimeSynchronizer.VideoFrameRate, 5);
    // Two rounds are needed: the second dialog shows that the 60 typed into the first, cancelled
    // one did not become the value it opens on.
    for (int round = 0; round < 2; ++round) {
        // Starts false in each round, so a round in which the callback never reaches the expected
        // dialog fails too.
        bool sawKept = false;
        TModalAnswerer answerer([&](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_MediaPlayerExportAVIOptions>(modal);
            if (dialog == nullptr)
                return;
            sawKept = dialog->chkDisableTimeSynchronizer->isChecked() &&
                      dialog->speDisableTimeSynchronizerVideoFrameRate->value() == 5;
            // Differs from the kept 5, so a cancel that stored its values would show up in the
            // check after the query.
            dialog->speDisableTimeSynchronizerVideoFrameRate->setValue(60);
            dialog->btnCancel->click();
        });
        EXPECT_FALSE(options.QueryExportOptions(efAvi));
        EXPECT_TRUE(sawKept) << round;
        EXPECT_EQ(options.AVIOptions.TimeSynchronizer.VideoFrameRate, 5);
    }

    // Each format shows its own dialog and keeps its own record.
    {
        TModalAnswerer answerer([](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_MediaPlayerExportJPEGOptions>(modal);
            if (dialog == nullptr)
                return;
            dialog->trkQuality->setValue(20);
            dialog->btnOK->click();
        });
        EXPECT_TRUE(options.QueryExportOptions(efJPEG));
    }
    EXPECT_EQ(options.JPEGOptions.Quality, 20);
    // The JPEG answer must touch only its own record, so the MP4 quality is still the default of
    // 70.
    EXPECT_EQ(options.MP4Options.Transcode.Quality, 70);
    {
        TModalAnswerer answerer([](QWidget* modal) {
            auto* dialog = ExpectDialog<TF_MediaPlayerExportMP4Options>(modal);
            if (dialog == nullptr)
                return;
            dialog->reject(); // closing the window is a cancel
        });
        EXPECT_FALSE(options.QueryExportOptions(efMP4));
    }
}

} // namespace

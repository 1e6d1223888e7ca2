/*
 * Tests the start form through its public controls, then the application's exception barrier and
 * the window palette. StartUp builds the input, TStarted records what OnStart receives, and
 * PressKey drives the dialog's keyboard handling. The decoder settings, sequenced-start flag and
 * palette belong to the whole process, so tests that change the settings or the palette put values
 * back at their end. The tests need a running TPlayerApplication, which they do not create
 * themselves.
 */
#include "player/start/FPlayer.h"

#include "media/codecs/DecodingSettings.h"
#include "player/start/PlayerApplication.h"
#include "player/start/WindowStyles.h"
#include "ui/controls/FormTexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// A complete start-up, with only the sequence and hardware offers left to the caller. The company
// name holds markup to show that labels do not interpret it, and the period runs from noon (.5) to
// 18:00 (.75) on one day.
TPlayerStartUp StartUp(bool sequence, bool hardware) {
    TPlayerStartUp s;
    s.Outcome = TPlayerStartUpOutcome::suStart;
    s.ProgramFolder = QStringLiteral("/exports/one/");
    s.Info.CompanyName = QStringLiteral("Acme <b>Segurança</b>");
    s.Info.Responsible = QStringLiteral("Ana");
    s.Info.Description = QStringLiteral("Portão");
    s.Info.StartTime = 46000.5;
    s.Info.EndTime = 46000.75;
    s.Info.Options.ForceEncryptedExport = true;
    TMediaPlayerPlaybackLocalCameraData camera;
    camera.Name = QStringLiteral("Gate");
    s.Cameras = {camera};
    s.SequenceAvailable = sequence;
    s.HardwareDecodingAvailable = hardware;
    return s;
}

// Captures what a start button hands on.
struct TStarted {
    // Empty until a start button has worked, so a test can tell no start from a start with default
    // values. A further start replaces it.
    std::optional<TPlayerStartRequest> Request;
    void Attach(TF_Player& form) {
        // The callback points to this object, so it must be alive whenever the form starts.
        form.OnStart = [this](const TPlayerStartRequest& r) { Request = r; };
    }
};

// sendEvent delivers before it returns, so the result can be checked at once. The key goes to the
// form itself, where QDialog turns Return into a click on the default button and Escape into a
// close.
void PressKey(QWidget& target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

} // namespace

TEST(StartForm, ShowsTheExportDetailsAsPlainText) {
    TF_Player form(StartUp(false, false));
    EXPECT_EQ(form.lblCompanyName->text(), QStringLiteral("Acme <b>Segurança</b>"));
    EXPECT_EQ(form.lblCompanyName->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.lblResponsible->text(), QStringLiteral("Ana"));
    EXPECT_EQ(form.lblDescription->text(), QStringLiteral("Portão"));
    // Day 46000 is 9 December 2025; the fractions .5 and .75 are 12:00 and 18:00.
    EXPECT_EQ(form.lblMediaTime->text(), QStringLiteral("09/12/2025 12:00:00 - 09/12/2025 18:00:00"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kestrova - Media Player"));
    EXPECT_TRUE(form.lblVersion->text().startsWith(QStringLiteral("Ver. ")));
    EXPECT_TRUE(form.lblVersion->text().contains(QStringLiteral(" SOLVERANTE ")));
    EXPECT_EQ(form.size(), QSize(798, 430));
    // The logo is compiled in plainly and loads without a password.
    EXPECT_FALSE(form.imgLogo->pixmap().isNull());

    TPlayerStartUp unset = StartUp(false, false);
    // One missing end is enough to leave the period out, though EndTime is still set.
    unset.Info.StartTime = 0;
    TF_Player empty(unset);
    EXPECT_TRUE(empty.lblMediaTime->text().isEmpty());
    // A period beyond the calendar, from a damaged record, shows nothing instead of failing.
    TPlayerStartUp forged = StartUp(false, false);
    // Above zero, so it passes the check for an unset period and reaches the date formatting,
    // whose failure the form has to absorb.
    forged.Info.EndTime = 1e300;
    TF_Player beyond(forged);
    EXPECT_TRUE(beyond.lblMediaTime->text().isEmpty());
}

// Every control text of the form comes from the translation table, and a language pack's
// captions take their place.
TEST(StartForm, ControlTextsComeFromTheTranslationTable) {
    // Sequence and hardware are both offered, so the form is in its full arrangement with all
    // three buttons.
    TF_Player form(StartUp(true, true));
    EXPECT_EQ(form.btnStartNormal->text(), QStringLiteral("Iniciar Normal"));
    EXPECT_EQ(form.gbDecoding->title(), QString::fromUtf8("Decoder de Vídeo"));
    EXPECT_EQ(form.lblCompanyNameTitle->text(), QStringLiteral("Nome da empresa:"));
    TTranslations& texts = form.tsiLang().Translations();
    // Each key is a control's object name, a dot and the property that carries its text; group
    // boxes use title, the others text.
    const QStringList keys = {"lblCompanyNameTitle.text",
                              "lblResponsibleTitle.text",
                              "lblMediaTimeTitle.text",
                              "lblDescriptionTitle.text",
                              "gbResizing.title",
                              "rbResizingProportion.text",
                              "rbResizingFull.text",
                              "chkResizingBilinear.text",
                              "gbDecoding.title",
                              "chkUseMultiThread.text",
                              "chkCUDAActivate.text",
                              "chkCUDAH264.text",
                              "chkCUDAH265.text",
                              "chkCUDAParallelDecoding.text",
                              "btnStartSequence.text",
                              "btnStartNormal.text",
                              "btnClose.text"};
    // Every caption becomes "pack " plus its own key, so a text that lands on the wrong control is
    // noticed.
    for (const QString& key : keys)
        texts.Lists[tlCaptions].append({key, {QStringLiteral("pack ") + key}});
    // Brings the changed lists to the form that owns these texts.
    texts.ApplyToOwner();
    // Finds a control by object name and reads its text by kind. A missing control gives an empty
    // string, which matches no expected caption, so a renamed control fails the test.
    const auto shown = [&form](const QString& control) {
        QWidget* widget = form.findChild<QWidget*>(control);
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            return group->title();
        return QString();
    };
    // The section before the first dot is the object name: "gbDecoding.title" looks up gbDecoding.
    for (const QString& key : keys)
        EXPECT_EQ(shown(key.section(QLatin1Char('.'), 0, 0)), QStringLiteral("pack ") + key);
    // The export's own details stay as the export gave them.
    EXPECT_EQ(form.lblResponsible->text(), QStringLiteral("Ana"));
}

TEST(StartForm, SequenceButtonOnlyWithThePlaybackScript) {
    TF_Player plain(StartUp(false, false));
    plain.show();
    // Forces the layout to be computed now, so the widths measured below are final.
    plain.layout()->activate();
    EXPECT_TRUE(plain.btnStartSequence->isHidden());
    EXPECT_TRUE(plain.btnStartNormal->isDefault());
    // The two remaining buttons share the row in equal halves.
    EXPECT_LE(std::abs(plain.btnStartNormal->width() - plain.btnClose->width()), 1);
    // A removed sequence button whose column kept its stretch would leave the others at about a
    // third of the 420 pixels, roughly 140 each. Equal widths alone would not reveal that.
    EXPECT_GT(plain.btnStartNormal->width(), plain.gpControls->width() / 3);
    TStarted plainStarted;
    plainStarted.Attach(plain);
    // No button is named here: Return has to reach the default one, which is the normal start on
    // this form.
    PressKey(plain, Qt::Key_Return);
    ASSERT_TRUE(plainStarted.Request);
    EXPECT_TRUE(plainStarted.Request->Normal);
    EXPECT_FALSE(PlayerSequencedStart());

    // With the script present the same key has to start the sequence instead.
    TF_Player sequenced(StartUp(true, false));
    sequenced.show();
    EXPECT_FALSE(sequenced.btnStartSequence->isHidden());
    EXPECT_TRUE(sequenced.btnStartSequence->isDefault());
    EXPECT_FALSE(sequenced.btnStartNormal->isDefault());
    TStarted started;
    started.Attach(sequenced);
    PressKey(sequenced, Qt::Key_Return);
    ASSERT_TRUE(started.Request);
    EXPECT_FALSE(started.Request->Normal);
    EXPECT_TRUE(PlayerSequencedStart());
    // The same form can start again in the other mode, and the process-wide flag follows the
    // latest start.
    sequenced.btnStartNormal->click();
    EXPECT_TRUE(started.Request->Normal);
    EXPECT_FALSE(PlayerSequencedStart());
}

TEST(StartForm, CloseButtonAndEscapeCloseTheForm) {
    TF_Player form(StartUp(false, false));
    form.show();
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
    // Closing only hides the form, so the same object can be shown again for the Escape case.
    form.show();
    PressKey(form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST(StartForm, HardwareChoicesFollowTheQueryAndTheActivation) {
    TF_Player unavailable(StartUp(false, false));
    EXPECT_FALSE(unavailable.chkCUDAActivate->isEnabled());
    // Code can check a disabled box, and that fires the toggled handler. The dependent boxes must
    // stay disabled and the hardware choice off even so.
    unavailable.chkCUDAActivate->setChecked(true);
    for (QCheckBox* box :
         {unavailable.chkCUDAH264, unavailable.chkCUDAH265, unavailable.chkCUDAParallelDecoding})
        EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(unavailable.DecoderChoices().HardwareDecoding);

    TF_Player available(StartUp(false, true));
    EXPECT_TRUE(available.chkCUDAActivate->isEnabled());
    // Being offered is not enough: the choice starts unchecked, and its dependent boxes wait for
    // it.
    EXPECT_FALSE(available.chkCUDAActivate->isChecked());
    EXPECT_FALSE(available.chkCUDAH264->isEnabled());
    // click() acts only on an enabled button, so this is the user's way to switch it on.
    available.chkCUDAActivate->click();
    for (QCheckBox* box : {available.chkCUDAH264, available.chkCUDAH265, available.chkCUDAParallelDecoding})
        EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(available.DecoderChoices().HardwareDecoding);
}

TEST(StartForm, StartWritesTheDecoderSettingsAndTheRequest) {
    // One row is a set of form choices followed by the settings they must produce: threads and
    // cuda are expected results, the other fields are input.
    struct Case {
        const char* name;
        bool hardwareOffered;
        bool activate;
        bool multiThread;
        bool h265;
        bool fill;
        bool bilinear;
        int threads;
        bool cuda;
    };
    // The rows cover the untouched defaults, every choice reversed with hardware on, and a checked
    // activation that the form does not offer. In the last row activate is true but cuda has to be
    // false.
    const Case cases[] = {
        {"defaults", true, false, true, true, false, true, 2, false},
        {"hardware on, single thread", true, true, false, false, true, false, 1, true},
        {"hardware refused by the query", false, true, true, true, false, true, 2, false},
    };
    for (const Case& c : cases) {
        TF_Player form(StartUp(false, c.hardwareOffered));
        // In the refused case this checks a disabled box, so the result rests on DecoderChoices
        // testing both states.
        form.chkCUDAActivate->setChecked(c.activate);
        form.chkUseMultiThread->setChecked(c.multiThread);
        form.chkCUDAH265->setChecked(c.h265);
        (c.fill ? form.rbResizingFull : form.rbResizingProportion)->setChecked(true);
        form.chkResizingBilinear->setChecked(c.bilinear);
        TStarted started;
        started.Attach(form);
        // Starts from the opposite value, so the check below passes only if the start really wrote
        // the setting.
        CudaDecodingEnabled = !c.cuda;
        form.btnStartNormal->click();

        ASSERT_TRUE(started.Request) << c.name;
        EXPECT_EQ(SoftwareDecodingThreads.load(), c.threads) << c.name;
        EXPECT_EQ(CudaDecodingEnabled.load(), c.cuda) << c.name;
        // The codec choices carry their check state even while hardware decoding is off.
        EXPECT_TRUE(CudaH264Enabled.load()) << c.name;
        // In the first and last rows this is true while hardware decoding is off.
        EXPECT_EQ(CudaH265Enabled.load(), c.h265) << c.name;
        EXPECT_TRUE(CudaParallelDecoding.load()) << c.name;
        const TPlayerStartRequest& r = *started.Request;
        EXPECT_EQ(r.ResizeType, c.fill ? trdStretch : trdResize) << c.name;
        EXPECT_EQ(r.SmoothResize, c.bilinear) << c.name;
        EXPECT_TRUE(r.ForceEncryptedExport) << c.name;
        EXPECT_EQ(r.CompanyName, QStringLiteral("Acme <b>Segurança</b>")) << c.name;
        EXPECT_EQ(r.OperatorName, QStringLiteral("Ana")) << c.name;
        ASSERT_EQ(r.Objects.Cameras.size(), 1) << c.name;
        EXPECT_EQ(r.ProgramFolder, QStringLiteral("/exports/one/")) << c.name;
    }
    // The settings outlive the form, so the defaults are put back for the tests that follow.
    ApplyDecoderChoices(TPlayerDecoderChoices());
    CudaDecodingEnabled = false;
}

TEST(PlayerApplication, ExceptionsRaisedInEventHandlingAreDropped) {
    class TThrowing : public QObject {
    public:
        int Handled = 0;
        // Counts before it throws, so the first user event fails and the second succeeds. Other
        // events go to QObject as usual.
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            if (++Handled == 1)
                throw std::runtime_error("handler failed");
            return true;
        }
    };
    // sendEvent passes through the application object's notify, so the test means something only
    // with TPlayerApplication as the instance.
    ASSERT_NE(dynamic_cast<TPlayerApplication*>(QCoreApplication::instance()), nullptr);
    TThrowing receiver;
    QEvent first(QEvent::User);
    // The exception must not leave this call; it arrives as the answer false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &first));
    QEvent second(QEvent::User);
    // The receiver still gets events after its failure, and its own answer true comes through
    // unchanged.
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &second));
    EXPECT_EQ(receiver.Handled, 2);
}

TEST(WindowStyles, CharcoalDarkSlateIsADarkPalette) {
    // The palette belongs to the whole application, so it is kept here and put back at the end.
    const QPalette before = QApplication::palette();
    // An unknown name is refused and changes nothing.
    EXPECT_FALSE(SelectWindowStyle(QStringLiteral("Unknown Style")));
    EXPECT_EQ(QApplication::palette(), before);

    ASSERT_TRUE(SelectWindowStyle(QStringLiteral("Charcoal Dark Slate")));
    const QPalette p = QApplication::palette();
    // Lightness runs from 0 to 255: backgrounds must stay below 70 and texts above 200, which
    // keeps them at least 130 apart.
    EXPECT_LT(p.color(QPalette::Window).lightness(), 70);
    EXPECT_LT(p.color(QPalette::Base).lightness(), 70);
    EXPECT_GT(p.color(QPalette::WindowText).lightness(), 200);
    EXPECT_GT(p.color(QPalette::ButtonText).lightness(), 200);
    // Disabled text stays readable but distinct from enabled text.
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::WindowText).lightness(), 150);
    // Together with the upper limit above, this places disabled text between the window colour and
    // 150.
    EXPECT_GT(p.color(QPalette::Disabled, QPalette::WindowText).lightness(),
              p.color(QPalette::Window).lightness());
    QApplication::setPalette(before);
}

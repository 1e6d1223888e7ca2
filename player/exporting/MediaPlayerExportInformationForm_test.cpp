/*
 * Drives the export information form through its public widgets, checking which groups show, how
 * OK judges the password, how the answer's watermark is normalised and that only OK closes the
 * form. Apart from the last test the forms are never shown: they are built from an option set and
 * a record, edited through their controls and then submitted with PressOK. PressOK returns the
 * text of the error box, so an empty string stands for an accepted answer, and Answer() is read
 * only after that.
 */
#include "player/exporting/MediaPlayerExportInformationForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const TMediaPlayerExportInformationFormOptions kNative{esExportData, esEncryption, esWatermark};

// Presses OK and gives the text of the error box it raised (closing it), or empty when none came.
QString PressOK(TF_MediaPlayerExportInformation& Form) {
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    Form.btnOKClick();
    // When no box came up the timer is still pending here. It must run before this function
    // returns, because its lambda holds a reference to the local string.
    QCoreApplication::processEvents();
    return shown;
}

// The record gets two identical cameras, so an answer with a single entry shows that the form
// reduced the list and did not merely pass it through.
TMediaPlayerExportInformation WithWatermark(const QString& Text, int Size) {
    TMediaPlayerExportInformation info;
    TMediaPlayerExportInformationCamera camera;
    camera.ExportWatermark.UseWatermark = true;
    camera.ExportWatermark.Text.Text = Text;
    camera.ExportWatermark.Text.Size = Size;
    camera.ExportWatermark.Text.Position = cwCenter;
    info.Cameras = {camera, camera};
    return info;
}

} // namespace

TEST(MediaPlayerExportInformationForm, ShowsOnlyTheGroupsOfItsOptions) {
    TMediaPlayerExportInformation info;
    info.CompanyName = QStringLiteral("Acme");
    info.Responsible = QStringLiteral("Ana");
    TF_MediaPlayerExportInformation native(nullptr, kNative, info);
    TF_MediaPlayerExportInformation other(nullptr, {esWatermark}, info);
    // isHidden tells whether a widget was explicitly hidden, which works on a form that was never
    // shown; isVisible would be false for both forms here.
    EXPECT_FALSE(native.gbExportData->isHidden());
    EXPECT_FALSE(native.gbEncryption->isHidden());
    EXPECT_EQ(native.edtCompanyName->text(), QStringLiteral("Acme"));
    EXPECT_EQ(native.edtResponsible->text(), QStringLiteral("Ana"));
    EXPECT_TRUE(other.gbExportData->isHidden());
    EXPECT_TRUE(other.gbEncryption->isHidden());
    EXPECT_FALSE(other.gbWatermark->isHidden());
    // The hidden groups must also give up their space, not leave a gap in the shorter form.
    EXPECT_LT(other.height(), native.height());
    // Without a camera entry the watermark starts from its defaults, its controls off.
    EXPECT_FALSE(other.chkWatermark->isChecked());
    EXPECT_EQ(other.speWatermarkTextSize->value(), 26);
    EXPECT_EQ(other.cbWatermarkTextPosition->currentIndex(), int(cwBottomRight));
    EXPECT_FALSE(other.edtWatermarkText->isEnabled());
    EXPECT_FALSE(native.edtEncryptionKey->isEnabled());
}

TEST(MediaPlayerExportInformationForm, OKChecksThePasswordOnlyWhileProtectionIsOn) {
    struct TCase {
        const char* Name;
        TMediaPlayerExportInformationFormOptions Options;
        bool Protect;
        QString Key;
        QString Confirm;
        QString Error;     // empty: the form closes
        QString AnswerKey; // the key of the answer when it closed
    };
    const QString noPassword = QStringLiteral("Você deve digitar uma senha de exportação");
    const QString mismatch = QStringLiteral("As senhas de exportação não conferem");
    // Forced protection is the native set plus one option, so the forced rows differ from the
    // others in nothing else.
    TMediaPlayerExportInformationFormOptions forced = kNative;
    forced.Include(esForceEncryption);
    const TCase cases[] = {
        {"empty password", kNative, true, "", "", noPassword, ""},
        {"confirmation one character off", kNative, true, "Segredo1", "Segredo2", mismatch, ""},
        {"confirmation in another case", kNative, true, "Segredo", "segredo", mismatch, ""},
        {"matching", kNative, true, "Segredo", "Segredo", "", "Segredo"},
        {"typed then unticked", kNative, false, "Segredo", "Segredo", "", ""},
        {"forced, left empty", forced, false, "", "", noPassword, ""},
        {"forced", forced, false, "Segredo", "Segredo", "", "Segredo"},
    };
    for (const TCase& c : cases) {
        TF_MediaPlayerExportInformation form(nullptr, c.Options, TMediaPlayerExportInformation());
        // The password is typed with protection on; a forced protection box cannot be unticked.
        if (!form.chkEncryption->isChecked())
            form.chkEncryption->click();
        form.edtEncryptionKey->setText(c.Key);
        form.edtEncryptionKeyConfirm->setText(c.Confirm);
        // In the forced rows Protect is false, so this click tries to untick the box. Those rows
        // still expect the password rules to apply, which holds only if the click has no effect.
        if (form.chkEncryption->isChecked() != c.Protect)
            form.chkEncryption->click();
        EXPECT_EQ(PressOK(form), c.Error) << c.Name;
        // A dialog's result starts as Rejected, so a refused OK leaves it there and one comparison
        // covers both outcomes.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.Error.isEmpty()) << c.Name;
        // After a refusal Answer() is still the input record, so there is nothing of this row to
        // check in it.
        if (!c.Error.isEmpty())
            continue;
        const TMediaPlayerExportInformation& answer = form.Answer();
        EXPECT_EQ(answer.Encryption.Encrypted, !c.AnswerKey.isEmpty()) << c.Name;
        EXPECT_EQ(answer.Encryption.EncryptionKey, c.AnswerKey) << c.Name;
        EXPECT_EQ(answer.Options.ForceEncryptedExport, c.Options.Contains(esForceEncryption)) << c.Name;
    }
}

TEST(MediaPlayerExportInformationForm, AnswerCarriesOneTrimmedWatermarkWithinTheDrawableSizes) {
    struct TCase {
        int Size;
        int Stored;
    };
    // The rows cover both sides of the range 1..200: 0 and -5 are raised to 1, 500 is lowered to
    // 200, and 26 and the limit 200 stay as they are.
    for (const TCase c : {TCase{0, 1}, TCase{-5, 1}, TCase{26, 26}, TCase{200, 200}, TCase{500, 200}}) {
        TF_MediaPlayerExportInformation form(nullptr, {esWatermark}, WithWatermark("  Caso 42  ", c.Size));
        EXPECT_TRUE(form.edtWatermarkText->isEnabled());
        EXPECT_EQ(PressOK(form), QString());
        const TMediaPlayerExportInformation& answer = form.Answer();
        ASSERT_EQ(answer.Cameras.size(), 1);
        const TCameraWatermarkData& mark = answer.Cameras.first().ExportWatermark;
        EXPECT_TRUE(mark.UseWatermark);
        EXPECT_EQ(mark.Text.Text, QStringLiteral("Caso 42"));
        EXPECT_EQ(mark.Text.Size, c.Stored) << c.Size;
        EXPECT_EQ(mark.Text.Position, cwCenter);
        EXPECT_TRUE(answer.Cameras.first().Name.isEmpty());
    }
}

TEST(MediaPlayerExportInformationForm, IsLeftOnlyWithOK) {
    TF_MediaPlayerExportInformation form(nullptr, kNative, TMediaPlayerExportInformation());
    form.show();
    form.reject();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    // Two clicks switch protection on and off again, so the OK below must pass without a password.
    form.chkEncryption->click();
    form.chkEncryption->click();
    EXPECT_EQ(PressOK(form), QString());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

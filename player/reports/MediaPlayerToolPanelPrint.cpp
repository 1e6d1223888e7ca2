/*
 * Builds the panel's labels, edits and buttons on the background it gets from its base class, and
 * positions them by computed coordinates instead of a Qt layout. A press of the print button
 * collects the trimmed texts through GetPrintData and passes them to whatever OnPrint holds.
 * ApplyTexts sets the captions and then calls LayoutControls, because the button width depends on
 * them; a resize calls LayoutControls again for the new size.
 */
#include "player/reports/MediaPlayerToolPanelPrint.h"

#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

TF_MediaPlayerToolPanelPrint::TF_MediaPlayerToolPanelPrint(QWidget* AOwner, const QString& OperatorName,
                                                           const QString& CompanyName,
                                                           TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(
          AOwner, {QStringLiteral("TF_MediaPlayerToolPanelPrint"), QStringLiteral("TF_MediaPlayerToolPanel")},
          Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelPrint"));
    lblCompanyName = new QLabel(pnlBackground);
    edtCompanyName = new QLineEdit(CompanyName, pnlBackground);
    lblOperatorName = new QLabel(pnlBackground);
    edtOperatorName = new QLineEdit(OperatorName, pnlBackground);
    lblOperatorNotes = new QLabel(pnlBackground);
    memOperatorNotes = new QPlainTextEdit(pnlBackground);
    btnPrint = new QPushButton(pnlBackground);
    btnClear = new QPushButton(pnlBackground);
    for (QLabel* label : {lblCompanyName, lblOperatorName, lblOperatorNotes})
        label->setStyleSheet(QStringLiteral("color: white"));
    // OnPrint is tested at the click and not here, so it may be assigned after construction; until
    // then a press does nothing.
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        if (!OnPrint)
            return;
        TMediaPlayerPrintData data;
        GetPrintData(data);
        OnPrint(data);
    });
    connect(btnClear, &QPushButton::clicked, memOperatorNotes, &QPlainTextEdit::clear);
    // Both lines come after the widgets are made, because ApplyTexts uses the labels and buttons
    // without a null check.
    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
}

void TF_MediaPlayerToolPanelPrint::GetPrintData(TMediaPlayerPrintData& Data) const {
    // trimmed() strips white space at both ends, line breaks included, but keeps the line breaks
    // inside the notes.
    Data.CompanyName = edtCompanyName->text().trimmed();
    Data.OperatorName = edtOperatorName->text().trimmed();
    Data.OperatorNotes = memOperatorNotes->toPlainText().trimmed();
}

void TF_MediaPlayerToolPanelPrint::ApplyTexts() {
    const auto caption = [this](const char* Key) { return ControlCaption(QString::fromLatin1(Key)); };
    lblCompanyName->setText(caption("lblCompanyName.text"));
    lblOperatorName->setText(caption("lblOperatorName.text"));
    lblOperatorNotes->setText(caption("lblOperatorNotes.text"));
    btnPrint->setText(caption("btnPrint.text"));
    btnClear->setText(caption("btnClear.text"));
    LayoutControls();
}

void TF_MediaPlayerToolPanelPrint::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    LayoutControls();
}

void TF_MediaPlayerToolPanelPrint::LayoutControls() {
    // Left: the two names; middle: the notes, taking what is left; right: the two buttons.
    constexpr int Margin = 8;
    constexpr int Gap = 4;
    constexpr int RowHeight = 22;
    constexpr int EditWidth = 200;
    // Both buttons share one width, the widest of 96 and their two size hints, so a long
    // translated caption still fits.
    const int buttonWidth = std::max({96, btnPrint->sizeHint().width(), btnClear->sizeHint().width()});
    lblCompanyName->setGeometry(Margin, 6, EditWidth, 16);
    edtCompanyName->setGeometry(Margin, 24, EditWidth, RowHeight);
    lblOperatorName->setGeometry(Margin, 52, EditWidth, 16);
    edtOperatorName->setGeometry(Margin, 70, EditWidth, RowHeight);
    const int notesLeft = Margin + EditWidth + 2 * Gap;
    // notesLeft is 8 + 200 + 8 = 216. In a panel 600 wide with 96-wide buttons, buttonsLeft is 496
    // and the notes get 496 - 8 - 216 = 272. Under a width of 440 the buttons stay at 336, which
    // keeps the notes 112 wide.
    const int buttonsLeft = std::max(notesLeft + 120, width() - Margin - buttonWidth);
    lblOperatorNotes->setGeometry(notesLeft, 6, buttonsLeft - Gap - notesLeft, 16);
    // The 34 is the 24 above the notes plus 10 below them; the floor of 40 keeps the height
    // positive in a very low panel.
    memOperatorNotes->setGeometry(notesLeft, 24, buttonsLeft - 2 * Gap - notesLeft,
                                  std::max(40, height() - 34));
    btnPrint->setGeometry(buttonsLeft, 24, buttonWidth, 26);
    btnClear->setGeometry(buttonsLeft, 56, buttonWidth, 26);
}

// TF_MediaPlayerToolPanelPrint: the Print tool panel. The user gives the company name, the
// operator's name and notes for a printed snapshot report and presses "Imprimir"; the panel's
// handler runs the report over the current pictures of the screen.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent (the window's background, through its
//     handler).
//  2. The company and operator edits start with the values given at creation (the window's
//     options); "Limpar notas" empties the notes alone.
//  3. GetPrintData gives the three texts without their leading and trailing blanks; btnPrint
//     raises OnPrint with them. Nothing raises.
#pragma once

#include "ui/controls/MediaPlayerToolPanel.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

struct TMediaPlayerPrintData {
    QString CompanyName;
    QString OperatorName;
    QString OperatorNotes;
};

class TF_MediaPlayerToolPanelPrint : public TF_MediaPlayerToolPanel {
public:
    explicit TF_MediaPlayerToolPanelPrint(QWidget* AOwner = nullptr, const QString& OperatorName = QString(),
                                          const QString& CompanyName = QString(),
                                          TTranslationDispatcher* Dispatcher = nullptr);

    void GetPrintData(TMediaPlayerPrintData& Data) const;

    std::function<void(const TMediaPlayerPrintData& Data)> OnPrint;

    QLabel* lblCompanyName = nullptr;
    QLineEdit* edtCompanyName = nullptr;
    QLabel* lblOperatorName = nullptr;
    QLineEdit* edtOperatorName = nullptr;
    QLabel* lblOperatorNotes = nullptr;
    QPlainTextEdit* memOperatorNotes = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClear = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ApplyTexts();
    void LayoutControls();
};

// TF_LocalPlaybackDirectory: the dialog in which the user names a folder of recordings to play
// from the disk ("Reprodução de vídeo local"): an edit for the folder, a button that opens the
// folder picker at the typed folder, OK and Cancel.
//
// Contract:
//  1. A dialog of the main thread, shown modally by ExecuteLocalPlaybackDirectory, which creates
//     it, runs it, copies its answer and frees it.
//  2. OK with an edit that is empty or holds only blanks shows "IDS_1" ("Você deve selecionar um
//     diretório") in an error box and keeps the dialog open; otherwise the answer is OK with the
//     typed folder (blanks around it dropped) ending in one "/". Cancel, Escape and the close
//     button answer not OK with an empty folder.
//  3. The folder is the user's own choice: nothing here checks that it exists or holds
//     recordings (the local playback driver finds nothing to play in a folder without them).
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFormTexts;

struct TResultLocalPlaybackDirectory {
    bool OK = false;
    QString Directory;
};

class TF_LocalPlaybackDirectory final : public QDialog {
public:
    explicit TF_LocalPlaybackDirectory(QWidget* Owner = nullptr);
    ~TF_LocalPlaybackDirectory() override;

    const TResultLocalPlaybackDirectory& Result() const { return result_; }

    QLabel* lblDirectory;
    QLineEdit* edtDirectory;
    QToolButton* cbSelect;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void ApplyTexts();
    void cbSelectClick();
    void btnOKClick();

    std::unique_ptr<TFormTexts> tsiLang_;
    TResultLocalPlaybackDirectory result_;
};

// Shows the dialog modally over Owner and answers what the user chose.
TResultLocalPlaybackDirectory ExecuteLocalPlaybackDirectory(QWidget* Owner);

// TF_MediaPlayerExportOptionsDialog: what the MP4, AVI and JPEG export option dialogs share: the
// resize section with its guide of common sizes, and the OK and Cancel buttons.
//
// The guide follows the size: while the guide-sync flag is set, a change of width or height
// selects the guide entry of exactly that size, or none. Choosing an entry sets width and height
// from it with the flag cleared, so the guide does not react to its own change.
//
// Contract:
//  1. A modal dialog of the main thread, freed by whoever created it (the entry functions of
//     each dialog create it on the stack).
//  2. Each dialog's constructor loads its record into the controls and applies its enabling
//     rule; OK reads the controls into the answer (ReadAnswer) and closes with the OK flag set,
//     Cancel closes with it clear. Nothing raises.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "player/exportpanel/ResolutionDataList.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TKestSpinEdit;

class TF_MediaPlayerExportOptionsDialog : public QDialog {
public:
    QCheckBox* chkResizeVideo = nullptr;
    QLabel* lblResizeWidth = nullptr;
    TKestSpinEdit* speResizeWidth = nullptr;
    QLabel* lblResizeHeight = nullptr;
    TKestSpinEdit* speResizeHeight = nullptr;
    QLabel* lblResizeGuide = nullptr;
    QComboBox* cbResizeGuide = nullptr;
    QCheckBox* chkResizeKeepAspectRatio = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    bool Confirmed() const { return confirmed_; }
    bool GuideSync() const { return guideSync_; }
    const TResolutionDataList& Guide() const { return guide_; }

protected:
    // Fills the guide with the general sizes and selects "VGA".
    TF_MediaPlayerExportOptionsDialog(QWidget* AOwner, const QString& Caption);

    // The layout the dialog's groups go into, above the buttons.
    QVBoxLayout* Body() const { return body_; }
    // The resize section in a group of that title, for the dialog to place.
    QGroupBox* ResizeGroup(const QString& Title);

    void LoadResize(const TPlaybackExportOptionsResize& Data);
    TPlaybackExportOptionsResize ReadResize() const;
    // Width, height, guide and keep-aspect enabled together.
    void SetResizeSizeEnabled(bool Value);
    // The guide follows a changed size while the sync flag is set.
    void SizeChanged();

    virtual void ReadAnswer() = 0;

private:
    void cbResizeGuideChange(int Index);
    void btnOKClick();

    QVBoxLayout* body_ = nullptr;
    QWidget* resizeSection_ = nullptr;
    TResolutionDataList guide_;
    bool guideSync_ = true;
    bool confirmed_ = false;
};

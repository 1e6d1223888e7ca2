// TF_MediaPlayerExportAVIOptions: the options of an AVI export: resize, the time synchroniser
// (or a fixed frame rate without it) and the sound.
//
// Contract: as TF_MediaPlayerExportOptionsDialog. The size controls follow the resize box, the
// frame rate follows the box that disables the synchroniser; a change of the frame rate also
// lets the guide follow the size.
#pragma once

#include "player/exportpanel/MediaPlayerExportOptionsDialog.h"

struct TResultExportAVIOptions {
    bool OK = false;
    TPlaybackExportAVIOptions Options;
};

class TF_MediaPlayerExportAVIOptions : public TF_MediaPlayerExportOptionsDialog {
public:
    TF_MediaPlayerExportAVIOptions(QWidget* AOwner, const TPlaybackExportAVIOptions& Data);

    TResultExportAVIOptions Result() const { return {Confirmed(), answer_}; }

    QLabel* lblResizeExplanation = nullptr;
    QLabel* lblTimeSynchronizerExplanation = nullptr;
    QCheckBox* chkDisableTimeSynchronizer = nullptr;
    QLabel* lblDisableTimeSynchronizerVideoFrameRate = nullptr;
    TKestSpinEdit* speDisableTimeSynchronizerVideoFrameRate = nullptr;
    QCheckBox* chkAudioEnable = nullptr;

protected:
    void ReadAnswer() override;

private:
    void ApplyEnablingRule();

    TPlaybackExportAVIOptions answer_;
};

TResultExportAVIOptions ShowExportAVIOptions(QWidget* Owner, const TPlaybackExportAVIOptions& Data);

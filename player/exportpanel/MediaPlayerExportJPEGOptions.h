// TF_MediaPlayerExportJPEGOptions: the options of a JPEG export: picture quality, resize and a
// limit of pictures per second, minute, hour or day.
//
// Contract: as TF_MediaPlayerExportOptionsDialog. The size controls follow the resize box; the
// frame rate and its unit follow the limit box. The answer starts from the JPEG defaults; its
// unit is the index chosen in the unit list.
#pragma once

#include "player/exportpanel/MediaPlayerExportOptionsDialog.h"

class QSlider;

struct TResultExportJPEGOptions {
    bool OK = false;
    TPlaybackExportJPEGOptions Options;
};

class TF_MediaPlayerExportJPEGOptions : public TF_MediaPlayerExportOptionsDialog {
public:
    TF_MediaPlayerExportJPEGOptions(QWidget* AOwner, const TPlaybackExportJPEGOptions& Data);

    TResultExportJPEGOptions Result() const { return {Confirmed(), answer_}; }

    QLabel* lblQuality = nullptr;
    QSlider* trkQuality = nullptr;
    QCheckBox* chkFrameRate = nullptr;
    QLabel* lblFrameRate = nullptr;
    TKestSpinEdit* speFrameRate = nullptr;
    QLabel* lblFrameRateMetric = nullptr;
    QComboBox* cbFrameRateMetric = nullptr;

protected:
    void ReadAnswer() override;

private:
    void ApplyEnablingRule();

    TPlaybackExportJPEGOptions answer_;
};

TResultExportJPEGOptions ShowExportJPEGOptions(QWidget* Owner, const TPlaybackExportJPEGOptions& Data);

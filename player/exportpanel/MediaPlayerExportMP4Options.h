// TF_MediaPlayerExportMP4Options: the options of an MP4 export: transcoding to H.264 with its
// quality, and the resize that only a transcoded video can have.
//
// Contract: as TF_MediaPlayerExportOptionsDialog. The quality and the resize box follow the
// transcoding box; the size controls follow both boxes. The answer starts from the MP4 defaults,
// so its format is always H.264.
#pragma once

#include "player/exportpanel/MediaPlayerExportOptionsDialog.h"

class QSlider;

struct TResultExportMP4Options {
    bool OK = false;
    TPlaybackExportMP4Options Options;
};

class TF_MediaPlayerExportMP4Options : public TF_MediaPlayerExportOptionsDialog {
public:
    TF_MediaPlayerExportMP4Options(QWidget* AOwner, const TPlaybackExportMP4Options& Data);

    TResultExportMP4Options Result() const { return {Confirmed(), answer_}; }

    QLabel* lblFormatExplanation = nullptr;
    QCheckBox* chkTranscoding = nullptr;
    QLabel* lblTranscodingQuality = nullptr;
    QSlider* trkTranscodingQuality = nullptr;
    QLabel* lblMessage = nullptr;

protected:
    void ReadAnswer() override;

private:
    void ApplyEnablingRule();

    TPlaybackExportMP4Options answer_;
};

TResultExportMP4Options ShowExportMP4Options(QWidget* Owner, const TPlaybackExportMP4Options& Data);

// TPlaybackExportOptions: the last options of each export format, kept for the life of the
// Export panel, and the dialog that asks for them before an export.
//
// Contract:
//  1. Owned by the Export panel and used on the main thread. The dialogs it shows are modal and
//     owned by the owner widget given at creation (which may be none).
//  2. `QueryExportOptions` answers true at once for the native format (it has no options); for
//     MP4, AVI and JPEG it shows that format's dialog with the kept options: OK keeps the
//     dialog's options and answers true, Cancel keeps the previous ones and answers false.
//     Nothing raises.
#pragma once

#include "playback/types/PlaybackLibrary.h"

#include <QPointer>
#include <QWidget>

class TPlaybackExportOptions {
public:
    explicit TPlaybackExportOptions(QWidget* AOwner);

    bool QueryExportOptions(TPlaybackExportFormat Format);

    TPlaybackExportAVIOptions AVIOptions;
    TPlaybackExportJPEGOptions JPEGOptions;
    TPlaybackExportMP4Options MP4Options;

private:
    QPointer<QWidget> owner_;
};

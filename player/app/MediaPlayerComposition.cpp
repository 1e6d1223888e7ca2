#include "player/app/MediaPlayerComposition.h"

#include "playback/drivers/PlaybackCommDriverKestrova.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/exportpanel/MediaPlayerToolPanelHandlerExport.h"
#include "player/filterspanel/MediaPlayerToolPanelHandlerFilters.h"
#include "player/motionsearch/MediaPlayerToolPanelHandlerMotionSearch.h"
#include "player/reports/MediaPlayerToolPanelHandlerPrint.h"
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"
#include "player/snapshots/MediaPlayerSnapshotExplorer.h"
#include "player/windowptz/MediaPlayerObjectLinks.h"
#include "player/windowptz/MediaPlayerPTZ.h"

namespace {

// Recordings of a server play through the server driver while the window is open.
class TServerPlaybackDriverPart final : public TMediaPlayerWindowPart {
public:
    TServerPlaybackDriverPart() { RegisterPlaybackCommDriverKestrova(); }
    ~TServerPlaybackDriverPart() override { RegisterPlaybackCommDriverCreator(pdKestrovaServer, {}); }
};

std::unique_ptr<TMediaPlayerWindowPart> MakeServerPlaybackDriver(TF_MediaPlayer&) {
    return std::make_unique<TServerPlaybackDriverPart>();
}

} // namespace

TMediaPlayerWindowPartMakers ComposeMediaPlayerWindow() {
    return {
        &MakeServerPlaybackDriver,
        // The Export tool reaches the exporting control, made before it.
        &MakeMediaPlayerExportingControl,
        &MakeMediaPlayerToolPanelExport,
        // The Sequence-export tool and the playback script reach the exporting control too.
        &MakeMediaPlayerSequenceExport,
        &MakeMediaPlayerToolPanelPrint,
        &MakeMediaPlayerSnapshotExplorer,
        &MakeMediaPlayerToolPanelScreen,
        &MakeMediaPlayerMotionSearch,
        &MakeMediaPlayerFilters,
        &MakeMediaPlayerPTZ,
        // The object links decide a drag over the matrix before the external drops.
        &MakeMediaPlayerExternalDragDrop,
        &MakeMediaPlayerObjectLinks,
    };
}

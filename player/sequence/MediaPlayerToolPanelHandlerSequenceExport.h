// TMediaPlayerToolPanelHandlerSequenceExport: the go-between of the Sequence-export panel, the
// window's playback script and its exporting control. "Iniciar" and "Parar" start and stop the
// script's recording, whose actions the panel logs; "Exportar" puts the recorded cameras back on
// the screen in the automatic grid and exports them natively over the recorded period, the script
// written beside the player in every media folder; the export's stop ends it gracefully.
//
// MakeMediaPlayerSequenceExport, handed to a main window among its part makers after the
// exporting control, makes the window's playback script (MediaPlayerPlaybackScript.h) and this
// handler: the script records the matrix's changes, replays a loaded script at every change of
// the playback time, serves the window's sequenced start, and gives the exporting control the
// script to write; the panel hears when playback stops.
//
// Contract:
//  1. Main thread only; the handler belongs to the window's tool panels, the script to the
//     window's parts (freed before the handler).
//  2. Without an exporting control in the window, export start and stop do nothing.
//  3. The export starts once every camera put back on the screen has opened its recordings (the
//     export names each camera's folder after them), checked every 20 ms and at most for 10 s;
//     a stop of the export or a new start meanwhile drops the waiting one.
#pragma once

#include "player/panels/MediaPlayerToolPanelHandler.h"
#include "player/sequence/MediaPlayerToolPanelSequenceExport.h"

#include <chrono>
#include <memory>

class TF_MediaPlayer;
class TMediaPlayerPlaybackScript;
class TMediaPlayerWindowPart;

class TMediaPlayerToolPanelHandlerSequenceExport
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelSequenceExport> {
public:
    TMediaPlayerToolPanelHandlerSequenceExport(TF_MediaPlayer* AMediaPlayer,
                                               TMediaPlayerPlaybackScript* Script);

protected:
    void BindPanel(TF_MediaPlayerToolPanelSequenceExport& Panel) override;

private:
    void HandleOnStartExport(const TPlaybackExportConfigData& Config);
    void StopExporting();
    // Starts the waiting export once the cameras on the screen are ready (contract 3).
    void StartWhenPlaced(int Serial);
    bool CamerasPlaced() const;

    TMediaPlayerPlaybackScript* script_;
    TMediaPlayerPlaybackCameraLinkList pendingCameras_;
    TPlaybackExportConfigData pendingConfig_;
    // Tells a waiting export from a dropped one.
    int serial_ = 0;
    std::chrono::steady_clock::time_point waitStarted_;
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerSequenceExport(TF_MediaPlayer& Window);
// The playback script of a window, or nullptr.
TMediaPlayerPlaybackScript* MediaPlayerPlaybackScript(const TF_MediaPlayer& Window);

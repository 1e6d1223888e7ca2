// TMediaPlayerToolPanelHandlerPrint: the go-between of the Print panel and the player window. Its
// print command runs the snapshot report over the current picture of the selected pane, or of
// every occupied pane of the screen in pane order when none is selected: one page per picture,
// with the camera's name and description, the time of the frame it shows and the panel's texts.
//
// Contract:
//  1. Main thread only; owned by the window's tool panels (see MediaPlayerToolPanelHandler.h).
//     The panel starts with the window options' operator and company names.
//  2. An empty screen shows "IDS_45" in an error box of the window and makes no report.
//  3. The panes are taken when the user prints. The report reads its records on its own thread;
//     each read takes the pane's picture (as shown, with its zoomed area) and frame time on the
//     main thread, and encodes it on the report thread. A pane that holds no playback camera, or
//     whose camera left the screen meanwhile, gives an empty record.
//  4. Errors of the preparation and of the export are shown in an error box with their text.
//  5. MakeMediaPlayerToolPanelPrint, handed to a main window among its part makers, hands this
//     handler to the window's tool panels as the Print tool.
#pragma once

#include "player/panels/MediaPlayerToolPanelHandler.h"
#include "player/reports/MediaPlayerReport.h"
#include "player/reports/MediaPlayerToolPanelPrint.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class TF_MediaPlayer;
class TMediaPlayerWindowPart;

class TFastDIB;

class TMediaPlayerToolPanelHandlerPrint
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelPrint> {
public:
    using TMediaPlayerToolPanelHandlerOf::TMediaPlayerToolPanelHandlerOf;

    void HandleOnPrint(const TMediaPlayerPrintData& Data);

protected:
    // The record of one pane's object (main thread): empty unless it is a playback camera. The
    // picture is left in Snapshot for the caller to encode; tests replace it.
    virtual void ReadObjectRecord(QWidget* Object, const TMediaPlayerPrintData& PrintData,
                                  TMediaPlayerReportData& Record, TFastDIB& Snapshot);
    TF_MediaPlayerToolPanelPrint* NewPanel() override;
    void BindPanel(TF_MediaPlayerToolPanelPrint& Panel) override;
    // Runs the report through its dialog; tests replace it.
    virtual void RunReport(TD_MediaPlayerReport& Report);
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelPrint(TF_MediaPlayer& Window);

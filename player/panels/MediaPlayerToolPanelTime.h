// TF_MediaPlayerToolPanelTime: the Time panel, where the user chooses the period a playback
// session opens: one of twelve presets ("30 segundos atrás" .. "2 semanas atrás") or a custom
// period of dates, optionally held to a daily time window.
//
// Contract:
//  1. A tool panel of the main thread (see MediaPlayerToolPanel.h), created by its handler on
//     first use; it keeps its choice until the window closes.
//  2. The date pickers and the "use time" box are enabled exactly for the custom entry, the time
//     edits exactly when that box is also checked. Changing the initial date copies it to the
//     final date.
//  3. GetTimePeriod answers a preset as SecondsAgo with every date and time unset (-1); a custom
//     period as SecondsAgo -1 with the two whole dates and, with the box checked, the two times of
//     day. SetTimePeriod shows a period the same way; seconds matching no preset show as custom.
//  4. SetEnabled greys the controls (SetControlsEnabled), applies the rule of 2 and then enables
//     or disables the panel itself. Nothing here raises.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TKestDateTimePicker;
class TKestTimeEdit;

class TF_MediaPlayerToolPanelTime final : public TF_MediaPlayerToolPanel {
public:
    explicit TF_MediaPlayerToolPanelTime(QWidget* AOwner = nullptr);
    ~TF_MediaPlayerToolPanelTime() override;

    void GetTimePeriod(TPlaybackTimePeriod& Period);
    TPlaybackTimePeriod GetTimePeriod();
    void SetTimePeriod(const TPlaybackTimePeriod& Period);
    void SetEnabled(bool Value);

    QLabel* lblTitle;
    QComboBox* cbTimePeriod;
    QLabel* lblInitialDate;
    TKestDateTimePicker* deInitialDate;
    QLabel* lblFinalDate;
    TKestDateTimePicker* deFinalDate;
    QCheckBox* chkUseTime;
    QLabel* lblInitialTime;
    TKestTimeEdit* tpInitialTime;
    QLabel* lblFinalTime;
    TKestTimeEdit* tpFinalTime;
    QPushButton* btnNext;

    std::function<void(TF_MediaPlayerToolPanelTime* Sender)> OnNext;

private:
    void UpdateEnabling();
    // Gives each text the room its font needs, the two columns of dates and times side by side
    // within the width the player window leaves its tool panels at its smallest size.
    void LayoutControls();
};

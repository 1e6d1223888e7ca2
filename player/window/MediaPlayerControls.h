// TMediaPlayerControls: the window's playback controls and time display, the 220 x 140 strip at
// the bottom of the side column: the date-time and speed display, the speed bar (19 speeds), the
// play backward, pause, stop and play forward buttons, and the seek buttons around the seek-step
// label. It shows what it is told (the buttons' enabled states, the date-time text, the speed) and
// reports the user's clicks, speed changes and seek-step changes; it decides nothing.
//
// Contract:
//  1. A widget of the main thread, created by the window with the window as parent, which owns
//     it (and through it every control listed below).
//  2. The events are set by the window before the strip is shown; each runs on the main thread.
//     Setting the speed bar from code (ShowSpeed) raises no event.
//  3. Nothing here raises.
#pragma once

#include "player/window/MediaPlayerRules.h"

#include <QWidget>

#include <functional>

class QSlider;
class TFadeButton;
class TKestSeekTimeLabel;
class TShadowLabel;

class TMediaPlayerControls final : public QWidget {
public:
    static constexpr int Width = 220;
    static constexpr int Height = 140;

    explicit TMediaPlayerControls(QWidget* Parent);

    void ShowButtons(const TPlaybackButtonsState& State);
    void ShowDateTime(const QString& Text);
    void ShowSpeed(TPlaybackSpeed Speed);
    // The seek buttons' hints name the seek step ("Avançar o vídeo em 1 minuto(s)").
    void ShowSeekHints();

    TShadowLabel* lblDateTime;
    QSlider* tbrSpeed;
    TFadeButton* btnPause;
    TFadeButton* btnPlayBackward;
    TFadeButton* btnPlayForward;
    TFadeButton* btnStop;
    TFadeButton* btnSeekBackward;
    TFadeButton* btnSeekForward;
    TKestSeekTimeLabel* lblSeekTime;

    // One of the six buttons was clicked.
    std::function<void(TFadeButton* Sender)> OnButtonClick;
    // The user moved the speed bar.
    std::function<void(TPlaybackSpeed Speed)> OnSpeedChange;
    // The seek step changed.
    std::function<void()> OnSeekStepChange;
};

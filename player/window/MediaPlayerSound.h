// TMediaPlayerSound: the window's sound part: the sound output and the audio pane, which lists the
// cameras on screen and follows the selected pane ("Auto selecionar"). Only the camera chosen in
// the pane is heard, unless muted, and only while playing (backward with its sample frames in
// reverse order, TSoundRoute); a pause, a stop, a change of direction, a seek and muting silence
// at once what the output still holds (TSoundFlushRule).
//
// Contract:
//  1. Main thread only; created and owned by the window. The audio pane is a child widget of the
//     parent given at creation (the window lays it out); the output lives as long as the part.
//  2. A sound device that cannot be opened leaves the window silent (see TAudioOutput); nothing
//     here raises.
//  3. With the screen style that listens on placing (ID 1399) a camera is chosen in the pane when
//     it is placed instead of when its pane is selected; the stand-alone player never offers that
//     style.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "player/window/MediaPlayerRules.h"

#include <QString>

#include <memory>

class QWidget;
class TAudioOutput;
class TVisualAudioControl;
struct TPCMAudioData;

// The screen style whose cameras are listened to as they are placed rather than when selected.
inline constexpr int kListenOnAttachStyleID = 1399;

class TMediaPlayerSound {
public:
    // BufferTime: the output's buffer in milliseconds (the options' AudioPlayBufferTime).
    TMediaPlayerSound(QWidget* Parent, int BufferTime);
    ~TMediaPlayerSound();
    TMediaPlayerSound(const TMediaPlayerSound&) = delete;
    TMediaPlayerSound& operator=(const TMediaPlayerSound&) = delete;

    TVisualAudioControl& Pane() const { return *pane_; }
    TAudioOutput& Output() const { return *output_; }

    // A camera took a pane of a screen style, left it, or its pane was (un)selected.
    void CameraPlaced(const QString& Name, const QString& Description, const QString& Server, int StyleID);
    void CameraRemoved(const QString& Name, const QString& Server);
    void CameraSelected(const QString& Name, const QString& Server, int StyleID);
    void SelectionCleared(int StyleID);

    // A camera's decoded sound while the playback is in State and Direction.
    void Sound(const QString& Name, const QString& Server, const TPCMAudioData& PCM, TPlaybackState State,
               TPlaybackDirection Direction);
    void PlaybackChanged(TPlaybackState State, TPlaybackDirection Direction);
    void SeekStarted();

private:
    void Hear(const TPCMAudioData& PCM);

    TVisualAudioControl* pane_;
    std::unique_ptr<TAudioOutput> output_;
    TSoundFlushRule flush_;
};

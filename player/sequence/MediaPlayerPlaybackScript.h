// TMediaPlayerPlaybackScript: the player window's recorder and player of playback scripts. While
// the operator prepares a sequence export it records the changes of the screen matrix (the screen
// style, each camera put into a cell, each object taken out) stamped with the playback time; in
// a sequenced start it loads a recorded "PlaybackScript.dps" and, at every playback time, brings
// the matrix into the state the recording had at that time (forward, backward and after seeks).
//
// Contract:
//  1. Main thread only. The window's part (MakeMediaPlayerSequenceExport) creates one per window
//     and frees it with the window; creating one without a window raises Exception "Media Player
//     not provided".
//  2. StartRecording while recording does nothing (the first recording and its actions stay).
//     A recording starts with the matrix's screen style and every camera of the matrix, in cell
//     order, stamped 0 (the date-time zero), so that replay puts them in place before playback
//     moves. Each action takes the next ID (from 0).
//  3. LoadFromFile never raises: a missing or unreadable file answers false and leaves the loaded
//     script, and whether one is loaded, as they were.
//  4. ReproduceMatrixState builds the replay state at once and applies it to the matrix later, on
//     the main thread through the script's own posted queue, after the current event; states
//     asked for before one is applied replace it (the newest is applied). A camera already shown
//     in its cell (same DUID, name and server, names without regard to case) is left alone. In
//     the automatic grid a removal moves the later cameras, so the state is applied again, up to
//     three passes, while a pass changed the matrix.
//  5. The log of the Sequence-export panel hears of every recorded action through OnLog, and of a
//     new recording through OnClearLog.
#pragma once

#include "player/models/MediaPlayerTypes.h"
#include "player/script/PlaybackScript.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TDeferredExecute;
class TF_MediaPlayer;
class TScreenObjectsMatrix;
struct TMediaPlayerObjectData;

class TMediaPlayerPlaybackScript {
public:
    // What the script reads of its window.
    struct TWindowAccess {
        TScreenObjectsMatrix* Matrix = nullptr;
        // The current playback time.
        std::function<TDateTime()> CurrentTime;
        // The object data of a playback camera of the matrix; nullptr for any other object.
        std::function<const TMediaPlayerObjectData*(QWidget* Obj)> Camera;
        bool KeepObjectsOnStyleChange = true;
    };

    explicit TMediaPlayerPlaybackScript(TF_MediaPlayer* MediaPlayer);
    explicit TMediaPlayerPlaybackScript(TWindowAccess Window);
    ~TMediaPlayerPlaybackScript();
    TMediaPlayerPlaybackScript(const TMediaPlayerPlaybackScript&) = delete;
    TMediaPlayerPlaybackScript& operator=(const TMediaPlayerPlaybackScript&) = delete;

    void StartRecording();
    void StopRecording();
    // The matrix's events: a camera placed, an object about to leave its cell, a style loaded.
    void MatrixObjectAdded(QWidget* Obj);
    void MatrixObjectRemoved(QWidget* Obj);
    void MatrixScreenStyleChanged();

    void GetCameras(TMediaPlayerPlaybackCameraLinkList& List) const;
    void SaveToFile(const QString& Filename) const;
    // The bytes SaveToFile writes.
    QByteArray Serialize() const;
    bool LoadFromFile(const QString& Filename);
    // When a script is loaded: replays it from now on, starting with the state at time 0.
    void Play();
    void ReproduceMatrixState(TDateTime Timestamp);

    bool Recording() const { return recording_; }
    TDateTime RecordingStartTime() const { return recordingStartTime_; }
    TDateTime RecordingStopTime() const { return recordingStopTime_; }
    bool Loaded() const { return loaded_; }
    bool Playing() const { return playing_; }
    const TPlaybackScript& Script() const { return *script_; }

    std::function<void(int ID, const QString& Action, const QString& Obj, TDateTime Timestamp)> OnLog;
    std::function<void()> OnClearLog;

private:
    void AddAction(std::unique_ptr<TPlaybackScriptAction> Action);
    void AddCameraAction(QWidget* Obj, TDateTime Timestamp);
    void AddStyleAction(TDateTime Timestamp);
    void WriteLog(const TPlaybackScriptAction& Action);
    void ApplyPendingState();
    // One pass over the cells; true when it changed the matrix.
    bool ApplyState(const TPlaybackReplayState& State);

    TWindowAccess window_;
    std::unique_ptr<TPlaybackScript> script_;
    // The replay states of the loaded script; rebuilt when the actions change.
    std::unique_ptr<TPlaybackReplayIndex> index_;
    std::unique_ptr<TDeferredExecute> deferred_;
    std::unique_ptr<TPlaybackReplayState> pending_;
    int nextID_ = 0;
    bool recording_ = false;
    TDateTime recordingStartTime_ = 0;
    TDateTime recordingStopTime_ = 0;
    bool loaded_ = false;
    bool playing_ = false;
};

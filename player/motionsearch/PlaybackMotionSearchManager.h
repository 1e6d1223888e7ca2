// TPlaybackMotionSearchManager: one local motion search over several playback cameras at once.
// Each camera searches its own recordings through its video pipeline; the manager starts and
// stops them together and turns their four motion-search events (data, progress, error, end) into
// the events of the whole search: started, stopped, data found, progress of a camera (with the
// totals of all), error, a camera finished and the whole search finished.
//
// Contract:
//  1. Main thread only; the cameras deliver their motion-search events there. The manager owns
//     its camera links (IPlaybackMotionSearchCamera) and hooks their events while it holds them;
//     the cameras themselves belong to the window's matrix.
//  2. AddCamera and ClearCameras while a search runs raise Exception "You must stop the current
//     motion search before adding a new camera" / "... before clearing the cameras"; nothing
//     else raises. A null camera is ignored.
//  3. StartMotionSearch stops a running search first (OnStop), starts every camera in the order
//     added, raises OnStart and then checks completion, so a manager without cameras reports
//     OnStart, OnStop and OnFinished in that order.
//  4. StopMotionSearch does nothing while idle; otherwise it stops every camera, resets every
//     camera's progress and state and raises OnStop.
//  5. A camera's error stops the whole search (OnStop first), then OnError names the camera.
//     When the last camera has finished, the search stops (OnStop) and OnFinished fires once; a
//     camera that reports its end again is not finished twice.
//     Events of a camera while idle never finish a search that is no longer running.
//  6. Totals add the cameras' last reported amounts in 64 bits.
//  7. ForgetCamera drops the link of a camera that is leaving the window, stopping a running search
//     that holds it first, so no link ever reaches a freed camera.
#pragma once

#include "playback/types/PlaybackLibrary.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TPlaybackCamera;

// The four motion-search events of one camera, without the camera.
struct TPlaybackMotionSearchCameraEvents {
    std::function<void(const TPlaybackMotionSearchData& Data)> OnData;
    std::function<void(const TPlaybackMotionSearchProgress& Progress)> OnProgress;
    // The read result: 1 (rrErrorReading) or 2 (rrErrorDecrypting).
    std::function<void(std::uint8_t Result)> OnError;
    std::function<void()> OnEnded;
};

// A camera as the manager sees it.
class IPlaybackMotionSearchCamera {
public:
    virtual ~IPlaybackMotionSearchCamera() = default;

    virtual QString Name() const = 0;
    // The object reference by which the timeline knows the camera.
    virtual QString Reference() const = 0;
    // True when this link stands for that camera object.
    virtual bool Refers(const QObject* Camera) const = 0;
    virtual void StartMotionSearch(const TPlaybackMotionSearchConfigData& Config) = 0;
    virtual void StopMotionSearch() = 0;
    // Hooks the four events; empty events unhook them.
    virtual void SetMotionSearchEvents(const TPlaybackMotionSearchCameraEvents& Events) = 0;
};

// The link of a playback camera of the window; does nothing once the camera is gone.
std::unique_ptr<IPlaybackMotionSearchCamera> NewPlaybackCameraMotionSearchLink(TPlaybackCamera& Camera,
                                                                               const QString& Reference);

enum TPlaybackMotionSearchCameraState : std::uint8_t { msNotStarted, msSearching, msFinished };

class TPlaybackMotionSearchManager {
public:
    TPlaybackMotionSearchManager();
    ~TPlaybackMotionSearchManager();
    TPlaybackMotionSearchManager(const TPlaybackMotionSearchManager&) = delete;
    TPlaybackMotionSearchManager& operator=(const TPlaybackMotionSearchManager&) = delete;

    void AddCamera(std::unique_ptr<IPlaybackMotionSearchCamera> Camera);
    void ClearCameras();
    void ForgetCamera(const QObject* Camera);
    void StartMotionSearch(const TPlaybackMotionSearchConfigData& Data);
    void StopMotionSearch();

    bool Searching() const { return searching_; }
    int CameraCount() const { return int(entries_.size()); }
    IPlaybackMotionSearchCamera& Camera(int Index) const { return *entries_.at(std::size_t(Index)).Camera; }
    TPlaybackMotionSearchCameraState State(int Index) const { return entries_.at(std::size_t(Index)).State; }
    std::int64_t Position(int Index) const { return entries_.at(std::size_t(Index)).Position; }
    std::int64_t Size(int Index) const { return entries_.at(std::size_t(Index)).Size; }
    std::int64_t TotalPosition() const;
    std::int64_t TotalSize() const;

    std::function<void()> OnStart;
    std::function<void()> OnStop;
    std::function<void(IPlaybackMotionSearchCamera& Camera, const TPlaybackMotionSearchData& Data)>
        OnMotionData;
    std::function<void(IPlaybackMotionSearchCamera& Camera, std::int64_t Position, std::int64_t Size)>
        OnProgress;
    std::function<void(IPlaybackMotionSearchCamera& Camera, std::uint8_t Result)> OnError;
    std::function<void(IPlaybackMotionSearchCamera& Camera)> OnCameraFinished;
    std::function<void()> OnFinished;

private:
    struct TEntry {
        std::unique_ptr<IPlaybackMotionSearchCamera> Camera;
        std::int64_t Position = 0;
        std::int64_t Size = 0;
        TPlaybackMotionSearchCameraState State = msNotStarted;
    };

    TEntry* Find(const IPlaybackMotionSearchCamera* Camera);
    void CameraData(IPlaybackMotionSearchCamera* Camera, const TPlaybackMotionSearchData& Data);
    void CameraProgress(IPlaybackMotionSearchCamera* Camera, const TPlaybackMotionSearchProgress& Progress);
    void CameraError(IPlaybackMotionSearchCamera* Camera, std::uint8_t Result);
    void CameraEnded(IPlaybackMotionSearchCamera* Camera);
    void CheckCompletion();

    std::vector<TEntry> entries_;
    bool searching_ = false;
    // Set while StartMotionSearch starts the cameras.
    bool starting_ = false;
};

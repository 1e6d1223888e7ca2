#include "player/motionsearch/PlaybackMotionSearchManager.h"

#include "platform/base/Exception.h"
#include "player/camera/PlaybackCamera.h"

#include <QPointer>

#include <algorithm>

namespace {

class TPlaybackCameraMotionSearchLink final : public IPlaybackMotionSearchCamera {
public:
    TPlaybackCameraMotionSearchLink(TPlaybackCamera& Camera, QString Reference)
        : camera_(&Camera), name_(Camera.GetCameraName()), reference_(std::move(Reference)) {}
    ~TPlaybackCameraMotionSearchLink() override { SetMotionSearchEvents({}); }

    QString Name() const override { return name_; }
    QString Reference() const override { return reference_; }
    bool Refers(const QObject* Camera) const override {
        return Camera != nullptr && Camera == camera_.data();
    }
    void StartMotionSearch(const TPlaybackMotionSearchConfigData& Config) override {
        if (camera_)
            camera_->StartMotionSearch(Config);
    }
    void StopMotionSearch() override {
        if (camera_)
            camera_->StopMotionSearch();
    }
    void SetMotionSearchEvents(const TPlaybackMotionSearchCameraEvents& Events) override {
        if (!camera_)
            return;
        if (Events.OnData)
            camera_->OnMotionSearchData =
                [h = Events.OnData](TPlaybackCamera*, const TPlaybackMotionSearchData& Data) { h(Data); };
        else
            camera_->OnMotionSearchData = nullptr;
        if (Events.OnProgress)
            camera_->OnMotionSearchProgress =
                [h = Events.OnProgress](TPlaybackCamera*, const TPlaybackMotionSearchProgress& Progress) {
                    h(Progress);
                };
        else
            camera_->OnMotionSearchProgress = nullptr;
        if (Events.OnError)
            camera_->OnMotionSearchError = [h = Events.OnError](TPlaybackCamera*, std::uint8_t Result) {
                h(Result);
            };
        else
            camera_->OnMotionSearchError = nullptr;
        if (Events.OnEnded)
            camera_->OnMotionSearchEnded = [h = Events.OnEnded](TPlaybackCamera*) { h(); };
        else
            camera_->OnMotionSearchEnded = nullptr;
    }

private:
    QPointer<TPlaybackCamera> camera_;
    QString name_;
    QString reference_;
};

} // namespace

std::unique_ptr<IPlaybackMotionSearchCamera> NewPlaybackCameraMotionSearchLink(TPlaybackCamera& Camera,
                                                                               const QString& Reference) {
    return std::make_unique<TPlaybackCameraMotionSearchLink>(Camera, Reference);
}

TPlaybackMotionSearchManager::TPlaybackMotionSearchManager() = default;

TPlaybackMotionSearchManager::~TPlaybackMotionSearchManager() {
    // The owner is going: it hears nothing of this last stop.
    OnStop = nullptr;
    StopMotionSearch();
    for (TEntry& entry : entries_)
        entry.Camera->SetMotionSearchEvents({});
}

void TPlaybackMotionSearchManager::AddCamera(std::unique_ptr<IPlaybackMotionSearchCamera> Camera) {
    if (!Camera)
        return;
    if (searching_)
        throw Exception(QStringLiteral("You must stop the current motion search before adding a new camera"));
    IPlaybackMotionSearchCamera* camera = Camera.get();
    TPlaybackMotionSearchCameraEvents events;
    events.OnData = [this, camera](const TPlaybackMotionSearchData& Data) { CameraData(camera, Data); };
    events.OnProgress = [this, camera](const TPlaybackMotionSearchProgress& Progress) {
        CameraProgress(camera, Progress);
    };
    events.OnError = [this, camera](std::uint8_t Result) { CameraError(camera, Result); };
    events.OnEnded = [this, camera] { CameraEnded(camera); };
    camera->SetMotionSearchEvents(events);
    TEntry entry;
    entry.Camera = std::move(Camera);
    entries_.push_back(std::move(entry));
}

void TPlaybackMotionSearchManager::ClearCameras() {
    if (searching_)
        throw Exception(
            QStringLiteral("You must stop the current motion search before clearing the cameras"));
    for (TEntry& entry : entries_)
        entry.Camera->SetMotionSearchEvents({});
    entries_.clear();
}

void TPlaybackMotionSearchManager::ForgetCamera(const QObject* Camera) {
    const auto held = [Camera](const TEntry& Entry) { return Entry.Camera->Refers(Camera); };
    if (std::none_of(entries_.begin(), entries_.end(), held))
        return;
    StopMotionSearch();
    for (TEntry& entry : entries_)
        if (held(entry))
            entry.Camera->SetMotionSearchEvents({});
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), held), entries_.end());
}

void TPlaybackMotionSearchManager::StartMotionSearch(const TPlaybackMotionSearchConfigData& Data) {
    StopMotionSearch();
    searching_ = true;
    starting_ = true;
    for (TEntry& entry : entries_)
        entry.State = msSearching;
    // A camera may report its end before the others are started: the search is complete only
    // once all of them were started.
    for (std::size_t i = 0; i < entries_.size() && searching_; ++i)
        entries_[i].Camera->StartMotionSearch(Data);
    starting_ = false;
    if (!searching_)
        return;
    if (OnStart)
        OnStart();
    CheckCompletion();
}

void TPlaybackMotionSearchManager::StopMotionSearch() {
    if (!searching_)
        return;
    searching_ = false;
    for (TEntry& entry : entries_) {
        entry.Camera->StopMotionSearch();
        entry.Position = 0;
        entry.Size = 0;
        entry.State = msNotStarted;
    }
    if (OnStop)
        OnStop();
}

std::int64_t TPlaybackMotionSearchManager::TotalPosition() const {
    std::int64_t total = 0;
    for (const TEntry& entry : entries_)
        total += entry.Position;
    return total;
}

std::int64_t TPlaybackMotionSearchManager::TotalSize() const {
    std::int64_t total = 0;
    for (const TEntry& entry : entries_)
        total += entry.Size;
    return total;
}

TPlaybackMotionSearchManager::TEntry*
TPlaybackMotionSearchManager::Find(const IPlaybackMotionSearchCamera* Camera) {
    for (TEntry& entry : entries_)
        if (entry.Camera.get() == Camera)
            return &entry;
    return nullptr;
}

void TPlaybackMotionSearchManager::CameraData(IPlaybackMotionSearchCamera* Camera,
                                              const TPlaybackMotionSearchData& Data) {
    if (!searching_ || !Find(Camera))
        return;
    if (OnMotionData)
        OnMotionData(*Camera, Data);
}

void TPlaybackMotionSearchManager::CameraProgress(IPlaybackMotionSearchCamera* Camera,
                                                  const TPlaybackMotionSearchProgress& Progress) {
    TEntry* entry = Find(Camera);
    if (!searching_ || !entry)
        return;
    entry->Position = Progress.AnalyzedFrames;
    entry->Size = Progress.TotalFrames;
    if (OnProgress)
        OnProgress(*Camera, Progress.AnalyzedFrames, Progress.TotalFrames);
}

void TPlaybackMotionSearchManager::CameraError(IPlaybackMotionSearchCamera* Camera, std::uint8_t Result) {
    if (!searching_ || !Find(Camera))
        return;
    StopMotionSearch();
    if (OnError)
        OnError(*Camera, Result);
}

void TPlaybackMotionSearchManager::CameraEnded(IPlaybackMotionSearchCamera* Camera) {
    TEntry* entry = Find(Camera);
    if (!searching_ || !entry || entry->State == msFinished)
        return;
    entry->State = msFinished;
    if (OnCameraFinished)
        OnCameraFinished(*Camera);
    CheckCompletion();
}

void TPlaybackMotionSearchManager::CheckCompletion() {
    if (!searching_ || starting_)
        return;
    if (std::any_of(entries_.begin(), entries_.end(),
                    [](const TEntry& Entry) { return Entry.State != msFinished; }))
        return;
    StopMotionSearch();
    if (OnFinished)
        OnFinished();
}

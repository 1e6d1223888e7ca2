// TF_MediaPlayerToolPanelMotionSearch: the tool panel of the local motion search. The user checks
// the cameras to search (in the list of the cameras on the screen), sets the period, the
// sensitivity and whether only key frames are analysed, and starts or stops the search; while it
// runs the panel shows the analysed frames, the total and the remaining time. Starting, stopping
// and clearing are done by the panel's handler with the window's motion-search manager; the
// window switches the panel between idle and searching and feeds the progress back.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. It owns its camera records and its
//     one-second timer; the clock given at creation (tests pass a fake one) times the remaining
//     time.
//  2. Events are raised for what the user does, never for what the window sets: AddCamera,
//     CameraSelection, DeleteCamera, SetInitialTime and SetFinalTime change the controls silently.
//  3. Start while idle: without a checked camera "IDS_1" is shown in an error box and nothing is
//     raised; otherwise OnStartSearch gets the checked cameras in list order and the configuration,
//     and the timing of the remaining time begins. Start while searching: OnStopSearch, and the
//     timing ends. Clear without a checked camera shows "IDS_6"; otherwise OnClearData gets the
//     checked cameras.
//  4. The progress bar is 100 x analysed / total (0 while the total is 0, in 64 bits). The remaining
//     time is (total - analysed) x elapsed ms / analysed / 1000 in 64-bit integers, truncated, and
//     reads "Calculando..." until a frame was analysed.
//  5. While searching only the start button, the background, the progress bar and the status
//     line stay enabled. Nothing raises.
//  6. The status line says what is true now: nothing before the first search and after
//     ClearProgress (the window clears it with the motion data), the counts with the remaining
//     time while searching (a new search starts from nought), and once the search has ended the
//     counts with "IDS_9" when SearchFinished said that it finished or "IDS_10" when it stopped
//     short. The remaining time is estimated only while searching: leaving the searching state
//     ends the timing.
#pragma once

#include "foundation/threads/Clock.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/panels/MediaPlayerSelectionToolPanel.h"

#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class TObject;
class TSharedTimer;

// The camera list, the period and their events are the frame's (MediaPlayerSelectionToolPanel.h).
class TF_MediaPlayerToolPanelMotionSearch : public TF_MediaPlayerSelectionToolPanel {
public:
    struct TMotionSearchConfigData {
        TCameraDataList Cameras;
        TPlaybackMotionSearchConfigData Config;
    };

    explicit TF_MediaPlayerToolPanelMotionSearch(QWidget* AOwner = nullptr, TClock& Clock = MonotonicClock());
    ~TF_MediaPlayerToolPanelMotionSearch() override;

    void SetSearching(bool Value);
    bool Searching() const { return searching_; }
    // The search that just ended went through every frame.
    void SearchFinished();
    // Forgets the last search's progress: the bar empties and the line says nothing.
    void ClearProgress();
    void SetTotalFrames(std::int64_t Value);
    void SetAnalysedFrames(std::int64_t Value);
    std::int64_t TotalFrames() const { return totalFrames_; }
    std::int64_t AnalysedFrames() const { return analysedFrames_; }
    // -1 while not yet estimated.
    std::int64_t RemainingSeconds() const { return remainingSeconds_; }
    bool TimerRunning() const;
    // The one-second timer's work: a new estimate of the remaining time and a refresh.
    void TimerTick();

    void btnStartSearchClick();
    void btnClearDataClick();

    std::function<void(const TMotionSearchConfigData& Data)> OnStartSearch;
    std::function<void()> OnStopSearch;
    std::function<void(const TCameraDataList& Cameras)> OnClearData;

    QGroupBox* grpConfig = nullptr;
    QSlider* tbrSensitivity = nullptr;
    QLabel* lblSensitivity = nullptr;
    QCheckBox* chkKeyFrameOnly = nullptr;
    QProgressBar* prbMotionSearchProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnStartSearch = nullptr;
    QPushButton* btnClearData = nullptr;

protected:
    void LayoutControls() override;

private:
    void ApplyTexts();
    void UpdateStartCaption();
    void UpdateSensitivityCaption();
    void RefreshProgress();
    void TimerEvent(TObject* Sender);

    // What the status line tells about: no search, the search running, or the last one's end.
    enum class TProgressState : std::uint8_t { psNone, psSearching, psStopped, psFinished };
    // Forgets the counts and the estimate and shows State.
    void ResetProgress(TProgressState State);

    TClock& clock_;
    bool searching_ = false;
    TProgressState progressState_ = TProgressState::psNone;
    std::int64_t totalFrames_ = 0;
    std::int64_t analysedFrames_ = 0;
    TClockTime startTick_{};
    std::int64_t remainingSeconds_ = -1;
    TSharedTimer* timer_;
};

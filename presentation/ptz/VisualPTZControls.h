// TVisualPTZControls: the on-screen joystick of the PTZ pane: a ball inside a ring, four arrows
// and two zoom buttons, painted from pictures, that turns presses into command numbers.
//
// Commands: 1 the ball (a click toggles the click-to-centre latch), 2 up, 3 right, 4 down, 5 left,
// 6 zoom in, 7 zoom out.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl), the ring's width + 15 by the ring's
//     height (131 x 116). Its fades, repaints and timed releases run on shared timers of that
//     thread and are timed on the shared timers' clock, so a test that moves that clock drives
//     them.
//  2. Pictures are the resources "PTZ_CONTROL_BALL_BORDER" (the ring, one state), "PTZ_CONTROL_BALL",
//     "PTZ_CONTROL_UP", "PTZ_CONTROL_RIGHT", "PTZ_CONTROL_DOWN", "PTZ_CONTROL_LEFT",
//     "PTZ_CONTROL_ZOOM_IN" and "PTZ_CONTROL_ZOOM_OUT" (three states side by side: normal, hover,
//     pressed), each with its image above its blend mask. A picture that does not load leaves
//     its part empty: never drawn, never hit.
//  3. A point hits the first part, in the order ring, ball, up, right, down, left, zoom in, zoom
//     out, whose rectangle holds it and whose picture (normal state) is not near black there
//     (some channel above 5). So the ball, the arrows and the zoom buttons answer only where the
//     ring's picture is black.
//  4. Left button only. A press of an arrow or a zoom button fires OnButtonDown then
//     OnButtonClick; its OnButtonUp comes at the release but never sooner than 500 ms after the
//     press, and a new press delivers a release still pending first. A press of the ball fires
//     OnButtonClick (1) and toggles the latch. A release still pending when the control is
//     destroyed is dropped.
//  5. Parts fade between states over 200 ms; a fade turned round starts from the level it had
//     reached. A disabled control changes no part's state.
#pragma once

#include "foundation/threads/Clock.h"
#include "ui/controls/KestCustomControl.h"
#include "ui/controls/TmpObjBuffers.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

class TObject;
class TSharedTimer;

class TVisualPTZControls : public TKestCustomControl {
public:
    // Part ids, in hit-test order.
    enum TPartId : std::uint8_t {
        piNone,
        piRing,
        piBall,
        piUp,
        piRight,
        piDown,
        piLeft,
        piZoomIn,
        piZoomOut
    };

    explicit TVisualPTZControls(QWidget* parent = nullptr);
    ~TVisualPTZControls() override;

    bool BallLatched() const;
    void SetBallLatched(bool Value);
    int FadeTime() const { return fadeTime_; }

    // The part at a point of the control (contract 3); piNone for none.
    int HitTest(int X, int Y) const;
    // The rectangle of a part in the control; empty for an unknown or unloaded part.
    QRect PartRect(int Id) const;
    // The states a part fades from and to (0 normal, 1 hover, 2 pressed) and its fade level.
    int PartFromState(int Id) const;
    int PartToState(int Id) const;
    int PartFadeLevel(int Id) const;
    // The command whose release is still due; 0 for none.
    int PendingRelease() const { return pendingRelease_; }

    std::function<void(TVisualPTZControls* Sender, int Command)> OnButtonDown;
    std::function<void(TVisualPTZControls* Sender, int Command)> OnButtonUp;
    std::function<void(TVisualPTZControls* Sender, int Command)> OnButtonClick;

protected:
    void DrawBuffer(QImage& buffer) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TPart {
        QImage Picture; // colour half, every state side by side
        QImage Mask;
        QRect Rect; // one state, in the control
        std::uint8_t Id = 0;
        std::uint8_t FromState = 0;
        std::uint8_t ToState = 0;
        bool Down = false;
        bool Fading = false;
        TClockTime FadeStart{};
        int FadeLevel = 0;
    };
    enum TBitmapBuffer { bbFadeOld, bbFadeNew };
    using TVisualPTZControlBuffers = TUIBitmapBuffers<TBitmapBuffer, bbFadeNew>;

    void LoadParts();
    TPart* Part(int Id);
    const TPart* Part(int Id) const;
    void SetPartState(int Id, int S);
    void UpdatePartHover(int Id);
    void RefreshPartStates(bool IncludeBall);
    void StartTimedRelease(int Command, int Delay);
    void FinishPendingRelease();
    // The part's state column (3: the whole picture) of its colour and mask halves.
    QImage Column(const QImage& picture, const TPart& part, int state) const;
    void RepaintTimer(TObject*);
    void ReleaseTimer(TObject*);

    TVisualPTZControlBuffers buffers_;
    std::vector<TPart> parts_;
    int fadeTime_ = 200;
    int pressedPart_ = piNone;
    int hoverPart_ = piNone;
    TClockTime pressTick_{};
    int pendingRelease_ = 0;
    // Where the pointer was last seen over the control; outside it after it left.
    QPoint pointer_{-1, -1};
    TSharedTimer* repaintTimer_;
    TSharedTimer* releaseTimer_;
};

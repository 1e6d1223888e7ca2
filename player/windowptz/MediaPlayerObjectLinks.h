// What the main window does with the object links drawn over its cameras, and with drags onto the
// matrix from outside it.
//
// TMediaPlayerEventHandlerObjectLinks: every placed camera loads its stored links of cameras and
// public views; an activated camera link shows that camera (a plain click replaces the camera of
// the pane that carries the link, Shift + click adds it in a further pane unless that pane is
// full screen, Ctrl + Shift + click is a plain click; a camera already on screen only gets its
// pane selected), an activated public-view link selects the view in the Screen panel; a camera
// link pressed on a pane and dragged onto another pane or the matrix's background places that
// camera there.
// TMediaPlayerExternalObjectDragDropProcessor: decides the drags of objects that are not panes of
// the player, through the process-wide ExternalDragObjectDecoder, which nothing in the player
// assigns: every such drag is then refused.
//
// Contract:
//  1. Main thread only; both are parts of the window (MakeMediaPlayerObjectLinks,
//     MakeMediaPlayerExternalDragDrop) and live as long as it. The window asks the link handler
//     about a drag first and the drop processor when the handler did not decide: make the drop
//     processor's part first.
//  2. A link's action that changes the pane carrying the link runs after the link's mouse
//     handling has returned (posted); posted actions carry their own copy of what they need and
//     run once. A pane no longer in the matrix posts nothing.
//  3. Links to cameras the player does not hold, views it does not hold and public-view links
//     without a view reference end in an error box (ShowError) and change nothing.
#pragma once

#include "domain/objects/SystemObjects.h"
#include "player/window/MediaPlayerWindow.h"

#include <Qt>

#include <functional>
#include <memory>

class IMediaPlayerCamera;
class TDeferredExecute;
class TPlaybackCameraPTZ;
class TVisualObjectLinksRender;
class TMediaPlayerCamerasList;
class TMediaPlayerSystemObjectGroupsList;
class TMediaPlayerViewsList;
struct TMediaPlayerPlaybackCameraData;
struct TVisualObjectLink;

class TMediaPlayerEventHandlerObjectLinks final : public TMediaPlayerWindowPart, public TObject {
public:
    // Raises Exception "Media Player not provided" without a window.
    explicit TMediaPlayerEventHandlerObjectLinks(TF_MediaPlayer* AMediaPlayer);
    ~TMediaPlayerEventHandlerObjectLinks() override;

    // Subscribes to the link events of the camera's link render.
    void Attach(TPlaybackCameraPTZ& Camera);
    void HandleLinkEvent(TObject* Sender, Qt::KeyboardModifiers Shift, const TVisualObjectLink& Link);
    void ExecuteLinkCamera(QWidget* Control, Qt::KeyboardModifiers Shift, const TVisualObjectLink& Link);
    void ExecuteLinkPublicView(const TVisualObjectLink& Link);
    // The matrix's drag events; true: decided.
    bool DragOver(QWidget* SenderObj, QWidget* SourceObj, int X, int Y, bool& Accept);
    bool DragDrop(QWidget* SenderObj, QWidget* SourceObj, int X, int Y);

    // The player's camera and view lookups (the stand-alone player's are empty); tests replace
    // them.
    const TMediaPlayerCamerasList* Cameras;
    const TMediaPlayerViewsList* Views;
    // Shows an error box owned by the window; tests replace it.
    std::function<void(const QString& Text)> ShowError;

private:
    bool CameraExists(const TVisualObjectLink& Link) const;
    int IndexOfCameraPane(const TVisualObjectLink& Link) const;
    bool PublicViewExists(const TVisualObjectLink& Link) const;
    // The pressed camera link of a dragged pane, or nullptr.
    const TVisualObjectLink* DraggedCameraLink(QWidget* SourceObj) const;
    void ShowText(const char* Key, const QString& Argument = {});

    TF_MediaPlayer* mediaPlayer_;
    std::unique_ptr<TDeferredExecute> deferred_;
};

// True exactly when Shift is held without Ctrl.
bool IsNewPaneShift(Qt::KeyboardModifiers Shift);

// Says whether Source is an object it knows and, if so, its identifier and type.
using TExternalDragObjectDecoder =
    std::function<bool(QObject* Sender, QObject* Source, QString& ObjectID, TSystemObjectType& ObjectType)>;
// Unassigned: every external drag is refused.
TExternalDragObjectDecoder& ExternalDragObjectDecoder();

class TMediaPlayerExternalObjectDragDropProcessor final : public TMediaPlayerWindowPart, public QObject {
public:
    // Raises Exception "Media Player not provided" without a window.
    explicit TMediaPlayerExternalObjectDragDropProcessor(TF_MediaPlayer* AMediaPlayer);
    ~TMediaPlayerExternalObjectDragDropProcessor() override;

    bool DragOver(QWidget* SenderObj, QWidget* SourceObj, int X, int Y, bool& Accept);
    bool DragDrop(QWidget* SenderObj, QWidget* SourceObj, int X, int Y);

    // The player's camera and camera-group lookups that a dropped group's cameras come from (the
    // stand-alone player's are empty); tests replace them.
    const TMediaPlayerCamerasList* Cameras;
    const TMediaPlayerSystemObjectGroupsList* Groups;

private:
    // The Screen panel takes drops only while it is enabled (no export or motion search runs).
    bool ScreenPanelEnabled() const;
    bool Decode(QWidget* SourceObj, QString& ObjectID, TSystemObjectType& ObjectType);

    TF_MediaPlayer* mediaPlayer_;
    std::unique_ptr<TDeferredExecute> deferred_;
};

// The window's part makers, in this order among the makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerExternalDragDrop(TF_MediaPlayer& Window);
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerObjectLinks(TF_MediaPlayer& Window);

// TMediaPlayerCameras: the window's camera panes. It makes the pane of a camera the matrix asks
// for (an exported camera of the window, or one of the global camera list) through the window's
// camera factory, with the camera record it plays (its folder, description, lens, privacy mask,
// image filters, watermarks and key), and knows which widget of the matrix is which camera's pane,
// so that nothing has to guess a widget's kind.
//
// Contract:
//  1. Main thread only; created and owned by the window. The panes themselves are owned by the
//     window while the matrix places them: Make hands one out, Forget takes it back when the
//     matrix releases it (the window then frees it).
//  2. Make answers nullptr for an object that is not a camera, a camera that is neither exported
//     nor in the global camera list, or when the factory refuses; nothing here raises.
#pragma once

#include "player/window/MediaPlayerCamera.h"

#include <QHash>
#include <QString>

#include <vector>

class QWidget;
struct TScreenViewObjectData;

class TMediaPlayerCameras {
public:
    TMediaPlayerCameras(const TMediaPlayerLocalObjectsList& LocalObjects, TMediaPlayerCameraFactory Factory,
                        const TMediaPlayerOptions& Options);

    // The camera record and object data of a matrix object, decoded from its identifier; false
    // for an object that is not a known camera.
    bool Describe(const TScreenViewObjectData& ObjData, TMediaPlayerPlaybackCameraData& Data,
                  TMediaPlayerObjectData& ObjectData) const;
    // A new pane for the camera, remembered until Forget.
    IMediaPlayerCamera* Make(const TMediaPlayerPlaybackCameraData& Data,
                             const TMediaPlayerObjectData& ObjectData);
    void Forget(const QWidget* Widget);

    // How many panes the window has made and not yet taken back, and those panes.
    int Count() const { return int(panes_.size()); }
    std::vector<IMediaPlayerCamera*> Panes() const { return {panes_.begin(), panes_.end()}; }
    // The pane shown by a widget of the matrix, or nullptr for any other widget.
    IMediaPlayerCamera* Find(const QWidget* Widget) const { return panes_.value(Widget, nullptr); }
    // The description of an exported camera (empty for another).
    QString Description(const TMediaPlayerObjectData& Data) const;

    // The reference by which the timeline and the panels know a camera.
    static QString Reference(const IMediaPlayerCamera& Camera);
    static bool SameCamera(const TMediaPlayerObjectData& Data, const TDUID& DUID, const QString& Name,
                           const QString& Server);

private:
    const TMediaPlayerLocalObjectsList& localObjects_;
    TMediaPlayerCameraFactory factory_;
    const TMediaPlayerOptions& options_;
    QHash<const QWidget*, IMediaPlayerCamera*> panes_;
};

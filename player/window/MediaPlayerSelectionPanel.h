// IMediaPlayerSelectionPanel: a tool panel that lists the cameras on the screen and a period of the
// user's choice (the Motion-search and Export panels; the Snapshot panel lists the cameras only).
// The window keeps every such panel in step: cameras entering and leaving the matrix, the camera
// selection and the period spread to them, without raising the panels' own events.
//
// Contract: main thread only; none of the calls raises. A panel ignores a camera it lists already
// and the removal or selection of one it does not list.
#pragma once

#include "foundation/util/DUID.h"
#include "platform/base/DateTime.h"

#include <QString>

class IMediaPlayerSelectionPanel {
public:
    virtual ~IMediaPlayerSelectionPanel() = default;

    virtual void AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                           const QString& Description) = 0;
    virtual void DeleteCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) = 0;
    virtual void CameraSelection(const TDUID& DUID, const QString& Name, const QString& ServerID,
                                 bool Selected) = 0;
    virtual void SetInitialTime(TDateTime Value) = 0;
    virtual void SetFinalTime(TDateTime Value) = 0;
};

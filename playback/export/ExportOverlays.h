// What the MP4, AVI and JPEG exports burn into every picture they re-encode, in this order: the
// camera's privacy mask and image filters, the camera's name with the frame's date and time (when
// the engine draws its caption), and the watermark texts with 24 pixels kept free at the top for
// the caption.
//
// The caption is painted by the user interface's routine, which this layer cannot link: the
// player installs it at start-up with `SetExportCameraInfoPainter`. Until then pictures carry no
// caption.
//
// Contract: `DrawExportOverlays` runs on the engine's export thread on a bitmap of that thread;
// the painter is installed once, before exports run, and read under a lock. Nothing raises but
// std::bad_alloc.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "platform/base/DateTime.h"

#include <QString>
#include <functional>

class TPlaybackExportingEngine;

using TExportCameraInfoPainter =
    std::function<void(TFastDIB& Bitmap, const QString& Text, TDateTime DateTime)>;

// Installs the caption painter (an empty one removes it); returns the one replaced.
TExportCameraInfoPainter SetExportCameraInfoPainter(TExportCameraInfoPainter Painter);

void DrawExportOverlays(TPlaybackExportingEngine& Engine, TDateTime Timestamp, TFastDIB& Bitmap);
// Whether DrawExportOverlays would change a picture with the engine's settings as they stand: a
// mask or filter that changes pixels, a caption with its painter installed, or a watermark in use.
bool ExportOverlaysDraw(TPlaybackExportingEngine& Engine);

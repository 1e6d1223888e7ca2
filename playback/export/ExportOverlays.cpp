/*
 * One mutex-guarded slot, shared by the whole process, holds the caption painter. Installing swaps
 * it, drawing copies it out, and the query only tests it for being set. The query's conditions
 * mirror the drawing steps, so the two must change together.
 */
#include "playback/export/ExportOverlays.h"

#include "media/watermark/WatermarkTexts.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <array>
#include <mutex>

namespace {

struct TPainter {
    std::mutex Lock;
    TExportCameraInfoPainter Painter;
};

TPainter& CameraInfo() {
    // Built on first use, so installing works even during static initialisation.
    static TPainter painter;
    return painter;
}

} // namespace

TExportCameraInfoPainter SetExportCameraInfoPainter(TExportCameraInfoPainter Painter) {
    std::lock_guard lock(CameraInfo().Lock);
    std::swap(CameraInfo().Painter, Painter);
    return Painter;
}

bool ExportOverlaysDraw(TPlaybackExportingEngine& Engine) {
    const auto settings = Engine.FiltersEngine().Settings();
    // Null settings count as no filter.
    if ((settings && settings->ChangesPicture()) || Engine.UserWatermark.UseWatermark ||
        Engine.ExportWatermark.UseWatermark)
        return true;
    if (!Engine.DrawCaption)
        return false;
    std::lock_guard lock(CameraInfo().Lock);
    return bool(CameraInfo().Painter);
}

void DrawExportOverlays(TPlaybackExportingEngine& Engine, TDateTime Timestamp, TFastDIB& Bitmap) {
    Engine.FiltersEngine().ApplyFilters(&Bitmap);
    if (Engine.DrawCaption) {
        TExportCameraInfoPainter painter;
        {
            // Copying lets the painter run unlocked: a slow one blocks nobody, and one that calls
            // SetExportCameraInfoPainter does not deadlock on this non-recursive mutex.
            std::lock_guard lock(CameraInfo().Lock);
            painter = CameraInfo().Painter;
        }
        if (painter)
            painter(Bitmap, Engine.CaptionText, Timestamp);
    }
    const std::array<TCameraWatermarkData, 2> watermarks = {Engine.UserWatermark, Engine.ExportWatermark};
    DrawWatermarkTexts(Bitmap, watermarks, TRect{0, 24, 0, 0});
}

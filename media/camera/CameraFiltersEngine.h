// TCameraFiltersEngine: draws a camera's privacy mask and applies its image adjustments to a
// decoded frame, in place, before the frame is shown, snapshotted or exported. Each playback
// camera, each snapshot worker and each export engine owns one.
//
// TCameraFilterSettings is what the engine applies: the camera's image record and privacy mask,
// with the mask's areas parsed, the crop area read and the colour tables built when the settings
// are made, so that no frame parses a text or builds a table. Settings are immutable once made
// and are shared by pointer, so a worker thread takes the current ones as they stand.
//
// Order on a frame: the privacy mask first, on the frame as decoded, so it stays on the same part
// of the scene whatever follows; then crop, deinterlace, colour balance, contrast, brightness,
// saturation, greyscale, invert, mirror (Flip), upside down (Flop) and sharpen, each only when
// its setting changes something.
//
// The privacy mask fails closed: a masked area never leaves the player clear.
//  - An opaque area is filled black (palette: the darkest entry; 32 bits: opaque black).
//  - A blurred area is blurred per channel; where the blur cannot take the bitmap (8 bits with a
//    colour palette) the area is drawn opaque.
//  - A mask type that this program does not know is drawn opaque.
//  - A grid of 0 or fewer columns or rows has no pixel scale: each of its areas covers the whole
//    frame. An area whose edges are given in reverse order covers the cells between them.
//
// Contract:
//  1. Owner thread: an engine runs on one thread at a time (its blur filter keeps work buffers).
//     `SetSettings`, `Settings` and `LoadFrom` may be called from any thread: they exchange the
//     settings pointer under a lock, and `ApplyFilters` takes the pointer once per frame.
//  2. The bitmap belongs to the caller for the call; an absent bitmap is left alone.
//  3. Nothing raises but std::bad_alloc from buffers and the bitmap sizes of CropArea.h.
//     The level table of each contrast and brightness value is built once for the process, under
//     a lock, and shared by every settings object that uses the value.
//  4. Camera records come from outside (an export carries them): every filter value is clamped
//     to the range its filter takes when the settings are made, and the filters compute in 64
//     bits, so that no stored value can overflow them.
#pragma once

#include "media/camera/CameraData.h"
#include "media/camera/ImageAreasSelection.h"
#include "media/camera/ImageEffects.h"
#include "media/camera/RealTimeBlurFilter.h"

#include "foundation/graphics/CropArea.h"

#include <memory>
#include <mutex>
#include <vector>

class TFastDIB;

class TCameraFilterSettings {
public:
    // Default image settings and no mask: the frame is left as it is.
    TCameraFilterSettings();
    TCameraFilterSettings(const TCameraDataImage& image, const TCameraDataPrivacyMask& privacyMask);

    // The record's image settings, each filter value clamped to the range its filter takes.
    const TCameraDataImage& Image() const { return image_; }
    const TCameraDataPrivacyMask& PrivacyMask() const { return privacyMask_; }

    // The mask's areas in pixels of a frame of that size, clipped to it; see the fail-closed rules
    // above for grids without a scale and reversed edges.
    std::vector<TRect> MaskAreas(int width, int height) const;
    // True when the areas are to be blurred rather than filled; a damaged mask is filled.
    bool BlursMask() const { return privacyMask_.MaskType == pmBlurred && !maskDamaged_; }
    // True when the mask text is not blank and did not read completely.
    bool MaskDamaged() const { return maskDamaged_; }
    // True when the mask draws anything on a frame: an area, or a damaged text.
    bool MasksPicture() const { return maskDamaged_ || areas_.GetAreaCount() > 0; }

    bool HasCrop() const { return hasCrop_; }
    const TCropAreaData& Crop() const { return crop_; }
    bool HasChannelTables() const { return hasChannelTables_; }
    const TChannelTables& ChannelTables() const { return channelTables_; }
    // False when the engine leaves every frame as it is with these settings: no mask area, and no
    // image filter that changes a pixel.
    bool ChangesPicture() const;

private:
    TCameraDataImage image_;
    TCameraDataPrivacyMask privacyMask_;
    TImageAreasSelection areas_;
    bool maskDamaged_ = false;
    bool hasCrop_ = false;
    TCropAreaData crop_;
    bool hasChannelTables_ = false;
    TChannelTables channelTables_;
};

class TCameraFiltersEngine {
public:
    TCameraFiltersEngine();

    std::shared_ptr<const TCameraFilterSettings> Settings() const;
    void SetSettings(std::shared_ptr<const TCameraFilterSettings> settings);
    // Builds the settings from the camera record's image and privacy mask.
    void SetSettings(const TCameraDataImage& image, const TCameraDataPrivacyMask& privacyMask);
    // Takes the settings of `source` (shared, not copied; the blur filter stays this engine's own).
    void LoadFrom(const TCameraFiltersEngine& source);
    // True while the current mask text is damaged and covers the whole frame (any thread); the
    // owner shows it in its status.
    bool MaskDamaged() const;

    // The privacy mask, then the image filters, with the settings as they stand at the call.
    void ApplyFilters(TFastDIB* bitmap);

    static void ApplyPrivacyMask(TFastDIB& bitmap, const TCameraFilterSettings& settings,
                                 TRealTimeBlurFilter& blurEngine);
    static void ApplyImageFilters(TFastDIB& bitmap, const TCameraFilterSettings& settings,
                                  std::vector<std::uint8_t>& scratch);
    // Fills the area (picture pixels, clipped to the bitmap) with opaque black.
    static void FillOpaque(TFastDIB& bitmap, const TRect& area);

private:
    mutable std::mutex settingsMutex_;
    std::shared_ptr<const TCameraFilterSettings> settings_;
    TRealTimeBlurFilter blurFilter_;
    std::vector<std::uint8_t> scratch_;
};

#include "media/camera/CameraFiltersEngine.h"

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/GraphicsLibrary.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

TRect ClipTo(TRect r, int width, int height) {
    return TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width),
                 std::min(r.Bottom, height)};
}

// No decoded picture has a side this long; a sharpen distance beyond a picture's sides reaches the
// same edge pixels as its larger side.
constexpr std::int64_t kSharpenDistanceLimit = 65535;

// The record's filter values within the ranges the filters take them in, so that no stored value
// (an export's camera records are outside data) overflows the filters' arithmetic. A level or
// offset beyond +-255 and a saturation beyond kSaturationLimit act as those limits; a saturation
// below 0 is grey; a sharpen distance counts by its magnitude (taken in 64 bits, as INT_MIN's
// does not fit 32).
TCameraDataImage FilterValuesInRange(TCameraDataImage image) {
    auto& a = image.Attributes;
    for (int32_t* level : {&a.Red, &a.Green, &a.Blue, &a.Contrast, &a.Brightness})
        *level = std::clamp(*level, -255, 255);
    a.Saturation = std::clamp(a.Saturation, 0, kSaturationLimit);
    image.Filters.SharpenFactor =
        int32_t(std::min(std::abs(std::int64_t(image.Filters.SharpenFactor)), kSharpenDistanceLimit));
    return image;
}

using TLevelTable = std::array<std::uint8_t, 256>;

// The level table of the contrast or the brightness step at one value (within +-255), the same for
// every channel: the step run once over the identity. Built the first time a value is asked for
// and kept, so that settings made again with the same values compose tables rather than rerun the
// steps.
class TStepTables {
public:
    using TCompose = void (*)(TChannelTables&, int);
    explicit TStepTables(TCompose compose) : compose_(compose) {}
    const TLevelTable& Of(int value) {
        const int v = std::clamp(value, -255, 255);
        std::lock_guard lock(mutex_);
        auto& table = tables_[std::size_t(v + 255)];
        if (!table) {
            TChannelTables made = IdentityChannelTables();
            compose_(made, v);
            table = std::make_unique<const TLevelTable>(made[0]);
        }
        return *table;
    }

private:
    const TCompose compose_;
    std::mutex mutex_;
    std::array<std::unique_ptr<const TLevelTable>, 511> tables_;
};

// The levels a channel offset of `offset` (within +-255) leads to through `levels`: each level
// moved by the offset and clamped to 0..255 as the colour balance moves it, then looked up. A move
// by a fixed amount is a copy of the table shifted, its end repeating the edge level.
void ShiftedLevels(const TLevelTable& levels, int offset, TLevelTable& out) {
    const std::size_t shift = std::size_t(std::abs(offset));
    const std::size_t kept = levels.size() - shift;
    if (offset >= 0) {
        std::memcpy(out.data(), levels.data() + shift, kept);
        std::memset(out.data() + kept, levels.back(), shift);
    } else {
        std::memset(out.data(), levels.front(), shift);
        std::memcpy(out.data() + shift, levels.data(), kept);
    }
}

// The colour balance, contrast and brightness steps in that order, one table per channel: each
// level through the channel's offset, then through contrast and brightness composed once.
TChannelTables ComposedChannelTables(const TCameraDataImageAttributes& a) {
    static TStepTables contrastTables(&ComposeContrast);
    static TStepTables brightnessTables(&ComposeBrightness);
    const std::uint8_t* contrast = contrastTables.Of(a.Contrast).data();
    const std::uint8_t* brightness = brightnessTables.Of(a.Brightness).data();
    TLevelTable levels;
    std::uint8_t* level = levels.data();
    for (std::size_t i = 0; i < levels.size(); ++i)
        level[i] = brightness[contrast[i]];
    TChannelTables tables;
    const int offsets[3] = {a.Blue, a.Green, a.Red};
    for (std::size_t c = 0; c < tables.size(); ++c)
        ShiftedLevels(levels, std::clamp(offsets[c], -255, 255), tables[c]);
    return tables;
}

// The index of the darkest colour of an 8-bit bitmap's palette.
std::uint8_t DarkestIndex(const TFastDIB& bitmap) {
    const auto& palette = bitmap.Palette();
    int best = 0;
    std::uint32_t bestSum = ~0u;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = palette[std::size_t(i)];
        const std::uint32_t sum = (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF);
        if (sum < bestSum) {
            bestSum = sum;
            best = i;
        }
    }
    return std::uint8_t(best);
}

} // namespace

TCameraFilterSettings::TCameraFilterSettings()
    : TCameraFilterSettings(TCameraDataImage{}, TCameraDataPrivacyMask{}) {}

TCameraFilterSettings::TCameraFilterSettings(const TCameraDataImage& image,
                                             const TCameraDataPrivacyMask& privacyMask)
    : image_(FilterValuesInRange(image)), privacyMask_(privacyMask) {
    // A text that does not read completely may have lost the very area it was to hide.
    maskDamaged_ =
        !areas_.LoadAreas(privacyMask_.Mask) && !QStringView(privacyMask_.Mask).trimmed().isEmpty();
    const auto& filters = image_.Filters;
    hasCrop_ = filters.Crop.Activate && DeserializeCropArea(crop_, filters.Crop.Data);
    channelTables_ = ComposedChannelTables(image_.Attributes);
    hasChannelTables_ = channelTables_ != IdentityChannelTables();
}

bool TCameraFilterSettings::ChangesPicture() const {
    // The same conditions under which ApplyPrivacyMask and ApplyImageFilters touch a pixel.
    const auto& filters = image_.Filters;
    return MasksPicture() || hasCrop_ || hasChannelTables_ || filters.Deinterlacing ||
           image_.Attributes.Saturation != 255 || filters.Grayscale || filters.Invert || filters.Flip ||
           filters.Flop || filters.Sharpen;
}

std::vector<TRect> TCameraFilterSettings::MaskAreas(int width, int height) const {
    std::vector<TRect> rects;
    const int32_t count = areas_.GetAreaCount();
    if ((count == 0 && !maskDamaged_) || width <= 0 || height <= 0)
        return rects;
    if (maskDamaged_ || areas_.Columns <= 0 || areas_.Rows <= 0) {
        rects.push_back(TRect{0, 0, width, height});
        return rects;
    }
    TImageAreasSelection scaled = areas_;
    scaled.ImageWidth = width;
    scaled.ImageHeight = height;
    rects.reserve(std::size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TRect r = scaled.GetArea(i);
        if (r.Left > r.Right)
            std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom)
            std::swap(r.Top, r.Bottom);
        rects.push_back(r);
    }
    return rects;
}

namespace {

// The settings of an engine that was given none: made once and shared, as settings never change.
const std::shared_ptr<const TCameraFilterSettings>& DefaultSettings() {
    static const auto settings = std::make_shared<const TCameraFilterSettings>();
    return settings;
}

} // namespace

TCameraFiltersEngine::TCameraFiltersEngine() : settings_(DefaultSettings()) {}

std::shared_ptr<const TCameraFilterSettings> TCameraFiltersEngine::Settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void TCameraFiltersEngine::SetSettings(std::shared_ptr<const TCameraFilterSettings> settings) {
    if (!settings)
        settings = DefaultSettings();
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(settings);
}

void TCameraFiltersEngine::SetSettings(const TCameraDataImage& image,
                                       const TCameraDataPrivacyMask& privacyMask) {
    SetSettings(std::make_shared<const TCameraFilterSettings>(image, privacyMask));
}

void TCameraFiltersEngine::LoadFrom(const TCameraFiltersEngine& source) {
    if (&source != this)
        SetSettings(source.Settings());
}

bool TCameraFiltersEngine::MaskDamaged() const {
    return Settings()->MaskDamaged();
}

void TCameraFiltersEngine::ApplyFilters(TFastDIB* bitmap) {
    if (bitmap == nullptr)
        return;
    const auto settings = Settings();
    ApplyPrivacyMask(*bitmap, *settings, blurFilter_);
    ApplyImageFilters(*bitmap, *settings, scratch_);
}

void TCameraFiltersEngine::FillOpaque(TFastDIB& bitmap, const TRect& area) {
    const TRect r = ClipTo(area, bitmap.Width(), bitmap.AbsHeight());
    if (r.IsEmpty())
        return;
    const int bpp = bitmap.BytesPerPixel();
    const std::uint8_t fill = bitmap.Bpp() == 8 ? DarkestIndex(bitmap) : 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        std::uint8_t* p = bitmap.Line(y) + std::ptrdiff_t(r.Left) * bpp;
        std::memset(p, fill, std::size_t(r.Width()) * std::size_t(bpp));
        // Opaque black however a view reads the fourth byte.
        if (bpp == 4)
            for (int x = 0; x < r.Width(); ++x)
                p[x * 4 + 3] = 0xFF;
    }
}

void TCameraFiltersEngine::ApplyPrivacyMask(TFastDIB& bitmap, const TCameraFilterSettings& settings,
                                            TRealTimeBlurFilter& blurEngine) {
    const auto areas = settings.MaskAreas(bitmap.Width(), bitmap.AbsHeight());
    if (areas.empty())
        return;
    const bool blur = settings.BlursMask();
    if (blur)
        blurEngine.SetBlurFactor(settings.PrivacyMask().BlurFactor);
    for (const TRect& area : areas)
        if (!blur || !blurEngine.BlurArea(bitmap, area))
            FillOpaque(bitmap, area);
}

void TCameraFiltersEngine::ApplyImageFilters(TFastDIB& bitmap, const TCameraFilterSettings& settings,
                                             std::vector<std::uint8_t>& scratch) {
    if (bitmap.IsEmpty())
        return;
    const auto& filters = settings.Image().Filters;
    const auto& attributes = settings.Image().Attributes;
    if (settings.HasCrop())
        CropDIB(bitmap, settings.Crop(),
                filters.Crop.BilinearStretch ? TResampleMode::rmSmooth : TResampleMode::rmNearest,
                cmStretchBack);
    if (filters.Deinterlacing)
        DeinterlaceLineBlend(bitmap);
    TPixelSteps steps;
    steps.Tables = settings.HasChannelTables() ? &settings.ChannelTables() : nullptr;
    steps.Saturation = attributes.Saturation;
    steps.Grayscale = filters.Grayscale;
    steps.Invert = filters.Invert;
    steps.Mirror = filters.Flip;
    ApplyPixelSteps(bitmap, steps);
    if (filters.Flop)
        FlipImageVertically(bitmap);
    if (filters.Sharpen)
        SharpenImage(bitmap, filters.SharpenFactor, scratch);
}

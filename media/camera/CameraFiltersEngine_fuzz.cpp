// Fuzz target: a camera's image settings and privacy mask as an export carries them, run through
// the filters engine on a small frame of any depth and either orientation. Every image value, the
// stored crop area and the mask text come from the bytes. The camera record's reader, which takes
// every integer and flag of these records as stored, has a target of its own (CameraData_fuzz):
// here the values go straight to the engine. Filtering must never crash, leak or overflow,
// whatever the values.
#include "media/camera/CameraData.h"
#include "media/camera/CameraFiltersEngine.h"

#include "foundation/graphics/CropArea.h"
#include "foundation/graphics/FastDIB.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct TFilterRecords {
    TCameraDataImage Image;
    TCameraDataPrivacyMask Mask;
};

TFilterRecords MadeRecords(FuzzedDataProvider& input) {
    TFilterRecords made;
    auto& a = made.Image.Attributes;
    for (int32_t* value : {&a.Red, &a.Green, &a.Blue, &a.Contrast, &a.Brightness, &a.Saturation})
        *value = input.ConsumeIntegral<int32_t>();
    auto& f = made.Image.Filters;
    for (bool* flag : {&f.Flip, &f.Flop, &f.Grayscale, &f.Invert, &f.Sharpen, &f.Deinterlacing,
                       &f.Crop.Activate, &f.Crop.BilinearStretch})
        *flag = input.ConsumeBool();
    f.SharpenFactor = input.ConsumeIntegral<int32_t>();
    TCropAreaData crop;
    crop.ReferenceWidth = input.ConsumeIntegral<int32_t>();
    crop.ReferenceHeight = input.ConsumeIntegral<int32_t>();
    crop.Rect = TRect{input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(),
                      input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>()};
    // The engine reads the stored crop area only when the crop is on: its blob is made for those
    // inputs alone, the bytes read the same either way.
    if (f.Crop.Activate)
        f.Crop.Data = SerializeCropArea(crop);
    auto& mask = made.Mask;
    mask.MaskType = input.ConsumeBool() ? pmBlurred : pmOpaque;
    mask.BlurFactor = input.ConsumeIntegral<int32_t>();
    mask.Mask = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // One picture per input, its depth and orientation chosen by the input: the search reaches each
    // depth's code of every filter, and an input runs the filters once rather than six times.
    const std::uint8_t shape = input.ConsumeIntegral<std::uint8_t>();
    const TFilterRecords records = MadeRecords(input);
    TCameraFiltersEngine engine;
    engine.SetSettings(records.Image, records.Mask);
    // A picture just large enough for every filter to have inner and edge pixels; an odd width, so
    // that rows of 8 and 24 bits end in padding.
    constexpr int kDepths[] = {8, 24, 32};
    TFastDIB frame(13, shape & 0x80 ? -7 : 7, kDepths[(shape & 0x7F) % 3]);
    std::uint8_t* bits = frame.Bits();
    const std::size_t length = frame.SizeImage();
    for (std::size_t i = 0; i < length; ++i)
        bits[i] = std::uint8_t(i * 7);
    engine.ApplyFilters(&frame);
    return 0;
}

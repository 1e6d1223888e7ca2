// Fuzz target: a camera's image settings and privacy mask as an export carries them, run through
// the filters engine on small frames of every depth and both orientations. Every image value, the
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
    const TFilterRecords records = MadeRecords(input);
    TCameraFiltersEngine engine;
    engine.SetSettings(records.Image, records.Mask);
    // Pictures just large enough for every filter to have inner and edge pixels; an odd width, so
    // that rows of 8 and 24 bits end in padding.
    for (const int bpp : {8, 24, 32})
        for (const int height : {7, -7}) {
            TFastDIB frame(13, height, bpp);
            std::uint8_t* bits = frame.Bits();
            const std::size_t length = frame.SizeImage();
            for (std::size_t i = 0; i < length; ++i)
                bits[i] = std::uint8_t(i * 7);
            engine.ApplyFilters(&frame);
        }
    return 0;
}

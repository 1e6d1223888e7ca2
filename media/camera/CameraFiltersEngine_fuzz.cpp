// Fuzz target: a camera record as an export carries it, run through the filters engine on small
// frames of every depth and both orientations. Bytes that read as a stored record are taken as it
// is; any other input makes one (every image value, the crop area and the privacy mask taken from
// the bytes), which is stored and read back first, so that the values reach the engine the way an
// export's do. Filtering must never crash, leak or overflow, whatever the values.
#include "media/camera/CameraData.h"
#include "media/camera/CameraFiltersEngine.h"

#include "foundation/graphics/CropArea.h"
#include "foundation/graphics/FastDIB.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

TCameraData MadeRecord(FuzzedDataProvider& input) {
    TCameraData camera;
    auto& a = camera.Image.Attributes;
    for (int32_t* value : {&a.Red, &a.Green, &a.Blue, &a.Contrast, &a.Brightness, &a.Saturation})
        *value = input.ConsumeIntegral<int32_t>();
    auto& f = camera.Image.Filters;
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
    auto& mask = camera.Privacy.PrivacyMask;
    mask.MaskType = input.ConsumeBool() ? pmBlurred : pmOpaque;
    mask.BlurFactor = input.ConsumeIntegral<int32_t>();
    mask.Mask = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    return camera;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TCameraData camera;
    if (!camera.Deserialize(bytes)) {
        FuzzedDataProvider input(data, size);
        const TCameraData made = MadeRecord(input);
        if (!camera.Deserialize(made.Serialize(cdsFull)))
            std::abort();
    }
    TCameraFiltersEngine engine;
    engine.SetSettings(camera.Image, camera.Privacy.PrivacyMask);
    for (const int bpp : {8, 24, 32})
        for (const int height : {21, -21}) {
            TFastDIB frame(37, height, bpp);
            for (std::size_t i = 0; i < frame.SizeImage(); ++i)
                frame.Bits()[i] = std::uint8_t(i * 7);
            engine.ApplyFilters(&frame);
        }
    return 0;
}

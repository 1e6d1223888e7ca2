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

#include <QtEndian>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <utility>
#include <vector>

namespace {

struct TFilterRecords {
    TCameraDataImage Image;
    TCameraDataPrivacyMask Mask;
};

// The stored form of a crop area, made once: its numbers are fixed-width fields, so an input's blob
// is this one with the input's numbers written where the marks stand. Writing the blob anew per
// input cost a twentieth of the input; the bytes are the same (checked once, against the writer).
class TCropBlobs {
public:
    TCropBlobs() {
        TCropAreaData marked;
        Fill(marked, kMarks);
        blob_ = SerializeCropArea(marked);
        for (qsizetype at = 0; at + 4 <= blob_.size(); ++at)
            for (std::size_t field = 0; field < kMarks.size(); ++field)
                if (qFromLittleEndian<std::int32_t>(blob_.constData() + at) == kMarks[field])
                    places_.push_back({at, field});
        const TFields check = {7, -3, 1 << 30, -(1 << 30), 0, 12345};
        TCropAreaData area;
        Fill(area, check);
        if (Of(check) != SerializeCropArea(area))
            std::abort();
    }
    using TFields = std::array<std::int32_t, 6>;
    // Reference width and height, then left, top, right and bottom.
    QByteArray Of(const TFields& fields) const {
        QByteArray made = blob_;
        char* bytes = made.data();
        for (const auto& [at, field] : places_)
            qToLittleEndian(fields[field], bytes + at);
        return made;
    }

private:
    static constexpr TFields kMarks = {0x5A5A0001, 0x5A5A0002, 0x5A5A0003,
                                       0x5A5A0004, 0x5A5A0005, 0x5A5A0006};
    static void Fill(TCropAreaData& area, const TFields& fields) {
        area.ReferenceWidth = fields[0];
        area.ReferenceHeight = fields[1];
        area.Rect = TRect{fields[2], fields[3], fields[4], fields[5]};
    }
    QByteArray blob_;
    std::vector<std::pair<qsizetype, std::size_t>> places_;
};

// Every value is taken from the end of the bytes; the mask text is what the values leave at the
// start, read in place rather than copied out first.
TFilterRecords MadeRecords(const uint8_t* data, FuzzedDataProvider& input) {
    TFilterRecords made;
    auto& a = made.Image.Attributes;
    for (int32_t* value : {&a.Red, &a.Green, &a.Blue, &a.Contrast, &a.Brightness, &a.Saturation})
        *value = input.ConsumeIntegral<int32_t>();
    auto& f = made.Image.Filters;
    for (bool* flag : {&f.Flip, &f.Flop, &f.Grayscale, &f.Invert, &f.Sharpen, &f.Deinterlacing,
                       &f.Crop.Activate, &f.Crop.BilinearStretch})
        *flag = input.ConsumeBool();
    f.SharpenFactor = input.ConsumeIntegral<int32_t>();
    TCropBlobs::TFields crop;
    for (std::int32_t& field : crop)
        field = input.ConsumeIntegral<int32_t>();
    // The engine reads the stored crop area only when the crop is on: its blob is made for those
    // inputs alone, the bytes read the same either way.
    static const TCropBlobs cropBlobs;
    if (f.Crop.Activate)
        f.Crop.Data = cropBlobs.Of(crop);
    auto& mask = made.Mask;
    mask.MaskType = input.ConsumeBool() ? pmBlurred : pmOpaque;
    mask.BlurFactor = input.ConsumeIntegral<int32_t>();
    mask.Mask = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(input.remaining_bytes()));
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // One picture per input, its depth and orientation chosen by the input: the search reaches each
    // depth's code of every filter, and an input runs the filters once rather than six times.
    const std::uint8_t shape = input.ConsumeIntegral<std::uint8_t>();
    const TFilterRecords records = MadeRecords(data, input);
    TCameraFiltersEngine engine;
    engine.SetSettings(records.Image, records.Mask);
    // A picture just large enough for every filter to have inner and edge pixels; an odd width, so
    // that rows of 8 and 24 bits end in padding.
    constexpr int kDepths[] = {8, 24, 32};
    TFastDIB frame(13, shape & 0x80 ? -7 : 7, kDepths[(shape & 0x7F) % 3]);
    // The same levels in every picture, made once.
    static const auto levels = [] {
        std::array<std::uint8_t, 13 * 7 * 4> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = std::uint8_t(i * 7);
        return made;
    }();
    std::memcpy(frame.Bits(), levels.data(), frame.SizeImage());
    engine.ApplyFilters(&frame);
    return 0;
}

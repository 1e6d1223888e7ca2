/*
 * Finds the picture and audio inside an MxPEG frame by walking its JPEG segments, and decodes such
 * frames through entry points looked up in the codec library. DecodeData lets ParseFrame reject a
 * malformed frame before the library sees it, then asks the library for the picture's size and
 * copies the pixels into the caller's bitmap. The decoder handle lives as long as the object,
 * because partial pictures build on the one before.
 */
#include "media/codecs/MxPEGVideoDecoder.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/CodecLibraries.h"

#include <algorithm>
#include <cstring>

namespace {

// Big-endian, and counting its own two bytes but not the marker: 00 10 gives 16, so the segment
// ends 18 bytes after its marker. The caller makes sure that marker + 4 lies within the data.
int32_t SegmentLength(const uint8_t* data, int32_t marker) {
    return (int32_t(data[marker + 2]) << 8) | data[marker + 3];
}

// The first 0xFF at or after `from` with a byte after it, or -1. The bytes are searched a block at
// a time: between markers lie a picture's coded blocks, most of a frame.
int32_t NextMarkerByte(const uint8_t* data, int32_t from, int32_t len) {
    if (from >= len - 1)
        return -1;
    // The last byte is left out of the search, so callers can read the code at marker + 1. The
    // check above also keeps the size from going negative and wrapping.
    const auto* found = static_cast<const uint8_t*>(std::memchr(data + from, 0xFF, size_t(len - 1 - from)));
    return found ? int32_t(found - data) : -1;
}

} // namespace

// The search resumes one byte after a mismatch, not two, so in FF FF D8 the marker at the second
// FF is still found.
int32_t TMxPEGSimpleFrameParser::FindMarker(const uint8_t* data, int32_t from, int32_t len, uint8_t code) {
    for (int32_t marker = NextMarkerByte(data, std::max(from, 0), len); marker >= 0;
         marker = NextMarkerByte(data, marker + 1, len))
        if (data[marker + 1] == code)
            return marker;
    return -1;
}

// Returns true once a complete picture was found, even if the data breaks off later; a marker
// outside the accepted set still fails the whole frame. With several pictures the last one is
// reported. The pointers in parsed refer into data, which must outlive them.
bool TMxPEGSimpleFrameParser::ParseFrame(const uint8_t* data, int32_t len, TMxPEGSimpleFrameData& parsed) {
    if (!data || len < 2)
        return false;
    parsed.Clear();
    bool result = false;
    int32_t imageStart = -1;
    int32_t pos = 0;
    while (pos < len - 1) {
        const int32_t marker = NextMarkerByte(data, pos, len);
        if (marker < 0)
            return result;
        const uint8_t code = data[marker + 1];
        if (code == 0xD8) {
            imageStart = marker;
            pos = marker + 2;
            continue;
        }
        const bool segment = code == 0xC0 || code == 0xC4 || code == 0xDB || code == 0xDD || code == 0xE0 ||
                             code == 0xFE || code == 0xED || code == 0xDA;
        if (!segment)
            return false;
        // A segment whose length runs past the data ends the walk.
        if (marker + 4 > len)
            return result;
        const int32_t length = SegmentLength(data, marker);
        const int32_t end = marker + 2 + length;
        if (length < 2 || end > len)
            return result;
        // 11 is the 4 bytes of marker and length plus the 7 of the longer tag, which keeps both
        // comparisons inside the data.
        if (code == 0xFE && len - marker >= 11) {
            if (std::memcmp(data + marker + 4, "#:M1IMG", 7) == 0)
                parsed.FrameType = 500;
            else if (std::memcmp(data + marker + 4, "MXM", 3) == 0)
                parsed.FrameType = 501;
        } else if (code == 0xED && length >= 4) {
            parsed.AudioData = data + marker + 4;
            parsed.AudioLen = length - 4;
        }
        pos = end;
        if (code != 0xDA)
            continue;
        // The scan's coded data follows its header and has no length, so its end is searched for.
        // JPEG puts a 00 after each FF in coded data, so FF D9 cannot occur there by chance.
        const int32_t endMarker = FindMarker(data, end, len, 0xD9);
        if (endMarker < 0)
            return result;
        const int32_t imageEnd = endMarker + 2;
        if (imageStart >= 0 && imageEnd > imageStart && parsed.FrameType != 0) {
            parsed.FrameData = data + imageStart;
            parsed.FrameLen = imageEnd - imageStart;
            result = true;
        }
        pos = imageEnd;
    }
    return result;
}

namespace {

const TCodecLibraryBinding& MxPEGLibrary() {
    return CodecLibraries().Library(clCodecMxPEG);
}

} // namespace

TVideoDecoderMxPEG::TVideoDecoderMxPEG() {
    // A decoder is created only if the library can also free it, which is why the destructor calls
    // that entry without checking it.
    const auto create = MxPEGLibrary().Proc<TMxPEGCreateDecoderProc>("MxPEGCreateDecoder");
    if (IsCodecMxPEGLibraryLoaded() && create && MxPEGLibrary().Entry("MxPEGFreeDecoder") &&
        GetClass().GetDecoderActivated())
        handle_ = create();
}

TVideoDecoderMxPEG::~TVideoDecoderMxPEG() {
    if (handle_)
        MxPEGLibrary().Proc<TMxPEGFreeDecoderProc>("MxPEGFreeDecoder")(handle_);
}

TDecodeResult TVideoDecoderMxPEG::DecodeData(uint16_t, const uint8_t* data, int32_t len, TFastDIB& output) {
    TMxPEGSimpleFrameData parsed;
    if (!TMxPEGSimpleFrameParser::ParseFrame(data, len, parsed))
        return drFailed;
    const auto decode = MxPEGLibrary().Proc<TMxPEGDecodeDataProc>("MxPEGDecodeData");
    const auto parameters = MxPEGLibrary().Proc<TMxPEGGetVideoParametersProc>("MxPEGGetVideoParameters");
    uint8_t* picture = nullptr;
    int32_t pictureLen = 0;
    if (!decode || !parameters || decode(handle_, data, len, &picture, &pictureLen) != 0 || !picture)
        return drFailed;
    TMxPEGVideoParameters size{0, 0, {0, 0}};
    if (!parameters(handle_, &size) || size.Width <= 0 || size.Height <= 0)
        return drFailed;
    output.SetSize(size.Width, size.Height, 24);
    // The copy is bounded by both buffers, and a negative length counts as 0 instead of becoming a
    // huge unsigned size.
    std::memcpy(output.Bits(), picture, std::min(size_t(std::max(pictureLen, 0)), output.SizeImage()));
    return drOK;
}

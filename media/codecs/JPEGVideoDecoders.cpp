/*
 * Decodes a JPEG frame into the caller's bitmap through one of three back ends. Each DecodeData
 * reads the header first, sizes the bitmap from it and then decodes into the bitmap's own memory,
 * so a refused header fails before the bitmap is touched. A failure after that leaves a resized
 * bitmap that does not hold the picture. The two library-based decoders look up their entries by
 * name on each call, while the third calls libjpeg-turbo directly.
 */
#include "media/codecs/JPEGVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/IJLLibrary.h"
#include "media/codecs/TurboJpegLibrary.h"

#include <turbojpeg.h>

namespace {

const TCodecLibraryBinding& JPEGLibrary() {
    return CodecLibraries().Library(clCodecJPEG);
}

const TCodecLibraryBinding& JPEGLibrary15() {
    return CodecLibraries().Library(clIJL);
}

// Sizes the output for a bottom-up picture; an 8-bit one gets the grey palette, since the bitmap
// keeps the palette it had when it was 8-bit before (a filter may have changed it).
void SizeBottomUpPicture(TFastDIB& output, int width, int height, bool grey) {
    // A positive height gives bottom-up rows in TFastDIB; a negative one gives top-down rows.
    output.SetSize(width, height, grey ? 8 : 24);
    if (grey)
        output.SetGreyPalette();
}

// Gives the record back to the library whichever way the decode ends.
class TJPEGCorePropertiesGuard {
public:
    // The destructor calls `release` without a check, so it must not be null.
    TJPEGCorePropertiesGuard(TJPEGCoreProperties& properties, TIJLFreeProc release)
        : properties_(properties), release_(release) {}
    ~TJPEGCorePropertiesGuard() { release_(&properties_); }
    TJPEGCorePropertiesGuard(const TJPEGCorePropertiesGuard&) = delete;
    TJPEGCorePropertiesGuard& operator=(const TJPEGCorePropertiesGuard&) = delete;

private:
    TJPEGCoreProperties& properties_;
    TIJLFreeProc release_;
};

} // namespace

TVideoDecoderJPEGIJL15::TVideoDecoderJPEGIJL15() {
    // The entries are only tested here, not kept; DecodeData fetches them again for each frame.
    initialized_ = IsIJLLibraryLoaded() && JPEGLibrary15().Entry("ijlInit") &&
                   JPEGLibrary15().Entry("ijlFree") && JPEGLibrary15().Entry("ijlRead") &&
                   GetClass().GetDecoderActivated();
}

TDecodeResult TVideoDecoderJPEGIJL15::DecodeData(uint16_t, const uint8_t* data, int32_t len,
                                                 TFastDIB& output) {
    const auto init = JPEGLibrary15().Proc<TIJLInitProc>("ijlInit");
    const auto release = JPEGLibrary15().Proc<TIJLFreeProc>("ijlFree");
    const auto read = JPEGLibrary15().Proc<TIJLReadProc>("ijlRead");
    if (!init || !release || !read)
        return drFailed;
    TJPEGCoreProperties properties{};
    if (init(&properties) != IJLSuccess)
        return drFailed;
    // Created only once ijlInit has succeeded, and declared after the record so that it is
    // destroyed first: each return below frees a record that still exists.
    const TJPEGCorePropertiesGuard guard(properties, release);
    properties.JPGBytes = data;
    properties.JPGSizeBytes = len;
    if (read(&properties, IJLReadParameters) != IJLSuccess || properties.JPGWidth <= 0 ||
        properties.JPGHeight <= 0)
        return drFailed;
    const bool grey = properties.JPGChannels == 1;
    // Only a single-channel picture stays grey; a CMYK one, reported as 4 channels, is still
    // requested as 3 bytes per pixel.
    const int32_t channels = grey ? 1 : 3;
    SizeBottomUpPicture(output, properties.JPGWidth, properties.JPGHeight, grey);
    properties.DIBChannels = channels;
    properties.DIBColor = grey ? IJLColourGrey : IJLColourBGR;
    properties.DIBWidth = properties.JPGWidth;
    // The sign is the reverse of TFastDIB's: negative means bottom-up here, matching the positive
    // height the bitmap was sized with.
    properties.DIBHeight = -properties.JPGHeight;
    properties.DIBBytes = output.Bits();
    // The padding is what a bitmap row holds beyond its pixels, so it needs the bitmap sized
    // first. For 30 colour pixels in a 92-byte row it is 92 - 30 * 3 = 2.
    properties.DIBPadBytes = output.BytesPerLine() - properties.JPGWidth * channels;
    return read(&properties, IJLReadWholeImage) == IJLSuccess ? drOK : drFailed;
}

TVideoDecoderJPEGIPP::TVideoDecoderJPEGIPP() {
    const auto create = JPEGLibrary().Proc<TJPEGCreateDecoderProc>("JPEGCreateDecoder");
    // Requiring JPEGFreeDecoder before creating a handle lets the destructor call that entry
    // unchecked.
    if (IsCodecJPEGLibraryLoaded() && create && JPEGLibrary().Entry("JPEGFreeDecoder") &&
        GetClass().GetDecoderActivated())
        handle_ = create();
}

TVideoDecoderJPEGIPP::~TVideoDecoderJPEGIPP() {
    if (handle_)
        JPEGLibrary().Proc<TJPEGFreeDecoderProc>("JPEGFreeDecoder")(handle_);
}

TDecodeResult TVideoDecoderJPEGIPP::DecodeData(uint16_t, const uint8_t* data, int32_t len, TFastDIB& output) {
    const auto read = JPEGLibrary().Proc<TJPEGReadProc>("JPEGRead");
    const auto decode = JPEGLibrary().Proc<TJPEGDecodeProc>("JPEGDecode");
    int32_t width = 0;
    int32_t height = 0;
    if (!read || !decode || !read(handle_, data, len, &width, &height) || width <= 0 || height <= 0)
        return drFailed;
    // JPEGDecode is given neither a stride nor a row order, so the bitmap must already have the
    // top-down 24-bit layout it writes.
    output.SetSize(width, -height, 24);
    return decode(handle_, data, len, output.Bits()) ? drOK : drFailed;
}

TVideoDecoderJPEGNative::TVideoDecoderJPEGNative() : TVideoDecoderWithHandle(tjInitDecompress()) {}

TVideoDecoderJPEGNative::~TVideoDecoderJPEGNative() {
    if (handle_)
        tjDestroy(handle_);
}

TDecodeResult TVideoDecoderJPEGNative::DecodeData(uint16_t, const uint8_t* data, int32_t len,
                                                  TFastDIB& output) {
    TJpegHeader header;
    if (!ReadJpegHeader(handle_, data, len, header))
        return drFailed;
    const bool grey = header.Colourspace == TJCS_GRAY;
    // Sized bottom-up to agree with TJFLAG_BOTTOMUP below; passing BytesPerLine as the pitch makes
    // the codec step over row padding.
    SizeBottomUpPicture(output, header.Width, header.Height, grey);
    // Warnings (a scan cut short, a damaged entropy segment) fail the picture too.
    return tjDecompress2(handle_, data, static_cast<unsigned long>(len), output.Bits(), header.Width,
                         output.BytesPerLine(), header.Height, grey ? TJPF_GRAY : TJPF_BGR,
                         TJFLAG_BOTTOMUP) == 0
               ? drOK
               : drFailed;
}

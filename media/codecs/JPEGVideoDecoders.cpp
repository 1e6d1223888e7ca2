#include "media/codecs/JPEGVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/TurboJpegLibrary.h"

#include <turbojpeg.h>

namespace {

const TCodecLibraryBinding& JPEGLibrary() {
    return CodecLibraries().Library(clCodecJPEG);
}

} // namespace

TVideoDecoderJPEGIPP::TVideoDecoderJPEGIPP() {
    const auto create = JPEGLibrary().Proc<TJPEGCreateDecoderProc>("JPEGCreateDecoder");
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
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    const auto size = static_cast<unsigned long>(len);
    if (tjDecompressHeader3(handle_, data, size, &width, &height, &subsampling, &colourspace) != 0 ||
        !JpegDataCanHoldPicture(width, height, len))
        return drFailed;
    const bool grey = colourspace == TJCS_GRAY;
    output.SetSize(width, height, grey ? 8 : 24);
    // Warnings (a scan cut short, a damaged entropy segment) fail the picture too.
    return tjDecompress2(handle_, data, size, output.Bits(), width, output.BytesPerLine(), height,
                         grey ? TJPF_GRAY : TJPF_BGR, TJFLAG_BOTTOMUP) == 0
               ? drOK
               : drFailed;
}

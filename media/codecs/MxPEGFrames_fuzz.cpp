// Fuzz target: MxPEG frames from recordings. The frame check, the block-mask fit and the codec
// library's decoding must never crash, read outside a frame or leak, whatever the bytes. The input
// is cut into frames at each start-of-picture marker, so one input is a short stream in which
// partial pictures build on the picture before them.
//
// The seeds are the MxPEG recordings alone: the fuzzer lets its inputs grow as long as the longest
// seed (4 KB at least), and the other media fixtures (streams of other codecs, decoded pictures)
// are up to ten times longer than a recording of a few pictures while they hold no MxPEG frame,
// so that each input would be a long run of pictures, each decoded in full, for no further code.
//
// The codec library's decoder is a stand-in on most inputs: the real one opens a codec for each
// input, and it and its pictures cost more than everything else an input does. The stand-in runs
// the library's own mask check on every frame and answers the rest from the bytes: a frame fails
// (damaged data) when the byte in front of its end-of-image marker is a multiple of 8, else it
// gives a picture of the size of its frame header, or of the picture kept when it has none, which
// it then keeps, as the codec does (a size above the largest decoded fails). One input in 32,
// chosen by a hash of all its bytes (which any change of an input draws again), runs on the real
// library.
// Seeds: tests/fixtures/media/mxpeg
#include "media/codecs/FuzzedCodecLibraries.h"
#include "media/codecs/MxPEGCodecLibrary.h"
#include "media/codecs/MxPEGVideoDecoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Pictures larger than this are not decoded: the codec's work and memory grow with the picture and
// the checks' do not, so that a few inputs declaring pictures of millions of pixels would take
// most of the time. Every start-of-frame marker in the frame counts, also one in its coded data,
// where the codec may find it.
constexpr int64_t MaxDecodedPixels = 256 * 256;

bool DeclaresLargePicture(const uint8_t* frame, int32_t len) {
    for (int32_t marker = TMxPEGSimpleFrameParser::FindMarker(frame, 0, len, 0xC0); marker >= 0;
         marker = TMxPEGSimpleFrameParser::FindMarker(frame, marker + 2, len, 0xC0)) {
        if (marker + 9 > len)
            return false;
        const int64_t height = (int64_t(frame[marker + 5]) << 8) | frame[marker + 6];
        const int64_t width = (int64_t(frame[marker + 7]) << 8) | frame[marker + 8];
        if (width * height > MaxDecodedPixels)
            return true;
    }
    return false;
}

struct TStandIn {
    int32_t Width = 0;
    int32_t Height = 0;
    std::unique_ptr<uint8_t[]> Picture;
    size_t Room = 0;
};

void* CreateStandIn() {
    return new TStandIn();
}

void FreeStandIn(void* handle) {
    delete static_cast<TStandIn*>(handle);
}

int32_t DecodeStandIn(void* handle, const uint8_t* data, int32_t len, uint8_t** picture,
                      int32_t* pictureLen) {
    *picture = nullptr;
    *pictureLen = 0;
    auto* decoder = static_cast<TStandIn*>(handle);
    const TMxPEGPictureHeader header = ReadMxPEGPictureHeader(data, len);
    if (!MxPEGMaskFitsPicture(header, decoder->Width, decoder->Height) || len < 3 || data[len - 3] % 8 == 0)
        return -1;
    const int32_t width = header.Width > 0 ? header.Width : decoder->Width;
    const int32_t height = header.Width > 0 ? header.Height : decoder->Height;
    // A frame header other than the one the target looks for may declare any size.
    if (width <= 0 || height <= 0 || int64_t(width) * height > MaxDecodedPixels)
        return -1;
    // Bottom-up 24-bit rows padded to 4 bytes, as the library gives them; the bytes are left as
    // they are, since nothing here reads them.
    const size_t bytes = size_t((int64_t(width) * 3 + 3) & ~int64_t(3)) * size_t(height);
    if (bytes > decoder->Room) {
        decoder->Picture.reset(new uint8_t[bytes]);
        decoder->Room = bytes;
    }
    decoder->Width = width;
    decoder->Height = height;
    *picture = decoder->Picture.get();
    *pictureLen = int32_t(bytes);
    return 0;
}

bool StandInParameters(void* handle, TMxPEGVideoParameters* parameters) {
    const auto* decoder = static_cast<const TStandIn*>(handle);
    if (decoder->Width <= 0)
        return false;
    *parameters = {decoder->Width, decoder->Height, {0, 0}};
    return true;
}

struct TDecoderEntries {
    TMxPEGCreateDecoderProc Create;
    TMxPEGFreeDecoderProc Free;
    TMxPEGDecodeDataProc Decode;
    TMxPEGGetVideoParametersProc Parameters;
};

TDecoderEntries LibraryEntries() {
    const TLibraryBinding binding = MxPEGCodecLibraryBinding();
    return {
        reinterpret_cast<TMxPEGCreateDecoderProc>(binding.EntryPoints.value("MxPEGCreateDecoder")),
        reinterpret_cast<TMxPEGFreeDecoderProc>(binding.EntryPoints.value("MxPEGFreeDecoder")),
        reinterpret_cast<TMxPEGDecodeDataProc>(binding.EntryPoints.value("MxPEGDecodeData")),
        reinterpret_cast<TMxPEGGetVideoParametersProc>(binding.EntryPoints.value("MxPEGGetVideoParameters"))};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The codec library reports every damaged picture on the error output: a write per report.
    static const bool Quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)Quiet;
    static const TDecoderEntries Library = LibraryEntries();
    static constexpr TDecoderEntries StandIn{&CreateStandIn, &FreeStandIn, &DecodeStandIn,
                                             &StandInParameters};
    const TDecoderEntries& codec = FuzzedRealCodecs(FuzzedInputHash(data, size)) ? Library : StandIn;

    // Made for the first frame to decode: an input without one needs no codec set-up.
    void* decoder = nullptr;
    size_t start = 0;
    while (start < size) {
        const int32_t next =
            TMxPEGSimpleFrameParser::FindMarker(data, int32_t(start + 2), int32_t(size), 0xD8);
        const size_t end = next < 0 ? size : size_t(next);
        TMxPEGSimpleFrameData parsed;
        if (TMxPEGSimpleFrameParser::ParseFrame(data + start, int32_t(end - start), parsed)) {
            if (parsed.FrameData < data + start || parsed.FrameData + parsed.FrameLen > data + end)
                std::abort();
            if (!DeclaresLargePicture(parsed.FrameData, parsed.FrameLen)) {
                if (!decoder)
                    decoder = codec.Create();
                if (!decoder)
                    std::abort();
                uint8_t* picture = nullptr;
                int32_t pictureLen = 0;
                TMxPEGVideoParameters video{};
                if (codec.Decode(decoder, parsed.FrameData, parsed.FrameLen, &picture, &pictureLen) == 0 &&
                    (!codec.Parameters(decoder, &video) ||
                     int64_t(video.Width) * 3 * video.Height > pictureLen))
                    std::abort();
            }
        }
        start = end;
    }
    if (decoder)
        codec.Free(decoder);
    return 0;
}

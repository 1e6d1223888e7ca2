// Fuzz target: MxPEG frames from recordings. The frame check, the block-mask fit and the codec
// library's decoding must never crash, read outside a frame or leak, whatever the bytes. The input
// is cut into frames at each start-of-picture marker, so one input is a short stream in which
// partial pictures build on the picture before them.
//
// The seeds are the MxPEG recordings alone: the fuzzer lets its inputs grow as long as the longest
// seed (4 KB at least), and the other media fixtures (streams of other codecs, decoded pictures)
// are up to ten times longer than a recording of a few pictures while they hold no MxPEG frame,
// so that each input would be a long run of pictures, each decoded in full, for no further code.
// Seeds: tests/fixtures/media/mxpeg
#include "media/codecs/MxPEGCodecLibrary.h"
#include "media/codecs/MxPEGVideoDecoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The codec library reports every damaged picture on the error output: a write per report.
    static const bool Quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)Quiet;
    static const TLibraryBinding Binding = MxPEGCodecLibraryBinding();
    static const auto Create =
        reinterpret_cast<TMxPEGCreateDecoderProc>(Binding.EntryPoints.value("MxPEGCreateDecoder"));
    static const auto Free =
        reinterpret_cast<TMxPEGFreeDecoderProc>(Binding.EntryPoints.value("MxPEGFreeDecoder"));
    static const auto Decode =
        reinterpret_cast<TMxPEGDecodeDataProc>(Binding.EntryPoints.value("MxPEGDecodeData"));
    static const auto Parameters =
        reinterpret_cast<TMxPEGGetVideoParametersProc>(Binding.EntryPoints.value("MxPEGGetVideoParameters"));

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
                    decoder = Create();
                if (!decoder)
                    std::abort();
                uint8_t* picture = nullptr;
                int32_t pictureLen = 0;
                TMxPEGVideoParameters video{};
                if (Decode(decoder, parsed.FrameData, parsed.FrameLen, &picture, &pictureLen) == 0 &&
                    (!Parameters(decoder, &video) || int64_t(video.Width) * 3 * video.Height > pictureLen))
                    std::abort();
            }
        }
        start = end;
    }
    if (decoder)
        Free(decoder);
    return 0;
}

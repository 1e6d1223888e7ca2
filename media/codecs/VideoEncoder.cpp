/*
 * Holds what the encoder kinds share: the output size, the conversion of pictures to that size,
 * the delivery of encoded bytes, and the table from which encoders are made. The stream and frame
 * forms of encoding both run the kind's virtual buffer form on the one member `output_`, so each
 * call overwrites the bytes of the call before. `ResolveSize` has to come before `PrepareBitmap`,
 * which reads the resolved size from `parameters_`. The factory functions at the end pick a row of
 * `EncoderClasses` by kind or by compression.
 */
#include "media/codecs/VideoEncoder.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/VideoEncoders.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <array>
#include <limits>

TVideoEncoder::TVideoEncoder(const TVideoEncodingParameters& parameters) : parameters_(parameters) {}

TVideoEncoder::~TVideoEncoder() = default;

TEncodeResult TVideoEncoder::Encode(const TFastDIB& bitmap, QByteArray& stream, uint16_t& frameType) {
    const TEncodeResult result = Encode(bitmap, output_, frameType);
    if (result != erOK) {
        stream.clear();
        return result;
    }
    // Copies the bytes, so the stream stays valid when the next call reuses `output_`.
    stream = QByteArray(reinterpret_cast<const char*>(output_.Data()), output_.GetSize());
    return erOK;
}

namespace {

// Clears the frame, encodes into the encoder's own buffer and, on erOK, hands the frame its bytes.
template <typename TEncodeInto>
TEncodeResult EncodeIntoFrame(TBuffer& output, TVideoFrame& frame, TEncodeInto encode) {
    frame.Clear();
    uint16_t frameType = 0;
    const TEncodeResult result = encode(output, frameType);
    if (result != erOK)
        return result;
    // Only the pointer is handed over: the memory remains the encoder's, and the frame must not
    // outlive it.
    frame.Data = output.Data();
    frame.Len = output.GetSize();
    frame.Timestamp = Now();
    frame.FrameType = frameType;
    return erOK;
}

} // namespace

TEncodeResult TVideoEncoder::Encode(const TFastDIB& bitmap, TVideoFrame& frame) {
    return EncodeIntoFrame(output_, frame, [&](TBuffer& output, uint16_t& frameType) {
        return Encode(bitmap, output, frameType);
    });
}

// The defaults for BGR-only kinds. A kind that reads planes has to override this together with the
// buffer form of `EncodeYUV420`, which otherwise answers `erError`.
bool TVideoEncoder::TakesYUV420(int32_t, int32_t) {
    return false;
}

TEncodeResult TVideoEncoder::EncodeYUV420(const TYUV420Picture&, TBuffer&, uint16_t&) {
    return erError;
}

TEncodeResult TVideoEncoder::EncodeYUV420(const TYUV420Picture& picture, TVideoFrame& frame) {
    return EncodeIntoFrame(output_, frame, [&](TBuffer& output, uint16_t& frameType) {
        return EncodeYUV420(picture, output, frameType);
    });
}

void TVideoEncoder::ResolveSize(const TFastDIB& bitmap) {
    ResolveSize(bitmap.Width(), bitmap.AbsHeight());
}

void TVideoEncoder::ResolveSize(int32_t width, int32_t height) {
    if (sizeResolved_)
        return;
    // Set before the branches so that each way out counts as resolved and later pictures leave the
    // size alone.
    sizeResolved_ = true;
    // One side below 1 is enough to replace both: 0 x 240 with a 640 x 480 picture gives 640 x
    // 480.
    if (parameters_.Width < 1 || parameters_.Height < 1) {
        parameters_.Width = width;
        parameters_.Height = height;
        return;
    }
    // Fitting a 640 x 480 picture into 320 x 320 gives 320 x 240.
    if (parameters_.KeepAspectRatio) {
        const TRect fitted = FitRectProportional(TRect{0, 0, width, height},
                                                 TRect{0, 0, parameters_.Width, parameters_.Height},
                                                 TEnlargeMode::emAllowEnlarge);
        parameters_.Width = fitted.Width();
        parameters_.Height = fitted.Height();
        return;
    }
    // Each side is cut on its own, so the shape may change: 320 x 1000 with a 1280 x 720 picture
    // gives 320 x 720.
    parameters_.Width = std::min(parameters_.Width, width);
    parameters_.Height = std::min(parameters_.Height, height);
}

// The result refers either to the caller's bitmap or to `resized_`, which the next conversion
// overwrites.
const TFastDIB& TVideoEncoder::PrepareBitmap(const TFastDIB& bitmap) {
    const int width = parameters_.Width;
    const int height = parameters_.Height;
    if (bitmap.Width() == width && bitmap.AbsHeight() == height && bitmap.IsTopDown() && bitmap.Bpp() == 24)
        return bitmap;
    // The negative height asks for top-down rows, matching the `IsTopDown` test above.
    resized_.SetSize(width, -height, 24);
    // Same size: a copy by picture rows (converting the depth where needed); else resampled.
    ResizeDIB(bitmap, resized_, TResampleMode::rmSmooth);
    return resized_;
}

void TVideoEncoder::ReserveBuffer(TBuffer& buffer, int64_t size) {
    // Capped at the largest int so that the cast below cannot overflow.
    const int64_t wanted = std::min<int64_t>(size, std::numeric_limits<int>::max());
    // The call takes the growth, not the total: capacity 1000 and size 1500 ask for 500 more.
    if (buffer.GetCapacity() < wanted)
        buffer.IncreasePhysicalBufferMemory(int(wanted - buffer.GetCapacity()));
}

namespace {

template <typename TEncoderKind>
std::unique_ptr<TVideoEncoder> MakeVideoEncoder(const TVideoEncodingParameters& parameters) {
    return std::make_unique<TEncoderKind>(parameters);
}

bool Always() {
    return true;
}

bool MPEG4EncoderPresent() {
    return CodecLibraries().MPEG4Encoder().Available;
}

bool H264EncoderPresent() {
    return CodecLibraries().H264Encoder().Available;
}

// Row order matters: kind k sits at index k - 1, the `GetClass` methods use fixed indexes, and the
// search by compression takes the first match.
const std::array<TVideoEncoderClass, 4> EncoderClasses = {{
    {1, vcJPEG, &IsCodecJPEGLibraryLoaded, &MakeVideoEncoder<TVideoEncoderJPEGIPP>},
    {2, vcJPEG, &Always, &MakeVideoEncoder<TVideoEncoderJPEGNative>},
    {3, vcMPEG4, &MPEG4EncoderPresent, &MakeVideoEncoder<TVideoEncoderMPEG4IPP>},
    {4, vcH264, &H264EncoderPresent, &MakeVideoEncoder<TVideoEncoderH264IPP>},
}};

} // namespace

const TVideoEncoderClass& TVideoEncoderJPEGIPP::GetClass() const {
    return EncoderClasses[0];
}

const TVideoEncoderClass& TVideoEncoderJPEGNative::GetClass() const {
    return EncoderClasses[1];
}

const TVideoEncoderClass& TVideoEncoderMPEG4IPP::GetClass() const {
    return EncoderClasses[2];
}

const TVideoEncoderClass& TVideoEncoderH264IPP::GetClass() const {
    return EncoderClasses[3];
}

const TVideoEncoderClass* GetVideoEncoderClass(int32_t kind) {
    // Checked before the subtraction, since kind 0 would otherwise become a huge index.
    if (kind < 1 || kind > int32_t(EncoderClasses.size()))
        return nullptr;
    return &EncoderClasses[size_t(kind - 1)];
}

std::unique_ptr<TVideoEncoder> CreateVideoEncoder(int32_t kind, const TVideoEncodingParameters& parameters) {
    const TVideoEncoderClass* encoderClass = GetVideoEncoderClass(kind);
    // Does not ask `LibraryPresent`, so a kind is created even when its library is missing.
    return encoderClass ? encoderClass->Create(parameters) : nullptr;
}

std::unique_ptr<TVideoEncoder> CreateVideoEncoderForCompression(TVideoCompressionType compression,
                                                                const TVideoEncodingParameters& parameters) {
    // Without the JPEG library, row 1 is passed over and row 2 is taken, as its check is `Always`.
    for (const TVideoEncoderClass& encoderClass : EncoderClasses)
        if (encoderClass.Compression == compression && encoderClass.LibraryPresent())
            return encoderClass.Create(parameters);
    return nullptr;
}

/*
 * Turns bitmaps, and for the MPEG-4 and H.264 kinds also 4:2:0 planes, into encoded frames, either
 * through library entry points looked up at construction or through a compressor held as a member.
 * For a bitmap the output size is resolved first, the bitmap is then prepared for it, and the
 * buffer's size and the frame code are set last, once the codec has succeeded. The MPEG-4 and
 * H.264 kinds share one base class and differ in their library entries and frame codes. That base
 * needs its parameters accepted before it encodes, and fetches each frame with a second call.
 */
#include "media/codecs/VideoEncoders.h"

#include "foundation/graphics/FastDIB.h"

namespace {

const TCodecLibraryBinding& JPEGEncoderLibrary() {
    return CodecLibraries().Library(clCodecJPEG);
}

} // namespace

TVideoEncoderJPEGIPP::TVideoEncoderJPEGIPP(const TVideoEncodingParameters& parameters)
    : TVideoEncoder(parameters) {
    // The handle is made only when all three entries were found, so a non-null handle_ also
    // guarantees free_ and encode_; Encode and the destructor rely on that and test the handle
    // alone.
    const auto create = JPEGEncoderLibrary().Proc<TJPEGCreateEncoderProc>("JPEGCreateEncoder");
    free_ = JPEGEncoderLibrary().Proc<TJPEGFreeEncoderProc>("JPEGFreeEncoder");
    encode_ = JPEGEncoderLibrary().Proc<TJPEGEncodeProc>("JPEGEncode");
    if (create && free_ && encode_)
        handle_ = create();
}

TVideoEncoderJPEGIPP::~TVideoEncoderJPEGIPP() {
    if (handle_)
        free_(handle_);
}

TEncodeResult TVideoEncoderJPEGIPP::Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) {
    if (!handle_)
        return erLibraryNotLoaded;
    ResolveSize(bitmap);
    const TFastDIB& picture = PrepareBitmap(bitmap);
    ReserveBuffer(buffer, int64_t(picture.SizeImage()));
    const int32_t quality = Parameters().Quality;
    // Goes in as the room offered and comes back as the frame's length or, after a failed call,
    // possibly as the room needed.
    int32_t len = buffer.GetCapacity();
    bool done = encode_(handle_, picture.Bits(), picture.Width(), picture.AbsHeight(), 1, quality,
                        buffer.Data(), &len);
    // Only a failure that reports more than the capacity is tried again: with room for 192 bytes
    // and 700 reported, the buffer is enlarged and the picture encoded once more. Any other
    // failure, or a second one, ends in erError.
    if (!done && len > buffer.GetCapacity()) {
        ReserveBuffer(buffer, len);
        len = buffer.GetCapacity();
        done = encode_(handle_, picture.Bits(), picture.Width(), picture.AbsHeight(), 1, quality,
                       buffer.Data(), &len);
    }
    if (!done)
        return erError;
    buffer.SetSize(len);
    frameType = 1;
    return erOK;
}

TVideoEncoderJPEGNative::TVideoEncoderJPEGNative(const TVideoEncodingParameters& parameters)
    : TVideoEncoder(parameters) {}

TEncodeResult TVideoEncoderJPEGNative::Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) {
    ResolveSize(bitmap);
    const TFastDIB& picture = PrepareBitmap(bitmap);
    const uint8_t* jpeg = nullptr;
    int32_t len = 0;
    // Unlike the image class it stands in for, a picture libjpeg-turbo could not compress is a
    // failure, never an empty success.
    if (!compressor_.Compress(picture.Bits(), picture.Width(), picture.AbsHeight(), picture.BytesPerLine(),
                              Parameters().Quality, true, jpeg, len))
        return erError;
    // Appending adds to what the buffer holds, so the previous frame has to go first. This waits
    // until compression has succeeded, so a failed picture returns before the buffer is touched.
    buffer.ClearBuffer(rmKeepMemory);
    buffer.AppendBuffer(jpeg, len);
    frameType = 1;
    return erOK;
}

TVideoEncoderFamilyLibrary::TVideoEncoderFamilyLibrary(const TVideoEncodingParameters& parameters,
                                                       const TVideoEncoderEntries& entries,
                                                       uint16_t keyFrameCode, uint16_t otherFrameCode)
    : TVideoEncoder(parameters), keyFrameCode_(keyFrameCode), otherFrameCode_(otherFrameCode) {
    if (!entries.Available)
        return;
    const auto create = reinterpret_cast<TCreateEncoderProc>(entries.CreateEncoder);
    free_ = reinterpret_cast<TFreeEncoderProc>(entries.FreeEncoder);
    setParameters_ =
        reinterpret_cast<TSetGeneralEncodingParametersProc>(entries.SetGeneralEncodingParameters);
    encodeData_ = reinterpret_cast<TEncodeDataProc>(entries.EncodeData);
    getEncodedData_ = reinterpret_cast<TGetEncodedDataProc>(entries.GetEncodedData);
    // Left out of the check below because the planes entry is optional: without it bitmaps still
    // encode and TakesYUV420 answers false.
    encodeYUV420_ = reinterpret_cast<TEncodeYUV420Proc>(entries.EncodeYUV420);
    if (create && free_ && setParameters_ && encodeData_ && getEncodedData_)
        handle_ = create();
}

TVideoEncoderFamilyLibrary::~TVideoEncoderFamilyLibrary() {
    if (handle_)
        free_(handle_);
}

TEncodeResult TVideoEncoderFamilyLibrary::SendParameters(int32_t width, int32_t height) {
    if (!handle_)
        return erLibraryNotLoaded;
    // The flag is set only by an accepted call, so a refusal makes the next picture try again,
    // while after success later pictures skip this block.
    if (!parametersSent_) {
        ResolveSize(width, height);
        const TVideoEncodingParameters& p = Parameters();
        parametersSent_ =
            setParameters_(handle_, {p.Width, p.Height, p.FrameRate, p.RateControl == rcBitrate ? 1 : 0,
                                     p.Bitrate, p.Quality, p.IDistance});
        if (!parametersSent_)
            return erNotInitialized;
    }
    return erOK;
}

template <typename TEncodeCall>
TEncodeResult TVideoEncoderFamilyLibrary::EncodeWith(TBuffer& buffer, int64_t room, uint16_t& frameType,
                                                     TEncodeCall encode) {
    ReserveBuffer(buffer, room);
    int32_t len = buffer.GetCapacity();
    // Zero is the library's success code. The length may exceed the room offered without being an
    // error, since the frame is still held by the codec.
    if (encode(&len) != 0 || len < 0)
        return erError;
    // Must come before the fetch: if 192 bytes were offered and the codec reports 300, the buffer
    // grows to take all 300.
    ReserveBuffer(buffer, len);
    int32_t libraryFrameType = 0;
    if (!getEncodedData_(handle_, buffer.Data(), buffer.GetCapacity(), &libraryFrameType))
        return erError;
    buffer.SetSize(len);
    // The libraries number key frames 1 and other frames 2; anything else has no code.
    frameType = libraryFrameType == 1 ? keyFrameCode_ : libraryFrameType == 2 ? otherFrameCode_ : 0;
    return erOK;
}

TEncodeResult TVideoEncoderFamilyLibrary::Encode(const TFastDIB& bitmap, TBuffer& buffer,
                                                 uint16_t& frameType) {
    // Comes before PrepareBitmap because it settles the output size the bitmap is prepared for.
    if (const TEncodeResult sent = SendParameters(bitmap.Width(), bitmap.AbsHeight()); sent != erOK)
        return sent;
    const TFastDIB& picture = PrepareBitmap(bitmap);
    const int64_t imageSize = int64_t(picture.SizeImage());
    return EncodeWith(buffer, imageSize, frameType, [&](int32_t* len) {
        return encodeData_(handle_, picture.Bits(), int32_t(imageSize), len);
    });
}

bool TVideoEncoderFamilyLibrary::TakesYUV420(int32_t width, int32_t height) {
    if (!handle_ || !encodeYUV420_ || width < 1 || height < 1)
        return false;
    // Asking is not free of effect: if no size is settled yet, this one settles it, and later
    // pictures are measured against it.
    ResolveSize(width, height);
    return Parameters().Width == width && Parameters().Height == height;
}

TEncodeResult TVideoEncoderFamilyLibrary::EncodeYUV420(const TYUV420Picture& picture, TBuffer& buffer,
                                                       uint16_t& frameType) {
    // Planes are never resampled, so another size is an error here and the caller has to go
    // through a bitmap.
    if (!TakesYUV420(picture.Width, picture.Height) || picture.IsEmpty())
        return handle_ ? erError : erLibraryNotLoaded;
    if (const TEncodeResult sent = SendParameters(picture.Width, picture.Height); sent != erOK)
        return sent;
    // Room for the picture's own samples: a frame is rarely longer, and a longer one is offered
    // the room it reports.
    const int64_t room = int64_t(picture.Width) * picture.Height * 3 / 2;
    return EncodeWith(buffer, room, frameType, [&](int32_t* len) {
        return encodeYUV420_(handle_, picture.Planes, picture.Pitches, len);
    });
}

TVideoEncoderMPEG4IPP::TVideoEncoderMPEG4IPP(const TVideoEncodingParameters& parameters)
    : TVideoEncoderFamilyLibrary(parameters, CodecLibraries().MPEG4Encoder(), 101, 102) {}

// With these codes a frame the library numbers 1 is reported as 300 and one it numbers 2 as 301.
TVideoEncoderH264IPP::TVideoEncoderH264IPP(const TVideoEncodingParameters& parameters)
    : TVideoEncoderFamilyLibrary(parameters, CodecLibraries().H264Encoder(), 300, 301) {}

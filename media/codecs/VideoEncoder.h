// Video encoders: compress a decoded picture (TFastDIB) into one JPEG, MPEG-4 Part 2 or H.264
// frame with the program's frame-type codes. The exports re-encode video through them and the
// JPEG picture helpers make single pictures with them.
//
// Contract:
//  1. An encoder is made for one stream of pictures and is created, used and destroyed by one
//     thread at a time. Its output size is resolved from the first picture and kept for life; a
//     picture of another size is resampled to it.
//  2. Encoding never raises: every call answers a `TEncodeResult`. `erLibraryNotLoaded`: the
//     encoder's codec library is missing (no codec handle). `erNotInitialized`: the codec refused
//     the parameters; they are offered again with the next picture. `erError`: the codec failed on
//     this picture. `erOK`: the encoded bytes replace the output's contents.
//  3. Frame-type codes: every JPEG picture is 1; MPEG-4 frames are 101 (the library's key frames)
//     and 102 (the others); H.264 frames are 300 (key frames, which carry the stream headers) and
//     301 (the others).
//  4. A TVideoFrame filled by `Encode` points into the encoder's own buffer and stays valid until
//     the encoder's next call or its destruction.
//  5. Pictures may also come as 8-bit 4:2:0 planes (YUV420Picture.h) to the kinds that take them
//     (`TakesYUV420`): they go into the codec as they are, skipping the conversion from BGR.
//  6. Kinds: 1 the JPEG codec library, 2 the built-in JPEG encoder (no library, 24-bit pixels,
//     fast mode), 3 the MPEG-4 codec library, 4 the H.264 codec library. `Quality` is each codec's
//     own scale: JPEG 1 to 100; MPEG-4 and H.264 as the codec libraries read it
//     (FFmpegVideoEncoderLibraries.h), higher always being better.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "foundation/graphics/FastDIB.h"
#include "media/codecs/YUV420Picture.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

enum TEncodeResult : uint8_t { erError, erLibraryNotLoaded, erNotInitialized, erOK };

enum TVideoEncoderRateControl : uint8_t { rcQuality, rcBitrate };

struct TVideoEncodingParameters {
    int32_t Width = 320;  // below 1: the picture's own width
    int32_t Height = 240; // below 1: the picture's own height
    bool KeepAspectRatio = false;
    int32_t Quality = 70;
    int32_t FrameRate = 20;
    TVideoEncoderRateControl RateControl = rcQuality;
    int32_t Bitrate = 1048576; // bits per second
    int32_t IDistance = 20;    // frames from one key frame to the next

    void SetDefaults() { *this = TVideoEncodingParameters(); }
};

class TVideoEncoder;

// What an encoder kind answers without an instance.
struct TVideoEncoderClass {
    int32_t Kind = 0;
    TVideoCompressionType Compression = vcNone;
    // Whether the codec library behind the kind is loaded (always for the built-in kind).
    bool (*LibraryPresent)() = nullptr;
    std::unique_ptr<TVideoEncoder> (*Create)(const TVideoEncodingParameters& parameters) = nullptr;
};

class TVideoEncoder {
public:
    explicit TVideoEncoder(const TVideoEncodingParameters& parameters);
    virtual ~TVideoEncoder();
    TVideoEncoder(const TVideoEncoder&) = delete;
    TVideoEncoder& operator=(const TVideoEncoder&) = delete;

    // The encoded bytes replace `buffer`'s contents.
    virtual TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) = 0;
    // The encoded bytes become `stream`'s contents; on any other result the stream is emptied.
    TEncodeResult Encode(const TFastDIB& bitmap, QByteArray& stream, uint16_t& frameType);
    // The frame is cleared, then takes the encoded bytes of the encoder's own buffer, its code and
    // the current local date and time.
    TEncodeResult Encode(const TFastDIB& bitmap, TVideoFrame& frame);
    // Whether `EncodeYUV420` takes a picture of that size: the kind's codec reads planes and the
    // picture has the output size. Without an earlier picture the output size is resolved from
    // this one, as `Encode` would. False for the kinds that take BGR only.
    virtual bool TakesYUV420(int32_t width, int32_t height);
    // Encodes a picture `TakesYUV420` accepted, with the results of `Encode`; `erError` for a
    // picture it does not take.
    virtual TEncodeResult EncodeYUV420(const TYUV420Picture& picture, TBuffer& buffer, uint16_t& frameType);
    // As the TVideoFrame form of `Encode`.
    TEncodeResult EncodeYUV420(const TYUV420Picture& picture, TVideoFrame& frame);
    // Does nothing: key frames come every `IDistance` frames.
    virtual void ForceIFrame() {}
    virtual const TVideoEncoderClass& GetClass() const = 0;
    TVideoCompressionType GetCompressionType() const { return GetClass().Compression; }

    // The parameters, with Width and Height resolved to the output size once the first picture
    // came.
    const TVideoEncodingParameters& Parameters() const { return parameters_; }

protected:
    // Resolves the output size from the first picture, once: a side below 1 takes the picture's
    // size; with KeepAspectRatio the picture is fitted into Width x Height (enlarging allowed);
    // otherwise each side is cut to the picture's.
    void ResolveSize(const TFastDIB& bitmap);
    void ResolveSize(int32_t width, int32_t height);
    bool SizeResolved() const { return sizeResolved_; }
    // The picture at the output size as 24-bit rows top-down: the input itself when it already is
    // one, else the encoder's own copy resampled to that size.
    const TFastDIB& PrepareBitmap(const TFastDIB& bitmap);
    // Raises the buffer's capacity to at least `size` bytes.
    static void ReserveBuffer(TBuffer& buffer, int64_t size);

private:
    TVideoEncodingParameters parameters_;
    bool sizeResolved_ = false;
    TFastDIB resized_;
    TBuffer output_;
};

// The class of a kind (1 to 4); none for any other.
const TVideoEncoderClass* GetVideoEncoderClass(int32_t kind);
// The encoder of that kind; none for other kinds.
std::unique_ptr<TVideoEncoder> CreateVideoEncoder(int32_t kind, const TVideoEncodingParameters& parameters);
// The first kind, from 1 to 4, that makes that compression and whose library is present: JPEG
// takes the codec library's encoder when that library is loaded and the built-in one otherwise.
// None when no such kind exists.
std::unique_ptr<TVideoEncoder> CreateVideoEncoderForCompression(TVideoCompressionType compression,
                                                                const TVideoEncodingParameters& parameters);

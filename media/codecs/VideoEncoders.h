// The four video encoder kinds (VideoEncoder.h states what they share).
//
// Contract:
//  1. The library kinds own one codec handle each, made at construction when the kind's library is
//     loaded and exports every entry the kind calls, and freed at destruction; without it every
//     picture answers `erLibraryNotLoaded`.
//  2. The MPEG-4 and H.264 kinds send their parameters before the first picture they encode; a
//     refusal answers `erNotInitialized` and the parameters are sent again with the next picture.
//  3. The MPEG-4 and H.264 kinds take 4:2:0 planes when their library has the planes entry.
//  4. The codec may report a frame longer than the room first offered (a small picture whose
//     stream headers outweigh its pixels); the encoder then offers the room needed instead of
//     failing the picture.
#pragma once

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/TurboJpegCompressor.h"
#include "media/codecs/VideoEncoder.h"

class TVideoEncoderJPEGIPP : public TVideoEncoder {
public:
    explicit TVideoEncoderJPEGIPP(const TVideoEncodingParameters& parameters);
    ~TVideoEncoderJPEGIPP() override;
    using TVideoEncoder::Encode;
    TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) override;
    const TVideoEncoderClass& GetClass() const override;

private:
    void* handle_ = nullptr;
    TJPEGFreeEncoderProc free_ = nullptr;
    TJPEGEncodeProc encode_ = nullptr;
};

class TVideoEncoderJPEGNative : public TVideoEncoder {
public:
    explicit TVideoEncoderJPEGNative(const TVideoEncodingParameters& parameters);
    using TVideoEncoder::Encode;
    TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) override;
    const TVideoEncoderClass& GetClass() const override;

private:
    TTurboJpegCompressor compressor_;
};

// The MPEG-4 and H.264 kinds: the same calls on their family's encoder entries.
class TVideoEncoderFamilyLibrary : public TVideoEncoder {
public:
    ~TVideoEncoderFamilyLibrary() override;
    using TVideoEncoder::Encode;
    TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, uint16_t& frameType) override;
    // True when the library has the planes entry and the picture has the output size.
    bool TakesYUV420(int32_t width, int32_t height) override;
    using TVideoEncoder::EncodeYUV420;
    TEncodeResult EncodeYUV420(const TYUV420Picture& picture, TBuffer& buffer, uint16_t& frameType) override;

protected:
    // The frame-type codes of the family's key frames and other frames.
    TVideoEncoderFamilyLibrary(const TVideoEncodingParameters& parameters,
                               const TVideoEncoderEntries& entries, uint16_t keyFrameCode,
                               uint16_t otherFrameCode);

private:
    // Sends the parameters once, resolved for a picture of that size; the result of Encode's
    // first steps (erOK when they were sent).
    TEncodeResult SendParameters(int32_t width, int32_t height);
    // Runs the encode call `encode` (given the room, answering the library's code and the length)
    // and copies its frame into the buffer.
    template <typename TEncodeCall>
    TEncodeResult EncodeWith(TBuffer& buffer, int64_t room, uint16_t& frameType, TEncodeCall encode);

    uint16_t keyFrameCode_;
    uint16_t otherFrameCode_;
    void* handle_ = nullptr;
    bool parametersSent_ = false;
    TFreeEncoderProc free_ = nullptr;
    TSetGeneralEncodingParametersProc setParameters_ = nullptr;
    TEncodeDataProc encodeData_ = nullptr;
    TGetEncodedDataProc getEncodedData_ = nullptr;
    TEncodeYUV420Proc encodeYUV420_ = nullptr; // optional
};

class TVideoEncoderMPEG4IPP : public TVideoEncoderFamilyLibrary {
public:
    explicit TVideoEncoderMPEG4IPP(const TVideoEncodingParameters& parameters);
    const TVideoEncoderClass& GetClass() const override;
};

class TVideoEncoderH264IPP : public TVideoEncoderFamilyLibrary {
public:
    explicit TVideoEncoderH264IPP(const TVideoEncodingParameters& parameters);
    const TVideoEncoderClass& GetClass() const override;
};

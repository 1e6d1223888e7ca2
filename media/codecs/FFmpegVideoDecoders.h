// The video decoders over the FFmpeg-based codec library "KSV32Codecs.dll": H.263, MPEG-4
// Part 2, H.264 and H.265 in software, and H.264 and H.265 on the graphics cards (CUDA), each
// picture converted into a top-down 24-bit BGR bitmap.
//
// Contract:
//  1. A decoder owns one codec handle of the library, created with the decoder (when the library
//     is loaded and the variant switched on) and freed with it; `IsInitialized` is true exactly
//     while the handle exists. Creation and release take the library's `CodecsLock`; decoding
//     runs without it, on the one thread that uses the decoder at a time.
//  2. A hardware codec comes from the hardware decoding manager, which picks the card and may
//     refuse; the decoder stays registered with that manager until it is destroyed, also when a
//     recreation fails, and hands its codec back to it.
//  3. The codec parameters are fixed at the first creation (threads from
//     `SoftwareDecodingThreads`; for hardware codecs the card and the parallel decoding too) and
//     kept for every recreation.
//  4. `drNotEnoughData` only when the library answers that it needs more data; every other frame
//     without a picture is `drFailed`. A picture handle the library gives is always released.
//  5. `GetFrameDecodingLatency` is what the codec holds back at that moment (the stream's
//     reordering delay once the codec has read it; slice threads hold nothing back), and
//     `DrainVideoFrame` takes those pictures out. Every picture names its frame's tag, which the
//     library carries with the packet through the codec (and off the card).
//  6. Software pictures that are 8-bit 4:2:0 with the colours the encoders take are handed out as
//     their planes when the caller asks for planes (VideoDecoder.h).
//  7. `PixelRate` is written by the decoding thread (hardware codecs only) and read by the
//     manager's timer thread.
#pragma once

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/PixelRateMeter.h"
#include "media/codecs/VideoDecoder.h"

#include <memory>

class TVideoDecoderFFMPEGCudaManager;

// The position of the first 00 00 01 at or before `len` - 5, or -1 (also for `len` below 5).
int32_t FindH264StartCode(const uint8_t* data, int32_t len);

// True for the codec types decoded on a graphics card.
bool IsHardwareVideoCodec(TVideoCodecType type);

class TVideoDecoderFFMPEG : public TVideoDecoder {
public:
    ~TVideoDecoderFFMPEG() override;

    bool IsInitialized() const override { return codec_ != nullptr; }
    int32_t GetFrameDecodingLatency() const override;
    virtual TVideoCodecType GetVideoCodecType() const = 0;

    // Decodes codec data that already starts where the codec expects it; no data (none, 0) takes
    // a held-back picture out, `drNotEnoughData` when none is left.
    TDecodeResult DecodePacket(uint16_t frameType, const uint8_t* data, TFastDIB& output, int32_t len);
    // Frees the codec and creates a fresh one with the same parameters (on the same card), and
    // starts the pixel rate again. Nothing without a codec.
    void RecreateCodec();
    // On the first call fixes the parameters: threads from `SoftwareDecodingThreads`; for a
    // hardware codec the card `gpu` and the parallel decoding from `CudaParallelDecoding`. Later
    // calls answer the fixed values whatever card they name.
    const TVideoCodecParameters& GetCodecParameters(int32_t gpu);

    TPixelRateMeter PixelRate;

protected:
    explicit TVideoDecoderFFMPEG(TClock& clock = MonotonicClock());
    TDecodeResult DrainData(TFastDIB& output) override { return DecodePacket(0, nullptr, output, 0); }
    // Creates the codec; each concrete class calls it from its constructor, once its codec type
    // is known.
    void CreateCodec();

private:
    void* codec_ = nullptr;
    // The picture whose planes DecodePacket handed out last; kept until the next call.
    std::unique_ptr<void, TFreeAVFrameProc> heldPicture_{nullptr, nullptr};
    // The manager that gave a hardware codec; none for software codecs.
    TVideoDecoderFFMPEGCudaManager* manager_ = nullptr;
    TVideoCodecParameters parameters_;
    bool parametersFixed_ = false;
};

class TVideoDecoderH263FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH263FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH263; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderMPEG4FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderMPEG4FFMPEG() { CreateCodec(); }
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcMPEG4; }

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

// Whether a constructor creates the codec or leaves it to the subclass that knows the codec type.
enum TCodecCreation : uint8_t { ccCreateNow, ccLeaveToSubclass };

class TVideoDecoderH264FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH264FFMPEG() : TVideoDecoderH264FFMPEG(ccCreateNow) {}
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH264; }

protected:
    explicit TVideoDecoderH264FFMPEG(TCodecCreation creation);
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

class TVideoDecoderH265FFMPEG : public TVideoDecoderFFMPEG {
public:
    TVideoDecoderH265FFMPEG() : TVideoDecoderH265FFMPEG(ccCreateNow) {}
    const TVideoDecoderClass& GetClass() const override;
    TVideoCodecType GetVideoCodecType() const override { return TVideoCodecType::vcH265; }

protected:
    explicit TVideoDecoderH265FFMPEG(TCodecCreation creation);
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

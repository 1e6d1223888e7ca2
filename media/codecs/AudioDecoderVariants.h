// The audio decoder variants: linear PCM (no library), AAC over "KSV32CodecAAC.dll", G.711 and
// G.726 over the speech library "KSV32SpeechCodecs.dll", and G.711 and G.726 over the FFmpeg-based
// "KSV32Codecs.dll".
//
// Contract (beside AudioDecoder.h):
//  1. The library variants make their handle on the first frame and remake it when the stream's
//     configuration changes (AAC: the AudioSpecificConfig, or a move between packaged and ADTS
//     frames; G.711: the law; G.726: the rate); a remade handle starts with empty input.
//  2. The AAC and speech variants keep undecoded input from frame to frame and produce at most
//     DecodedAreaSize bytes per call; input beyond that waits for the next frame. Input the
//     library refuses outright (a failure other than "needs more data") is dropped, so one damaged
//     frame cannot hold back every frame after it.
//  3. The FFmpeg variants keep the samples of the last frame in their own storage.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "media/codecs/AudioDecoder.h"

#include <QByteArray>
#include <functional>
#include <vector>

// Entry points of "KSV32SpeechCodecs.dll".
using TCreateSpeechCodecProc = void* (*)();
using TFreeSpeechCodecProc = void (*)(void* handle);
// Codec kind 0 and 1: G.711 A-law and µ-law (law 1 and 2, 64000 bit/s); 2: G.726 (law 0, bit rate
// 16000 to 40000). The last three values are always 8000, 16 and 1.
using TInitSpeechCodecProc = bool (*)(void* handle, int32_t kind, int32_t law, int32_t bitRate,
                                      int32_t sampleRate, int32_t bitsPerSample, int32_t channels);
// Mode 3 for G.711, 0 for G.726. The lengths go in as the bytes offered and the room and come
// back as the bytes consumed and produced; 0 on success.
using TSpeechDecodeDataProc = int32_t (*)(void* handle, int32_t mode, const uint8_t* input, int32_t* inputLen,
                                          uint8_t* output, int32_t* outputLen);

class TAudioDecoderLPCM : public TAudioDecoder {
public:
    const TAudioDecoderClass& GetClass() const override;
    bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) override;
};

// The variants over a library that keeps undecoded input between frames.
class TAudioDecoderBufferedIPP : public TAudioDecoder {
public:
    static constexpr int DecodedAreaSize = 65536;

protected:
    // Decodes the buffered input with `call` until it is used up, the library stops or the area
    // is full; drops what was consumed. The number of bytes produced, or -1 when no call
    // succeeded.
    int32_t DecodeBuffered(const std::function<int32_t(const uint8_t*, int32_t*, uint8_t*, int32_t*)>& call);

    TBuffer input_;
    std::vector<uint8_t> decoded_ = std::vector<uint8_t>(DecodedAreaSize);
    bool initialized_ = false;
};

class TAudioDecoderAACIPP : public TAudioDecoderBufferedIPP {
public:
    ~TAudioDecoderAACIPP() override;
    const TAudioDecoderClass& GetClass() const override;
    bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) override;

private:
    // Frees the handle and makes one initialised with `config` (none for ADTS input).
    bool Reinitialize(const QByteArray& config);

    void* handle_ = nullptr;
    // The configuration the handle was made for; empty for ADTS input.
    QByteArray config_;
};

// G.711 and G.726 over the speech library.
class TAudioDecoderSpeechIPP : public TAudioDecoderBufferedIPP {
public:
    ~TAudioDecoderSpeechIPP() override;
    bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) override;

protected:
    struct TSpeechSetup {
        int32_t Kind;
        int32_t Law;
        int32_t BitRate;
        int32_t Mode;
    };
    // The set-up for the frame code; none for a code the variant does not take.
    virtual std::optional<TSpeechSetup> SetupFor(uint16_t frameType) const = 0;

private:
    void* handle_ = nullptr;
    TSpeechSetup setup_{};
};

class TAudioDecoderG711IPP : public TAudioDecoderSpeechIPP {
public:
    const TAudioDecoderClass& GetClass() const override;

protected:
    std::optional<TSpeechSetup> SetupFor(uint16_t frameType) const override;
};

class TAudioDecoderG726IPP : public TAudioDecoderSpeechIPP {
public:
    const TAudioDecoderClass& GetClass() const override;

protected:
    std::optional<TSpeechSetup> SetupFor(uint16_t frameType) const override;
};

// G.711 and G.726 over "KSV32Codecs.dll".
class TAudioDecoderFFMPEG : public TAudioDecoder {
public:
    ~TAudioDecoderFFMPEG() override;
    bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) override;

protected:
    // The library's audio codec value and the bits per code word for the frame code; false for a
    // code the variant does not take.
    virtual bool CodecFor(uint16_t frameType, int32_t& audioCodec, int32_t& bits) const = 0;
    // The bytes of the decoded frame to hand out.
    virtual int32_t OutputLength(int32_t frameLen, int32_t sampleBytes) const = 0;

private:
    void* codec_ = nullptr;
    int32_t audioCodec_ = -1;
    int32_t bits_ = -1;
    std::vector<uint8_t> samples_;
};

class TAudioDecoderG711FFMPEG : public TAudioDecoderFFMPEG {
public:
    const TAudioDecoderClass& GetClass() const override;

protected:
    bool CodecFor(uint16_t frameType, int32_t& audioCodec, int32_t& bits) const override;
    int32_t OutputLength(int32_t frameLen, int32_t sampleBytes) const override;
};

// The bits per code word of a G.726 frame code (2 to 5), or -1.
int32_t G726BitsPerCodeWord(uint16_t frameType);

class TAudioDecoderG726BaseFFMPEG : public TAudioDecoderFFMPEG {
public:
    // The library's audio codec value: 0 big-endian packing, 3 little-endian packing.
    virtual int32_t GetAudioCodec() const = 0;

protected:
    bool CodecFor(uint16_t frameType, int32_t& audioCodec, int32_t& bits) const override;
    // The decoded frame's own sample bytes: the whole code words the frame holds (11 bytes of
    // 2-bit words give 44 samples, 88 bytes).
    int32_t OutputLength(int32_t frameLen, int32_t sampleBytes) const override;
};

class TAudioDecoderG726beFFMPEG : public TAudioDecoderG726BaseFFMPEG {
public:
    const TAudioDecoderClass& GetClass() const override;
    int32_t GetAudioCodec() const override { return 0; }
};

class TAudioDecoderG726leFFMPEG : public TAudioDecoderG726BaseFFMPEG {
public:
    const TAudioDecoderClass& GetClass() const override;
    int32_t GetAudioCodec() const override { return 3; }
};

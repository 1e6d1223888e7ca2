// Audio encoders: blocks of 16-bit PCM in, compressed audio frames out, with the frame-type codes
// of the recordings. G.711 and G.726 go through the FFmpeg-based "KSV32Codecs.dll", AAC through
// "KSV32CodecAAC.dll"; the MP4 export uses the AAC encoder to turn every recorded audio codec into
// AAC.
//
// Contract:
//  1. An encoder is created uninitialised; `Initialize` (repeatable, to change the format)
//     releases any previous codec handle and makes a new one, and leaves the encoder
//     uninitialised when the variant is not activated (library missing, switch off) or the
//     library refuses the format. `EncodePCMData` answers false while uninitialised.
//  2. `EncodePCMData` buffers the samples it is given and encodes every whole step of them; a
//     call may consume samples without producing a frame (true only when the output holds new
//     encoded data). At most EncodedAreaSize bytes are produced per call; the rest of the input
//     waits for the next call.
//  3. A library failure in the middle of a call drops the input already encoded and delivers
//     what was produced before it, so no sample is encoded twice; the input from the failing step
//     on stays buffered.
//  4. The output frame points into storage of the encoder, valid until its next call or its
//     destruction. Nothing raises; an encoder is used by one thread at a time.
//  5. `Flush` ends the stream: each call gives one more frame of what the encoder still holds (the
//     samples short of a whole step, completed with silence, and what the codec held back), and
//     false once nothing is left. No samples may follow. G.711 and G.726 hold nothing back.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "media/codecs/AudioLibrary.h"
#include "media/codecs/CodecLibraries.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

enum TAudioEncoderType : std::uint8_t {
    aeNone,
    aeLPCM,
    aeG711IPP,
    aeG711FFMPEG,
    aeG726IPP,
    aeG726FFMPEG,
    aeAACIPP
};

class TAudioEncoder;

// What a variant answers without an instance.
struct TAudioEncoderClass {
    TAudioEncoderType Type = aeNone;
    TAudioCompressionType Compression = actNone;
    TCodecLibrary Library = clCodecs;
    // The registry value under "Software\Kestrova\Global\Codecs" that switches the variant.
    const char* SwitchName = nullptr;
    std::unique_ptr<TAudioEncoder> (*Create)() = nullptr;

    // The library is loaded and accepted, and the switch is on (on when missing).
    bool GetEncoderActivated() const;
};

class TAudioEncoder {
public:
    static constexpr int EncodedAreaSize = 65536;

    TAudioEncoder() = default;
    virtual ~TAudioEncoder();
    TAudioEncoder(const TAudioEncoder&) = delete;
    TAudioEncoder& operator=(const TAudioEncoder&) = delete;

    virtual const TAudioEncoderClass& GetClass() const = 0;
    // The base stores the format and marks the encoder initialised.
    virtual void Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo);
    virtual bool EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) = 0;
    virtual bool Flush(TAudioFrame& Output);
    // The frames the encoder still owes for the samples it was given: those that later calls, or
    // Flush, give for them. The base gives each block's frame in the call that takes it.
    virtual std::int64_t FramesOwed() const { return 0; }
    // The sample frames of start-up before the first sample given to the encoder, which its
    // first output carries (a decoder gives them as silence); 0 for an encoder without any.
    virtual std::int32_t StartUpSamples() const { return 0; }

    bool GetEncoderActivated() const { return GetClass().GetEncoderActivated(); }
    TAudioCompressionType GetCompressionType() const { return GetClass().Compression; }
    TAudioEncoderType GetEncoderType() const { return GetClass().Type; }
    bool AllowFragmentation() const { return true; }
    bool Initialized() const { return initialized_; }

protected:
    // Appends the block's samples to the input; false (and nothing appended) while the encoder is
    // uninitialised or no longer activated.
    bool TakeInput(const TPCMAudioData& PCMData);

    TAudioLaw law_ = alNone;
    std::int32_t bitRate_ = 0;
    std::int32_t channels_ = 0;
    std::int32_t samplesPerSecond_ = 0;
    std::int32_t bitsPerSample_ = 0;
    bool initialized_ = false;

    TBuffer input_;
    std::vector<std::uint8_t> encoded_ = std::vector<std::uint8_t>(EncodedAreaSize);
};

// G.711 and G.726 over "KSV32Codecs.dll".
class TAudioEncoderFFMPEG : public TAudioEncoder {
public:
    ~TAudioEncoderFFMPEG() override;
    void Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) override;
    bool EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) override;

protected:
    // The library's codec number for the requested format.
    virtual std::int32_t CodecFor(const TAudioBitstreamInfo& BitstreamInfo) const = 0;
    // The frame-type code of the frames produced.
    virtual std::uint16_t FrameType() const = 0;

private:
    void* codec_ = nullptr;
};

class TAudioEncoderG711FFMPEG : public TAudioEncoderFFMPEG {
public:
    const TAudioEncoderClass& GetClass() const override;

protected:
    // 1 (A-law) for `alALaw`, otherwise 2 (µ-law).
    std::int32_t CodecFor(const TAudioBitstreamInfo& BitstreamInfo) const override;
    std::uint16_t FrameType() const override;
};

class TAudioEncoderG726FFMPEG : public TAudioEncoderFFMPEG {
public:
    const TAudioEncoderClass& GetClass() const override;

protected:
    std::int32_t CodecFor(const TAudioBitstreamInfo& BitstreamInfo) const override;
    // 400 to 403 for 16000 to 40000 bit/s (big-endian packing), 0 for other rates.
    std::uint16_t FrameType() const override;
};

// AAC over "KSV32CodecAAC.dll". Each frame it gives is one access unit, packaged (code 800) with
// the configuration of AAC LC at the encoder's rate and channel count, and stamped with the time
// of the first sample it carries: the codec gives the sound of a block one block later, after a
// first unit of its start-up, so the time is counted from the samples taken in and the times of
// the blocks they came in, never from the block of the call. A call encodes whole blocks until
// one gives a unit; a call with no samples goes on with the blocks still buffered.
class TAudioEncoderAACIPP : public TAudioEncoder {
public:
    // The sample frames of one block of the codec.
    static constexpr std::int32_t BlockSamples = 1024;

    ~TAudioEncoderAACIPP() override;
    const TAudioEncoderClass& GetClass() const override;
    void Initialize(const TPCMAudioInfo& PCMInfo, const TAudioBitstreamInfo& BitstreamInfo) override;
    bool EncodePCMData(const TPCMAudioData& PCMData, TAudioFrame& Output) override;
    bool Flush(TAudioFrame& Output) override;
    // The units still due to carry every sample taken: unit k carries block k - 1.
    std::int64_t FramesOwed() const override;
    // One block: the first unit is the codec's start-up.
    std::int32_t StartUpSamples() const override { return BlockSamples; }

private:
    // Encodes the buffered whole blocks until one gives a unit; true when Output holds it.
    bool EncodeBlocks(TAudioFrame& Output);
    bool Package(std::int32_t Bytes, TAudioFrame& Output);
    // The time of sample frame Index of the stream (negative: before its first sample).
    TDateTime TimeOfSample(std::int64_t Index) const;

    struct TMark {
        std::int64_t Sample = 0;
        TDateTime Time = 0;
    };

    void* handle_ = nullptr;
    std::int32_t blockSize_ = 0;
    std::int32_t maxBlockOutput_ = 0;
    TBuffer packaged_;
    // The AudioSpecificConfig of AAC LC at the format of Initialize, packaged with every unit.
    QByteArray config_;
    // Where each block of samples taken in begins in the stream, with its time.
    std::deque<TMark> marks_;
    std::int64_t samplesTaken_ = 0;
    std::int64_t unitsGiven_ = 0;
    bool ended_ = false;
};

// The class for `actG711`, `actG726` or `actAAC`; none otherwise. Neither checks activation.
const TAudioEncoderClass* GetAudioEncoderClass(TAudioCompressionType Compression);
std::unique_ptr<TAudioEncoder> CreateAudioEncoder(TAudioCompressionType Compression);

// Audio decoders: the abstract decoder that turns one compressed audio frame (G.711, G.726, AAC
// or linear PCM) into 16-bit linear PCM, the class-level description of every variant, the
// factory and preference table that choose among them, and the dynamic decoder that keeps the
// variant that fits the current frame type.
//
// Contract:
//  1. A decoder, and the dynamic decoder that owns it, is created, used and destroyed by one
//     thread at a time (the caller's).
//  2. Decoding never raises to its caller: `DecodeAudioFrame` answers true with the PCM in the
//     output record, or false, and the output is then not to be used. The dynamic decoder also
//     turns an exception raised inside a variant into false.
//  3. The output's `Data` points into storage of the decoder (or, for linear PCM, into the frame
//     itself) and stays valid until the next decode call on the same decoder or its destruction.
//     On success the frame's `Timestamp` is copied into the output.
//  4. Each variant is switched by one Boolean value under "Software\Kestrova\Global\Codecs" (on
//     when the value is missing), read at every question. Audio decoders keep no failure count:
//     a decoder is replaced only when the frame type changes to one it does not take.
//  5. A decoder frees its codec handle whenever it holds one, also when its library switch was
//     turned off after the handle was made.
#pragma once

#include "media/codecs/AudioLibrary.h"
#include "media/codecs/CodecLibraries.h"
#include "media/frames/MediaFrame.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

enum TAudioDecoderType : std::uint8_t {
    adNone,
    adLPCM,
    adAACIPP,
    adG711IPP,
    adG711FFMPEG,
    adG726leIPP,
    adG726beFFMPEG,
    adG726leFFMPEG,
    AudioDecoderTypeCount
};

class TAudioDecoder;

// What a variant answers without an instance.
struct TAudioDecoderClass {
    TAudioDecoderType Type = adNone;
    TAudioCompressionType Compression = actNone;
    TAudioFrameTypeSet SupportedFrames;
    // The library the variant needs; none for linear PCM.
    std::optional<TCodecLibrary> Library;
    // The registry value that switches the variant.
    const char* SwitchName = nullptr;
    // The library files the variant reports, in order.
    QStringList DecoderFiles;
    std::unique_ptr<TAudioDecoder> (*Create)() = nullptr;

    // The variant's library is there and its switch is on.
    bool GetDecoderActivated() const;
};

class TAudioDecoder {
public:
    TAudioDecoder() = default;
    virtual ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    virtual const TAudioDecoderClass& GetClass() const = 0;
    // Raising is allowed: the dynamic decoder turns it into false.
    virtual bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) = 0;

    bool GetDecoderActivated() const { return GetClass().GetDecoderActivated(); }
    TAudioCompressionType GetCompressionType() const { return GetClass().Compression; }
    const TAudioFrameTypeSet& GetSupportedFrames() const { return GetClass().SupportedFrames; }
    TAudioDecoderType GetDecoderType() const { return GetClass().Type; }
    QStringList GetDecoderFiles() const { return GetClass().DecoderFiles; }
};

struct TAudioDecoderPreference {
    TAudioDecoderType Type;
    const char* DisplayName;
};

// The order of preference: G.711 and little-endian G.726 prefer FFmpeg over Intel IPP.
extern const std::array<TAudioDecoderPreference, 7> AudioDecoderPreferenceTable;

// The class of a variant; none for `adNone` or a value outside the enumeration.
const TAudioDecoderClass* GetAudioDecoderClass(TAudioDecoderType Type);
TAudioFrameTypeSet GetAudioDecoderSupportedFrames(TAudioDecoderType Type);
// A new instance of the class, without an activation check; none for `adNone`.
std::unique_ptr<TAudioDecoder> NewAudioDecoder(TAudioDecoderType Type);
// The library files of every activated variant, each once, in preference order.
QStringList GetAudioDecoderFiles();

// Keeps, for one stream, the first activated variant of the preference table that takes the
// frame's code, and replaces it when the frame type leaves its set.
class TDynamicAudioDecoder {
public:
    TDynamicAudioDecoder();
    ~TDynamicAudioDecoder();
    TDynamicAudioDecoder(const TDynamicAudioDecoder&) = delete;
    TDynamicAudioDecoder& operator=(const TDynamicAudioDecoder&) = delete;

    bool DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output);
    TAudioDecoder* Decoder() const { return decoder_.get(); }

private:
    std::unique_ptr<TAudioDecoder> decoder_;
};

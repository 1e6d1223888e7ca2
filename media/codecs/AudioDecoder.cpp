/*
 * Describes the audio decoder variants in one constant table and picks among them for the frames
 * of a stream. The class table is indexed by decoder type and holds frame codes, library, switch
 * and maker; the preference table gives the order in which variants are tried. DecodeAudioFrame of
 * the dynamic decoder drops a decoder that does not take the frame's code, selects a new one if it
 * holds none, and then passes the frame on. The instance methods of a variant read the same table
 * row through GetClass.
 */
#include "media/codecs/AudioDecoder.h"

#include "foundation/config/Config.h"
#include "media/codecs/AudioDecoderVariants.h"
#include "media/codecs/VideoDecoder.h"

namespace {

template <typename T>
std::unique_ptr<TAudioDecoder> MakeAudioDecoder() {
    return std::make_unique<T>();
}

const QStringList SpeechFiles = {QStringLiteral("KSV32SpeechCodecs.dll")};
const QStringList AudioCodecsFiles = {QStringLiteral("KSV32Codecs.dll")};
const TAudioFrameTypeSet G711Frames = {100, 101};

// The rows must stand in the order of TAudioDecoderType, because lookups use the type as the
// index. The file lists and G711Frames are defined above the table since objects of one source
// file are initialised from top to bottom and the rows copy them.
const std::array<TAudioDecoderClass, AudioDecoderTypeCount> AudioDecoderClassTable = {{
    {adNone, actNone, {}, std::nullopt, nullptr, {}, nullptr},
    {adLPCM,
     actPCM,
     {1},
     std::nullopt,
     "AudioDecoder_LPCM_Activated",
     {},
     &MakeAudioDecoder<TAudioDecoderLPCM>},
    {adAACIPP,
     actAAC,
     {800, 801},
     clCodecAAC,
     "AudioDecoder_AAC_IPP_Activated",
     {QStringLiteral("KSV32CodecAAC.dll")},
     &MakeAudioDecoder<TAudioDecoderAACIPP>},
    {adG711IPP, actG711, G711Frames, clSpeechCodecs, "AudioDecoder_G711_IPP_Activated", SpeechFiles,
     &MakeAudioDecoder<TAudioDecoderG711IPP>},
    {adG711FFMPEG, actG711, G711Frames, clCodecs, "AudioDecoder_G711_FFMPEG_Activated", AudioCodecsFiles,
     &MakeAudioDecoder<TAudioDecoderG711FFMPEG>},
    {adG726leIPP,
     actG726,
     {404, 405, 406, 407},
     clSpeechCodecs,
     "AudioDecoder_G726_IPP_Activated",
     SpeechFiles,
     &MakeAudioDecoder<TAudioDecoderG726IPP>},
    // The two G.726 classes over "KSV32Codecs.dll" share one switch.
    {adG726beFFMPEG,
     actG726,
     {400, 401, 402, 403},
     clCodecs,
     "AudioDecoder_G726_FFMPEG_Activated",
     AudioCodecsFiles,
     &MakeAudioDecoder<TAudioDecoderG726beFFMPEG>},
    {adG726leFFMPEG,
     actG726,
     {404, 405, 406, 407},
     clCodecs,
     "AudioDecoder_G726_FFMPEG_Activated",
     AudioCodecsFiles,
     &MakeAudioDecoder<TAudioDecoderG726leFFMPEG>},
}};

} // namespace

bool TAudioDecoderClass::GetDecoderActivated() const {
    if (Library && !CodecLibraries().IsLoaded(*Library))
        return false;
    return SwitchName && ReadRegistryBoolean(QString::fromLatin1(VideoDecodersRegistryKey),
                                             QString::fromLatin1(SwitchName), true);
}

TAudioDecoder::~TAudioDecoder() = default;

// Only the order among rows that share a frame code affects the choice: code 404 is tried with
// adG726leFFMPEG before adG726leIPP, while adLPCM competes with no other row.
const std::array<TAudioDecoderPreference, 7> AudioDecoderPreferenceTable = {{
    {adLPCM, "Linear PCM"},
    {adAACIPP, "AAC Intel IPP"},
    {adG711FFMPEG, "G.711 FFMPEG"},
    {adG711IPP, "G.711 Intel IPP"},
    {adG726beFFMPEG, "G.726 Big Endian FFMPEG"},
    {adG726leFFMPEG, "G.726 Little Endian FFMPEG"},
    {adG726leIPP, "G.726 Little Endian Intel IPP"},
}};

const TAudioDecoderClass* GetAudioDecoderClass(TAudioDecoderType Type) {
    // The adNone row exists but has no maker, so refusing it here keeps NewAudioDecoder from
    // calling a null pointer. The upper test keeps the index inside the table.
    if (Type == adNone || Type >= AudioDecoderTypeCount)
        return nullptr;
    return &AudioDecoderClassTable[Type];
}

TAudioFrameTypeSet GetAudioDecoderSupportedFrames(TAudioDecoderType Type) {
    const TAudioDecoderClass* c = GetAudioDecoderClass(Type);
    return c ? c->SupportedFrames : TAudioFrameTypeSet();
}

std::unique_ptr<TAudioDecoder> NewAudioDecoder(TAudioDecoderType Type) {
    const TAudioDecoderClass* c = GetAudioDecoderClass(Type);
    return c ? c->Create() : nullptr;
}

QStringList GetAudioDecoderFiles() {
    QStringList files;
    for (const TAudioDecoderPreference& row : AudioDecoderPreferenceTable) {
        const std::unique_ptr<TAudioDecoder> decoder = NewAudioDecoder(row.Type);
        if (!decoder || !decoder->GetDecoderActivated())
            continue;
        // Several variants share a file, such as the three over KSV32Codecs.dll, so a name already
        // in the list is skipped and keeps its first position.
        for (const QString& file : decoder->GetDecoderFiles())
            if (!files.contains(file))
                files.append(file);
    }
    return files;
}

namespace {

// The first activated variant of the preference table that takes the frame.
std::unique_ptr<TAudioDecoder> SelectAudioDecoder(const TAudioFrame& frame) {
    for (const TAudioDecoderPreference& row : AudioDecoderPreferenceTable) {
        if (!AudioFrameTypeSetContains(GetAudioDecoderSupportedFrames(row.Type), frame.FrameType))
            continue;
        std::unique_ptr<TAudioDecoder> decoder = NewAudioDecoder(row.Type);
        if (decoder && decoder->GetDecoderActivated())
            return decoder;
    }
    return nullptr;
}

} // namespace

TDynamicAudioDecoder::TDynamicAudioDecoder() = default;
TDynamicAudioDecoder::~TDynamicAudioDecoder() = default;

bool TDynamicAudioDecoder::DecodeAudioFrame(const TAudioFrame& Frame, TPCMAudioData& Output) {
    // A move from code 100 to 101 keeps the decoder, since both are in its set; a move from 100 to
    // 801 drops it and the next step selects again.
    if (decoder_ && !AudioFrameTypeSetContains(decoder_->GetSupportedFrames(), Frame.FrameType))
        decoder_.reset();
    if (!decoder_)
        decoder_ = SelectAudioDecoder(Frame);
    if (!decoder_)
        return false;
    try {
        return decoder_->DecodeAudioFrame(Frame, Output);
    } catch (...) {
        // A variant's exception (memory running out, a library refusing the data) fails this
        // frame only; the decoder stays for the next one.
        return false;
    }
}

// The definitions are here because the table is private to this file. They return a reference to
// the row itself, so GetSupportedFrames can hand out a reference without a copy.
#define KESTROVA_AUDIO_DECODER_CLASS(ClassName, Type)                                                        \
    const TAudioDecoderClass& ClassName::GetClass() const {                                                  \
        return AudioDecoderClassTable[Type];                                                                 \
    }

KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderLPCM, adLPCM)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderAACIPP, adAACIPP)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderG711IPP, adG711IPP)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderG711FFMPEG, adG711FFMPEG)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderG726IPP, adG726leIPP)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderG726beFFMPEG, adG726beFFMPEG)
KESTROVA_AUDIO_DECODER_CLASS(TAudioDecoderG726leFFMPEG, adG726leFFMPEG)

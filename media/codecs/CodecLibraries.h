// Codec library bindings: which codec libraries the program has, which of their entry points it
// may call, and the lock around creating and freeing codecs of the FFmpeg-based library.
//
// Every library is a binding of the platform's library registry (platform/module), asked for by
// its file name. Binding one library: load it; not there, stop. Resolve every entry point of its
// table by name. Then check the version: "GetMajorVersion" must be exported and give the accepted
// major, "GetMinorVersion" at least the accepted minor; otherwise the library is released. The
// image-conversion library is kept when it exports no "GetMajorVersion"; the JPEG Library 1.5 has
// no version entries; the graphics-card management library is kept when it exports "nvmlInit" and
// "nvmlShutdown".
//
// Contract:
//  1. `BindAll` runs once at start-up, before any decoder exists, and `SelectDecoderLibraries`
//     after it. For the process-wide `CodecLibraries()` the unit's start binds the built-in
//     libraries, the library initialisation list selects the decoder sets and the finalisation
//     list releases everything. From then on the bindings are read-only, so any thread may query them and
//     call the resolved entries. `ReleaseAll` runs at shutdown when no codec is left.
//  2. A missing or rejected library is no error: its `IsLoaded` is false and every entry it would
//     give is none. An entry missing from an accepted library is none, and the wrappers below
//     return none for it instead of calling it.
//  3. The four creation and release wrappers of "KSV32Codecs.dll" take `CodecsLock` around the one
//     library call, whatever thread makes it; nothing else is locked here. The lock exists for the
//     whole life of the object, also when the library is absent, and a wrapper whose entry is
//     missing returns without taking it.
//  4. Nothing here raises.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TLibraryHandle;

// The libraries, in the order they are bound at start-up.
enum TCodecLibrary : uint8_t {
    clCodecH263,    // "KSV32CodecH263.dll"
    clCodecH264,    // "KSV32CodecH264.dll"
    clCodecMPEG4,   // "KSV32CodecMPEG4.dll"
    clDecoders,     // "KSVDecoders.dll": fallback decoders of the three families above
    clCodecs,       // "KSV32Codecs.dll": the FFmpeg-based video and audio codecs
    clSpeechCodecs, // "KSV32SpeechCodecs.dll"
    clCodecAAC,     // "KSV32CodecAAC.dll"
    clIJL,          // "IJL15fix.dll"
    clCodecJPEG,    // "KSV32CodecJPEG.dll"
    clNVML,         // "nvml.dll": graphics-card usage
    clQuickSync,    // "KSV32QuickSync.dll"
    clCodecMxPEG,   // "KSV32CodecMxPEG.dll"
    clImageUtils,   // "KSV32ImageUtils.dll"
    CodecLibraryCount
};

// How a library is accepted once loaded.
enum class TLibraryAcceptance : uint8_t {
    laVersion,             // the version entries must give the accepted major and minor
    laVersionWhenExported, // as laVersion, but kept when "GetMajorVersion" is not exported
    laAlways,              // no version entries
    laInitAndShutdown,     // kept when "nvmlInit" and "nvmlShutdown" are both exported
};

struct TCodecLibraryDescription {
    const char* FileName;
    std::vector<const char*> Entries; // resolved in this order
    TLibraryAcceptance Acceptance;
    int32_t Major;
    int32_t MinMinor;
};

const TCodecLibraryDescription& CodecLibraryDescription(TCodecLibrary library);

// The shared-library name under which the graphics-card management library is opened from the
// system when no binding of "nvml.dll" is registered.
inline constexpr const char* NvmlSystemLibraryName = "libnvidia-ml.so.1";

// Video codec selector of "KSV32Codecs.dll" (a scoped enumeration: its names are also those of
// the compression types).
enum class TVideoCodecType : int32_t { vcH264, vcMPEG4, vcH263, vcH265, vcH264Cuda, vcH265Cuda };

struct TVideoCodecParameters {
    int32_t Threads = 1;
    int32_t ParallelDecoding = 0; // 0 or 1, hardware codecs only
    int32_t GPUIndex = 0;
    void SetDefaults() { *this = TVideoCodecParameters(); }
};

struct TAudioCodecParameters {
    int32_t Channels = 1;
    int32_t SampleRate = 8000;
    int32_t BitsPerSample = 16;
    int32_t BitRate = 64000;
    void SetDefaults() { *this = TAudioCodecParameters(); }
};

// "DecodeVideoPacket"'s return code when the codec needs more data before it can deliver a picture.
inline constexpr int32_t CodecsNeedMoreData = -11;

// Entry points of "KSV32Codecs.dll".
using TGetVersionProc = int32_t (*)();
using TCreateVideoDecoderProc = void* (*)(int32_t codec, int32_t threads, int32_t parallelDecoding,
                                          int32_t gpuIndex);
// `tag` goes in naming the packet's frame and comes back, with a picture, naming the frame that
// picture belongs to (pictures come out in display order); INT64_MIN names none.
using TDecodeVideoPacketProc = void* (*)(void* codec, const uint8_t* data, int32_t len, int32_t* width,
                                         int32_t* height, uint8_t* gotPicture, int32_t* returnCode,
                                         int64_t* tag);
using TCreateAudioDecoderProc = void* (*)(int32_t audioCodec, int32_t bitsPerCodedSample);
using TDecodeAudioPacketProc = void* (*)(void* codec, const uint8_t* data, int32_t len, uint8_t* gotSamples,
                                         int32_t* returnCode);
using TCreateAudioEncoderProc = void* (*)(int32_t audioCodec, int32_t channels, int32_t sampleRate,
                                          int32_t bitsPerSample, int32_t bitRate);
// The lengths go in as the bytes offered and the room, and come back as the bytes consumed and
// produced. 0: success; 1: more input needed; anything else: failure.
using TEncodeAudioPacketProc = int32_t (*)(void* codec, const uint8_t* input, int32_t* inputLen,
                                           uint8_t* output, int32_t* outputLen);
// Plane `plane` of a picture or sample frame; false (and none, 0) for a plane it does not have.
// For samples the line size is the number of bytes of 16-bit PCM the frame holds.
using TGetAVFrameDataProc = bool (*)(void* frame, int32_t plane, uint8_t** data, int32_t* lineSize);
using TFreeAVFrameProc = void (*)(void* frame);
using TFreeAVCodecProc = void (*)(void* codec);
// Converts a decoded picture of `codec`, whatever its pixel format, into 24-bit BGR rows of
// width x height pixels starting at `destination`, `destinationStride` bytes apart (negative for
// rows stored bottom-up). The codec keeps its conversion context from picture to picture. False
// when the picture cannot be converted (none, no size, or a size other than width x height).
using TConvertAVFrameToBGRProc = bool (*)(void* codec, void* frame, uint8_t* destination,
                                          int32_t destinationStride, int32_t width, int32_t height);
// The three planes of a decoded picture that an encoder can take as they are: 8-bit 4:2:0 with
// limited range and a matrix read as BT.601 (YUV420Picture.h). False, with none, for any other
// picture.
using TGetAVFrameYUV420Proc = bool (*)(void* frame, const uint8_t** planes, int32_t* pitches);

// How many pictures a video codec holds back at this moment before it gives one out; 0 for none.
// "DecodeVideoPacket" with no data (none, 0) then gives them one by one, and answers
// `CodecsEndOfStream` when none is left, after which the codec takes a new stream.
using TGetVideoDecodingLatencyProc = int32_t (*)(void* codec);
// "DecodeVideoPacket"'s return code when a drain has no picture left (FFmpeg's AVERROR_EOF).
inline constexpr int32_t CodecsEndOfStream = -541478725;

// Entry points of the per-family decoder libraries.
struct TDecoderVideoParameters {
    int32_t Width;
    int32_t Height;
    int32_t Reserved;
    int32_t Ready; // non-zero once the decoder can deliver pictures
};
using TCreateDecoderProc = void* (*)();
using TFreeDecoderProc = void (*)(void* decoder);
// 0: picture decoded; 1: more data needed; 2 or 3: accepted, check the video parameters.
using TDecodeDataProc = int32_t (*)(void* decoder, const uint8_t* data, int32_t len, uint8_t* destination,
                                    int32_t ready);
using TGetVideoParametersProc = bool (*)(void* decoder, TDecoderVideoParameters* parameters);
using TChangeVideoDecodingSpeedProc = bool (*)(void* decoder, int32_t speed);

// Entry points of "KSV32CodecJPEG.dll".
using TJPEGCreateDecoderProc = void* (*)();
using TJPEGFreeDecoderProc = void (*)(void* decoder);
// Reads the header only.
using TJPEGReadProc = bool (*)(void* decoder, const uint8_t* data, int32_t len, int32_t* width,
                               int32_t* height);
// Writes 24-bit BGR rows top-down, 4-byte aligned, into a picture of the size "JPEGRead" gave.
using TJPEGDecodeProc = bool (*)(void* decoder, const uint8_t* data, int32_t len, uint8_t* destination);

// Encoder entries of "KSV32CodecJPEG.dll". `JPEGEncode` takes 24-bit BGR rows top-down, each
// padded to a multiple of 4 bytes (pixel layout 1, the only one), and a quality of 1 to 100.
// `len` goes in as the room at `output` and comes back as the JPEG's length; when the room is too
// small the result is false and `len` holds the length needed (0 for any other failure).
using TJPEGCreateEncoderProc = void* (*)();
using TJPEGFreeEncoderProc = void (*)(void* encoder);
using TJPEGEncodeProc = bool (*)(void* encoder, const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t pixelLayout, int32_t quality, uint8_t* output, int32_t* len);

// Encoder entries of the per-family libraries ("H264..." and "MPEG4...").
struct TEncoderGeneralParameters {
    int32_t Width;
    int32_t Height;
    int32_t FrameRate;
    int32_t RateControl; // 0 constant quality, 1 bit rate
    int32_t Bitrate;     // bits per second
    int32_t Quality;
    int32_t IDistance; // frames from one key frame to the next
};
using TCreateEncoderProc = void* (*)();
using TFreeEncoderProc = void (*)(void* encoder);
// False when the codec refuses the parameters; the encoder then encodes nothing.
using TSetGeneralEncodingParametersProc = bool (*)(void* encoder, TEncoderGeneralParameters parameters);
// Encodes one picture of the parameters' size: 24-bit BGR rows top-down, each padded to a multiple
// of 4 bytes, `imageSize` bytes in all. `len` goes in as the room the caller has and comes back as
// the encoded length, which may exceed that room. 0: success; anything else: failure.
using TEncodeDataProc = int32_t (*)(void* encoder, const uint8_t* pixels, int32_t imageSize, int32_t* len);
// Encodes one picture of the parameters' size given as its three 8-bit 4:2:0 planes (limited range,
// BT.601; YUV420Picture.h), `pitches` bytes a row each, as "EncodeData" does.
using TEncodeYUV420Proc = int32_t (*)(void* encoder, const uint8_t* const* planes, const int32_t* pitches,
                                      int32_t* len);
// Copies the frame the last encode call made into `output` (room `len`); the frame type is 1 for
// a key frame and 2 for any other. False without a frame or when it does not fit.
using TGetEncodedDataProc = bool (*)(void* encoder, uint8_t* output, int32_t len, int32_t* frameType);

// Entry points of "KSV32QuickSync.dll".
enum TQuickSyncCodec : int32_t { qcH264 = 0, qcH265 = 1 };
// 0: a picture is ready; 2: more data needed; anything else: failure.
enum : int32_t { QuickSyncPictureReady = 0, QuickSyncNeedMoreData = 2 };
using TQuickSyncCreateVideoDecoderProc = void* (*)(int32_t codec);
using TQuickSyncFreeVideoDecoderProc = void (*)(void* decoder);
// `reserved` is set to 0 by the caller. The picture is NV12: `luma` rows `pitch` bytes apart, and
// the interleaved chroma plane from `luma` + `pitch` x `surfaceHeight`, with the same pitch. The
// surface belongs to the decoder and stays valid until its next call.
using TQuickSyncDecodeVideoFrameProc = int32_t (*)(void* decoder, const uint8_t* data, int32_t len,
                                                   bool keyFrame, int32_t* reserved, uint8_t** luma,
                                                   int32_t* width, int32_t* height, int32_t* pitch,
                                                   int32_t* surfaceHeight);

// An entry point in the form the library registry keeps it.
template <typename Fn>
TLibraryEntry AsLibraryEntry(Fn fn) {
    return reinterpret_cast<TLibraryEntry>(fn);
}

// A version entry of a library compiled into the program: it always reports `N`.
template <int32_t N>
int32_t ConstantVersion() {
    return N;
}

// One library: its handle when loaded and accepted, and its entries in table order.
class TCodecLibraryBinding {
public:
    explicit TCodecLibraryBinding(TCodecLibrary library);
    ~TCodecLibraryBinding();
    TCodecLibraryBinding(const TCodecLibraryBinding&) = delete;
    TCodecLibraryBinding& operator=(const TCodecLibraryBinding&) = delete;

    void Bind();
    void Release();
    bool IsLoaded() const { return handle_ != nullptr; }
    QString FileName() const;
    // The entry `name`; none when the library is not loaded, does not export it, or `name` is
    // not in its table.
    TLibraryEntry Entry(const char* name) const;
    template <typename Fn>
    Fn Proc(const char* name) const {
        return reinterpret_cast<Fn>(Entry(name));
    }

private:
    bool Accept() const;

    TCodecLibrary library_;
    TLibraryHandle* handle_ = nullptr;
    std::vector<TLibraryEntry> entries_;
};

// The decoder entries of one family, taken from the library that the selection chose.
struct TVideoDecoderEntries {
    bool Available = false;
    QString FileName;
    TCreateDecoderProc CreateDecoder = nullptr;
    TFreeDecoderProc FreeDecoder = nullptr;
    TDecodeDataProc DecodeData = nullptr;
    TGetVideoParametersProc GetVideoParameters = nullptr;
    TChangeVideoDecodingSpeedProc ChangeVideoDecodingSpeed = nullptr; // H.264 only
};

// The encoder entries of one family; only the family's own library has them.
struct TVideoEncoderEntries {
    bool Available = false;
    QString FileName;
    TLibraryEntry CreateEncoder = nullptr;
    TLibraryEntry FreeEncoder = nullptr;
    TLibraryEntry SetGeneralEncodingParameters = nullptr;
    TLibraryEntry EncodeData = nullptr;
    TLibraryEntry GetEncodedData = nullptr;
    TLibraryEntry EncodeYUV420 = nullptr; // optional: without it pictures go in as BGR
};

class TCodecLibraries {
public:
    TCodecLibraries();
    ~TCodecLibraries();
    TCodecLibraries(const TCodecLibraries&) = delete;
    TCodecLibraries& operator=(const TCodecLibraries&) = delete;

    void BindAll();
    // Each family takes its decoders from its own library when loaded, else from
    // "KSVDecoders.dll" when loaded, else stays unavailable; encoders come only from the
    // family's own library.
    void SelectDecoderLibraries();
    void SelectH263DecoderLibrary();
    void SelectH264Libraries();
    void SelectMPEG4Libraries();
    // Clears the selections and releases every library.
    void ReleaseAll();

    bool IsLoaded(TCodecLibrary library) const { return bindings_[library]->IsLoaded(); }
    const TCodecLibraryBinding& Library(TCodecLibrary library) const { return *bindings_[library]; }

    const TVideoDecoderEntries& H263Decoder() const { return h263Decoder_; }
    const TVideoDecoderEntries& H264Decoder() const { return h264Decoder_; }
    const TVideoDecoderEntries& MPEG4Decoder() const { return mpeg4Decoder_; }
    const TVideoEncoderEntries& H264Encoder() const { return h264Encoder_; }
    const TVideoEncoderEntries& MPEG4Encoder() const { return mpeg4Encoder_; }

    // Codec handles, none on failure or when the entry is missing.
    void* CodecsCreateVideoDecoder(TVideoCodecType codec, const TVideoCodecParameters& parameters);
    void* CodecsCreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample);
    void* CodecsCreateAudioEncoder(int32_t audioCodec, const TAudioCodecParameters& parameters);
    // Nothing for none.
    void CodecsFreeCodec(void* codec);

    std::mutex& CodecsLock() { return codecsLock_; }

private:
    TVideoDecoderEntries SelectDecoders(TCodecLibrary own, const char* prefix, bool hasSpeedEntry) const;
    TVideoEncoderEntries SelectEncoders(TCodecLibrary own, const char* prefix) const;

    std::mutex codecsLock_;
    std::array<std::unique_ptr<TCodecLibraryBinding>, CodecLibraryCount> bindings_;
    TVideoDecoderEntries h263Decoder_;
    TVideoDecoderEntries h264Decoder_;
    TVideoDecoderEntries mpeg4Decoder_;
    TVideoEncoderEntries h264Encoder_;
    TVideoEncoderEntries mpeg4Encoder_;
};

// The process-wide bindings that decoders, encoders and image operations use.
TCodecLibraries& CodecLibraries();

bool IsCodecH263LibraryLoaded();
bool IsCodecH264LibraryLoaded();
bool IsCodecMPEG4LibraryLoaded();
bool IsDecodersLibraryLoaded();
bool IsCodecsLibraryLoaded();
bool IsSpeechCodecsLibraryLoaded();
bool IsCodecAACLibraryLoaded();
bool IsIJLLibraryLoaded();
bool IsCodecJPEGLibraryLoaded();
bool IsNVMLLibraryLoaded();
bool IsQuickSyncLibraryLoaded();
bool IsCodecMxPEGLibraryLoaded();
bool IsImageUtilsLibraryLoaded();

bool IsH263DecoderAvailable();
QString GetH263DecoderFile();
bool IsH264DecoderAvailable();
QString GetH264DecoderFile();
bool IsMPEG4DecoderAvailable();
QString GetMPEG4DecoderFile();

void* CodecsCreateVideoDecoder(TVideoCodecType codec, const TVideoCodecParameters& parameters);
void* CodecsCreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample);
void* CodecsCreateAudioEncoder(int32_t audioCodec, const TAudioCodecParameters& parameters);
void CodecsFreeCodec(void* codec);

// Video decoders: the abstract decoder that turns one compressed video frame into a picture, the
// class-level description of every variant, the factory and preference table that choose among
// them, and the dynamic decoder that keeps the right variant for a stream.
//
// Contract:
//  1. A decoder, and the dynamic decoder that owns it, is created, used and destroyed by one
//     thread at a time (the caller's worker). The one exception is `RequestRecreation`, which any
//     thread (the hardware decoding manager's) may call; the flag is atomic and only ever set.
//  2. Decoding never raises to its caller: every call answers `drOK` (a picture was written into
//     the output bitmap), `drNotEnoughData` (the codec took the data but needs more before it can
//     deliver a picture; nothing was written) or `drFailed` (anything else; the output's content
//     is then undefined). The dynamic decoder also turns an exception raised inside a variant
//     into `drFailed`.
//  3. Each variant is switched by one Boolean value under "Software\Kestrova\Global\Codecs" (on
//     when the value is missing), read at every question and never cached, so switching a variant
//     off takes effect at the next selection; a decoder already in use keeps working.
//  4. The output bitmap belongs to the caller. Each decode sizes it to the picture, keeping its
//     memory when the size does not change, with the rows in the variant's orientation.
//  5. A decoder may hold pictures back (reordering, frame threads): `GetFrameDecodingLatency` says
//     how many at that moment. The decoding stage takes them out with `DrainVideoFrame` at the end
//     of a recording and before a jump: each call gives one held picture (`drOK`) until the
//     decoder holds none (`drNotEnoughData`); the decoder then takes the next frames as a new
//     stream, from a key frame. A frame given before the drain ran out drops the pictures still
//     held.
//  6. Pictures come out in display order, which is not the order frames go in, so the picture a
//     call delivers may belong to an earlier frame. Each frame goes in with a tag of the caller's
//     choosing, and `PictureTag` names the frame whose picture the last `drOK` delivered:
//     `NoFrameTag` when the variant cannot tell (a library that does not carry it) or the frame
//     went in without one. Variants that never hold pictures back answer the frame's own tag.
//  7. A caller that can take a picture as 4:2:0 planes (`DecodeVideoFrameYUV420`) gets them from
//     the variants that have the picture in that form with the colours the encoders take, and a
//     BGR bitmap from every other variant or picture.
#pragma once

#include "media/codecs/YUV420Picture.h"

#include "media/frames/MediaFrame.h"
#include "media/frames/VideoFrameMetadata.h"
#include "media/frames/VideoPostProcessing.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class TFastDIB;

enum TDecodeResult : uint8_t { drOK, drNotEnoughData, drFailed };

// The tag of a picture whose frame is not known.
inline constexpr int64_t NoFrameTag = INT64_MIN;

// The row order of the bitmaps a variant produces.
enum TBitmapOrientation : uint8_t { boBottomUp, boTopDown };

enum TVideoDecoderType : uint8_t {
    vdNone,
    vdJPEGIJL15,
    vdJPEGIPP,
    vdJPEGNative,
    vdH263IPP,
    vdH263FFMPEG,
    vdH264IPP,
    vdH264FFMPEG,
    vdH264QuickSync,
    vdH264Cuda,
    vdH265FFMPEG,
    vdH265QuickSync,
    vdH265Cuda,
    vdMPEG4IPP,
    vdMPEG4FFMPEG,
    vdMxPEG,
    VideoDecoderTypeCount
};

// The registry key that holds the switch of every variant.
inline constexpr const char* VideoDecodersRegistryKey = "Software\\Kestrova\\Global\\Codecs";

class TVideoDecoder;

// What a variant answers without an instance.
struct TVideoDecoderClass {
    TVideoDecoderType Type = vdNone;
    TVideoCompressionType Compression = vcNone;
    TVideoFrameTypeSet SupportedFrames;
    TBitmapOrientation Orientation = boBottomUp;
    // The registry value that switches the variant.
    const char* SwitchName = nullptr;
    // The process-wide decoding settings that must also be on (hardware variants); none for the
    // software ones.
    bool (*HardwareEnabled)() = nullptr;
    // The library files the variant needs, in the order it reports them.
    QStringList (*GetDecoderFiles)() = nullptr;
    // A new instance; none for `vdNone` only.
    std::unique_ptr<TVideoDecoder> (*Create)() = nullptr;

    bool GetDecoderActivated() const;
};

class TVideoDecoder {
public:
    TVideoDecoder() = default;
    virtual ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    virtual bool IsInitialized() const { return false; }
    virtual int32_t GetFrameDecodingLatency() const { return 0; }
    virtual const TVideoDecoderClass& GetClass() const = 0;

    // The common contract: a missing output, an uninitialised decoder or an empty frame fails;
    // the metadata block is parsed into `FrameMetadata` and stripped; the rest goes to the
    // variant; a picture is post-processed as the block asks.
    // `tag` names the frame; the picture delivered may be an earlier frame's (see PictureTag).
    TDecodeResult DecodeVideoFrame(const TVideoFrame& frame, TFastDIB* output, int64_t tag = NoFrameTag);
    // Decodes a frame only so that the frames after it decode: the caller wants no picture of it,
    // so variants skip making one where they can (the FFmpeg ones skip the BGR conversion) and the
    // others decode into a bitmap of their own. Results as DecodeVideoFrame; drOK delivers
    // nothing.
    TDecodeResult PassVideoFrame(const TVideoFrame& frame, int64_t tag = NoFrameTag);
    // Decodes as DecodeVideoFrame, but a variant that has the picture as 8-bit 4:2:0 planes in the
    // colours the video encoders take (YUV420Picture.h) hands those planes over instead of
    // converting them: `planes` then points at them, valid until the decoder's next call, and
    // `output` is left alone. Otherwise (other variants and pictures, and frames whose metadata
    // asks for post-processing) `planes` stays empty and the picture is in `output`.
    TDecodeResult DecodeVideoFrameYUV420(const TVideoFrame& frame, TFastDIB* output, TYUV420Picture& planes,
                                         int64_t tag = NoFrameTag);

    // Gives one picture the decoder still holds back (see the contract); a missing output or an
    // uninitialised decoder fails.
    TDecodeResult DrainVideoFrame(TFastDIB* output);
    // The tag of the frame whose picture the last drOK delivered (see the contract).
    int64_t PictureTag() const { return pictureTag_; }

    // Applies the post-processing that the last frame's metadata block asks for.
    void PostProcessFrame(TFastDIB& output);
    void RequestRecreation() { recreationRequested_.store(true, std::memory_order_relaxed); }
    bool RecreationRequested() const { return recreationRequested_.load(std::memory_order_relaxed); }
    const TVideoFrameMetadataList& FrameMetadata() const { return frameMetadata_; }

protected:
    // Decodes the codec data of a frame whose metadata block is already stripped (`len` > 0).
    // Raising is allowed: the dynamic decoder turns it into `drFailed`.
    virtual TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len,
                                     TFastDIB& output) = 0;
    // Gives one held-back picture; the variants that hold none answer `drNotEnoughData`.
    virtual TDecodeResult DrainData(TFastDIB&) { return drNotEnoughData; }
    // False while PassVideoFrame runs: a variant may then answer drOK without writing the output.
    bool PictureWanted() const { return pictureWanted_; }
    // Where DecodeData may give the picture as planes instead of writing the output (see
    // DecodeVideoFrameYUV420); none when only a bitmap will do.
    TYUV420Picture* PlanesWanted() const { return planesWanted_; }
    // The tag of the frame DecodeData decodes; NoFrameTag while DrainData runs.
    int64_t FrameTag() const { return frameTag_; }
    // Names the frame of the picture DecodeData or DrainData delivers; without it a picture of
    // DecodeData is the frame's own and one of DrainData unknown.
    void SetPictureTag(int64_t tag) { pictureTag_ = tag; }

private:
    bool pictureWanted_ = true;
    TYUV420Picture* planesWanted_ = nullptr;
    int64_t frameTag_ = NoFrameTag;
    int64_t pictureTag_ = NoFrameTag;
    TVideoFrameMetadataList frameMetadata_;
    TVideoPostProcessing postProcessing_;
    std::atomic<bool> recreationRequested_{false};
    // The bitmap of PassVideoFrame for variants that always make a picture; made on first use.
    std::unique_ptr<TFastDIB> passOutput_;
};

// A decoder over one handle of a codec library, which the derived class creates in its constructor
// and gives back in its destructor; initialised exactly while it has one.
class TVideoDecoderWithHandle : public TVideoDecoder {
public:
    bool IsInitialized() const override { return handle_ != nullptr; }

protected:
    // Out of line: the base's members need the whole picture type.
    explicit TVideoDecoderWithHandle(void* handle = nullptr);

    void* handle_ = nullptr;
};

struct TVideoDecoderPreference {
    TVideoDecoderType Type;
    const char* DisplayName;
};

// The order of preference within each codec family.
extern const std::array<TVideoDecoderPreference, 15> VideoDecoderPreferenceTable;

// The class of a variant; none for `vdNone` or a value outside the enumeration.
const TVideoDecoderClass* GetVideoDecoderClass(TVideoDecoderType type);
TVideoFrameTypeSet GetVideoDecoderSupportedFrames(TVideoDecoderType type);
// A new instance when the variant is switched on; it may still be uninitialised (library
// missing), which callers check with `IsInitialized`.
std::unique_ptr<TVideoDecoder> CreateVideoDecoder(TVideoDecoderType type);
// The library files of every variant that can be created and initialised on this machine, each
// once, in preference order: only files that lie beside the program and were loaded, so that
// copying them copies exactly what works (libraries built into the program have no file).
// Creates and frees a real decoder of every such variant.
QStringList GetVideoDecoderFiles();

// Keeps, for one stream, the first switched-on and working variant of the preference table that
// takes the frame's code, and replaces it when the codec changes, when the hardware manager asks
// for it, or when key frames keep failing.
class TDynamicVideoDecoder {
public:
    TDynamicVideoDecoder();
    ~TDynamicVideoDecoder();
    TDynamicVideoDecoder(const TDynamicVideoDecoder&) = delete;
    TDynamicVideoDecoder& operator=(const TDynamicVideoDecoder&) = delete;

    // Keeps or replaces the decoder for this frame; true when one is present afterwards.
    bool PrepareDecoder(const TVideoFrame& frame);
    TDecodeResult DecodeVideoFrame(const TVideoFrame& frame, TFastDIB* output, int64_t tag = NoFrameTag);
    // TVideoDecoder::PassVideoFrame through the decoder kept for this frame, counted like a decode.
    TDecodeResult PassVideoFrame(const TVideoFrame& frame, int64_t tag = NoFrameTag);
    // TVideoDecoder::DecodeVideoFrameYUV420 through the decoder kept for this frame, counted like a
    // decode.
    TDecodeResult DecodeVideoFrameYUV420(const TVideoFrame& frame, TFastDIB* output, TYUV420Picture& planes,
                                         int64_t tag = NoFrameTag);
    // The pictures the current decoder holds back at this moment; 0 without one.
    int32_t GetFrameDecodingLatency() const;
    // One picture the current decoder still holds back (see the contract); `drNotEnoughData`
    // without a decoder or when none is held. Never raises.
    TDecodeResult DrainVideoFrame(TFastDIB* output);
    // TVideoDecoder::PictureTag of the current decoder; NoFrameTag without one.
    int64_t PictureTag() const;

    TVideoDecoder* Decoder() const { return decoder_.get(); }
    int32_t KeyFrameFailures() const { return keyFrameFailures_; }

private:
    void UpdateDecoder(const TVideoFrame& frame);
    template <typename TDecode>
    TDecodeResult Decode(const TVideoFrame& frame, TDecode decode);

    std::unique_ptr<TVideoDecoder> decoder_;
    int32_t keyFrameFailures_ = 0;
};

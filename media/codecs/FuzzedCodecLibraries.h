// Test support for fuzz targets: stand-ins of the video decoders of "KSV32Codecs.dll" and of the
// encoder of "KSV32CodecAAC.dll" whose answers come from the bytes they are given, so that a target
// can search the logic around the codecs (decoder replacement, picture sizes, re-encoding, file
// splits, failures reported) without the set-up of a real codec for every input: the real H.264
// and H.265 decoders and the AAC encoder each start with a context of more than half a megabyte,
// which costs more than the rest of an input. A real codec cannot be kept from one input to the
// next instead: it keeps what it read (parameter sets, pictures held back) through a flush, so an
// input's outcome would depend on the inputs before it.
//
// The stand-in libraries hold the real ones and give out a stand-in codec only while `Real` is
// false when a codec is created; every other handle goes to the real library's entries, so the
// sound decoders and encoders of the codecs library stay real, and an input may switch `Real`
// before it creates its codecs (a target keeps the real codecs on a share of its inputs).
//
// A stand-in video decoder answers each packet by its last byte b: b % 8 == 0 fails (damaged data),
// b % 8 == 1 asks for more data, anything else gives a picture of the packet's own frame (no
// picture is held back). The picture size comes from the two bytes before the last, 1 to 64 by 1
// to 48 pixels, on the decoder's first picture and on every packet with b % 32 == 2 (a stream whose
// size changes); the other pictures keep the decoder's size. A picture is 8-bit 4:2:0 with the
// colours the encoders take, except when b % 32 == 3 (a picture only the BGR conversion takes).
// A stand-in AAC encoder takes the sample rates and channel counts the real one takes, holds its
// first block back and gives one unit per block after it, the codec's start-up first, and two
// units at the end of the stream; each unit is a few bytes of the block's samples.
//
// Contract: header-only; `Bind` runs once, on the fuzz target's one thread, before any codec
// exists; the handles live on that thread and nothing locks.
#pragma once

#include "foundation/fs/FuzzedInputHash.h"
#include "media/codecs/AACCodecLibrary.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegCodecsLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

// Whether an input runs on the real codecs rather than their stand-ins: one input in 32, by bits 24
// to 28 of its hash (FuzzedInputHash), so that the real bindings stay searched.
inline bool FuzzedRealCodecs(std::uint32_t Hash) {
    return ((Hash >> 24) & 31) == 0;
}

class TFuzzedCodecLibraries {
public:
    // Whether the codecs created from now on are the real ones.
    static inline bool Real = true;

    // Binds the program's libraries with the stand-ins in place of the two real ones.
    static void Bind() {
        CodecLibraries().ReleaseAll();
        RegisterBuiltInCodecLibraries();
        codecs_ = FFmpegCodecsLibraryBinding();
        aac_ = AACCodecLibraryBinding();
        RegisterLibraryBinding(CodecsBinding());
        RegisterLibraryBinding(AACBinding());
        CodecLibraries().BindAll();
        CodecLibraries().SelectDecoderLibraries();
    }

    // The stand-in codecs and pictures alive; an input leaves none.
    static std::size_t Alive() { return fakes_.size(); }

private:
    struct TVideoCodec {
        std::int32_t Width = 0;
        std::int32_t Height = 0;
    };
    // A picture laid out as FFmpeg allocates its pictures: rows 64 bytes apart at least, the rows
    // counted up to a multiple of 32, and 64 bytes more after each plane, as the conversions read
    // whole blocks past the end of a row and past the last row.
    struct TPicture {
        std::int32_t Width;
        std::int32_t Height;
        bool YUV420;
        std::vector<std::uint8_t> Samples; // the luma plane, then the two chroma planes
        std::int32_t Pitch(int plane) const {
            return ((plane == 0 ? Width : (Width + 1) / 2) + 63) / 64 * 64;
        }
        std::size_t PlaneBytes(int plane) const {
            const std::int32_t rows = plane == 0 ? Height : (Height + 1) / 2;
            return std::size_t(Pitch(plane)) * ((rows + 31) / 32 * 32) + 64;
        }
        std::uint8_t* Plane(int plane) {
            return Samples.data() + (plane == 0 ? 0 : PlaneBytes(0) + (plane - 1) * PlaneBytes(1));
        }
    };
    struct TAACEncoder {
        std::int32_t Channels = 0;
        std::int32_t Blocks = 0;
        std::int32_t Units = 0;
        bool Ended = false;
        std::vector<std::vector<std::uint8_t>> Pending;
    };

    static inline TLibraryBinding codecs_;
    static inline TLibraryBinding aac_;
    static inline std::unordered_set<const void*> fakes_;

    template <typename Fn>
    static Fn RealEntry(const TLibraryBinding& binding, const char* name) {
        return reinterpret_cast<Fn>(binding.EntryPoints.value(name));
    }
    static bool Fake(const void* handle) { return handle && fakes_.count(handle) != 0; }
    template <typename T>
    static T* Adopt(std::unique_ptr<T> fake) {
        fakes_.insert(fake.get());
        return fake.release();
    }

    // "KSV32Codecs.dll".
    static void* CreateVideoDecoder(std::int32_t codec, std::int32_t threads, std::int32_t parallel,
                                    std::int32_t gpu) {
        const auto type = TVideoCodecType(codec);
        if (Real || IsHardware(type) || codec < 0 || codec > std::int32_t(TVideoCodecType::vcH265Cuda))
            return RealEntry<TCreateVideoDecoderProc>(codecs_, "CreateVideoDecoder")(codec, threads, parallel,
                                                                                     gpu);
        return Adopt(std::make_unique<TVideoCodec>());
    }
    static bool IsHardware(TVideoCodecType type) {
        return type == TVideoCodecType::vcH264Cuda || type == TVideoCodecType::vcH265Cuda;
    }
    // Fills `samples` with the `len` bytes at `data` over and over: the bytes once, then copies of
    // what is filled that double it, a few block copies instead of a step per sample.
    static void FillRepeating(std::vector<std::uint8_t>& samples, const std::uint8_t* data, std::size_t len) {
        const std::size_t size = samples.size();
        std::size_t filled = std::min(len, size);
        std::memcpy(samples.data(), data, filled);
        while (filled < size) {
            const std::size_t step = std::min(filled, size - filled);
            std::memcpy(samples.data() + filled, samples.data(), step);
            filled += step;
        }
    }
    static void* DecodeVideoPacket(void* handle, const std::uint8_t* data, std::int32_t len,
                                   std::int32_t* width, std::int32_t* height, std::uint8_t* gotPicture,
                                   std::int32_t* returnCode, std::int64_t* tag) {
        if (!Fake(handle))
            return RealEntry<TDecodeVideoPacketProc>(codecs_, "DecodeVideoPacket")(
                handle, data, len, width, height, gotPicture, returnCode, tag);
        *width = 0;
        *height = 0;
        *gotPicture = 0;
        if (!data || len <= 0) {
            *returnCode = CodecsEndOfStream;
            return nullptr;
        }
        const std::uint8_t answer = data[len - 1];
        if (answer % 8 == 0) {
            *returnCode = -1094995529; // FFmpeg's AVERROR_INVALIDDATA
            return nullptr;
        }
        if (answer % 8 == 1) {
            *returnCode = CodecsNeedMoreData;
            return nullptr;
        }
        auto* codec = static_cast<TVideoCodec*>(handle);
        if (codec->Width == 0 || answer % 32 == 2) {
            codec->Width = 1 + (len >= 2 ? data[len - 2] : 0) % 64;
            codec->Height = 1 + (len >= 3 ? data[len - 3] : 0) % 48;
        }
        auto picture = std::make_unique<TPicture>();
        picture->Width = codec->Width;
        picture->Height = codec->Height;
        picture->YUV420 = answer % 32 != 3;
        picture->Samples.resize(picture->PlaneBytes(0) + 2 * picture->PlaneBytes(1));
        FillRepeating(picture->Samples, data, std::size_t(len));
        *width = picture->Width;
        *height = picture->Height;
        *gotPicture = 1;
        *returnCode = 0;
        return Adopt(std::move(picture));
    }
    static bool ConvertAVFrameToBGR(void* handle, void* frame, std::uint8_t* destination, std::int32_t stride,
                                    std::int32_t width, std::int32_t height) {
        if (!Fake(frame))
            return RealEntry<TConvertAVFrameToBGRProc>(codecs_, "ConvertAVFrameToBGR")(
                handle, frame, destination, stride, width, height);
        auto* picture = static_cast<TPicture*>(frame);
        if (!destination || width != picture->Width || height != picture->Height)
            return false;
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = destination + std::intptr_t(y) * stride;
            const std::uint8_t* luma = picture->Plane(0) + std::size_t(y) * picture->Pitch(0);
            const std::uint8_t* u = picture->Plane(1) + std::size_t(y / 2) * picture->Pitch(1);
            const std::uint8_t* v = picture->Plane(2) + std::size_t(y / 2) * picture->Pitch(2);
            for (std::int32_t x = 0; x < width; ++x) {
                row[3 * x] = std::uint8_t((luma[x] + u[x / 2]) / 2);
                row[3 * x + 1] = luma[x];
                row[3 * x + 2] = std::uint8_t((luma[x] + v[x / 2]) / 2);
            }
        }
        return true;
    }
    static bool GetAVFrameYUV420(void* frame, const std::uint8_t** planes, std::int32_t* pitches) {
        if (!Fake(frame))
            return RealEntry<TGetAVFrameYUV420Proc>(codecs_, "GetAVFrameYUV420")(frame, planes, pitches);
        auto* picture = static_cast<TPicture*>(frame);
        for (int plane = 0; plane < 3; ++plane) {
            planes[plane] = picture->YUV420 ? picture->Plane(plane) : nullptr;
            pitches[plane] = picture->YUV420 ? picture->Pitch(plane) : 0;
        }
        return picture->YUV420;
    }
    static bool GetAVFrameData(void* frame, std::int32_t plane, std::uint8_t** data, std::int32_t* lineSize) {
        if (!Fake(frame))
            return RealEntry<TGetAVFrameDataProc>(codecs_, "GetAVFrameData")(frame, plane, data, lineSize);
        auto* picture = static_cast<TPicture*>(frame);
        const bool has = plane >= 0 && plane < 3;
        *data = has ? picture->Plane(plane) : nullptr;
        *lineSize = has ? picture->Pitch(plane) : 0;
        return has;
    }
    static std::int32_t GetVideoDecodingLatency(void* handle) {
        if (!Fake(handle))
            return RealEntry<TGetVideoDecodingLatencyProc>(codecs_, "GetVideoDecodingLatency")(handle);
        return 0;
    }
    static void FreeAVFrame(void* frame) {
        if (!Fake(frame))
            return RealEntry<TFreeAVFrameProc>(codecs_, "FreeAVFrame")(frame);
        fakes_.erase(frame);
        delete static_cast<TPicture*>(frame);
    }
    static void FreeAVCodec(void* handle) {
        if (!Fake(handle))
            return RealEntry<TFreeAVCodecProc>(codecs_, "FreeAVCodec")(handle);
        fakes_.erase(handle);
        delete static_cast<TVideoCodec*>(handle);
    }

    static TLibraryBinding CodecsBinding() {
        TLibraryBinding binding = codecs_;
        binding.EntryPoints["CreateVideoDecoder"] =
            AsLibraryEntry<TCreateVideoDecoderProc>(&CreateVideoDecoder);
        binding.EntryPoints["DecodeVideoPacket"] = AsLibraryEntry<TDecodeVideoPacketProc>(&DecodeVideoPacket);
        binding.EntryPoints["ConvertAVFrameToBGR"] =
            AsLibraryEntry<TConvertAVFrameToBGRProc>(&ConvertAVFrameToBGR);
        binding.EntryPoints["GetAVFrameYUV420"] = AsLibraryEntry<TGetAVFrameYUV420Proc>(&GetAVFrameYUV420);
        binding.EntryPoints["GetAVFrameData"] = AsLibraryEntry<TGetAVFrameDataProc>(&GetAVFrameData);
        binding.EntryPoints["GetVideoDecodingLatency"] =
            AsLibraryEntry<TGetVideoDecodingLatencyProc>(&GetVideoDecodingLatency);
        binding.EntryPoints["FreeAVFrame"] = AsLibraryEntry<TFreeAVFrameProc>(&FreeAVFrame);
        binding.EntryPoints["FreeAVCodec"] = AsLibraryEntry<TFreeAVCodecProc>(&FreeAVCodec);
        return binding;
    }

    // "KSV32CodecAAC.dll": the encoder entries.
    static constexpr std::int32_t BlockSamples = 1024;
    static constexpr std::int32_t MaxUnitBytesPerChannel = 768;

    static void* CreateEncoder() {
        if (Real)
            return RealEntry<TAACCreateProc>(aac_, "AACCreateEncoder")();
        return Adopt(std::make_unique<TAACEncoder>());
    }
    static void FreeEncoder(void* handle) {
        if (!Fake(handle))
            return RealEntry<TAACFreeProc>(aac_, "AACFreeEncoder")(handle);
        fakes_.erase(handle);
        delete static_cast<TAACEncoder*>(handle);
    }
    // The rates of the AAC sampling frequency table, which the real encoder takes.
    static bool AACRate(std::int32_t rate) {
        static constexpr std::int32_t Rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
        return std::find(std::begin(Rates), std::end(Rates), rate) != std::end(Rates);
    }
    static bool InitEncoder(void* handle, std::int32_t sampleRate, std::int32_t channels,
                            std::int32_t bitRate, bool stereo, std::int32_t* blockSize,
                            std::int32_t* maxOutput) {
        if (!Fake(handle))
            return RealEntry<TAACInitEncoderProc>(aac_, "AACInitEncoder")(
                handle, sampleRate, channels, bitRate, stereo, blockSize, maxOutput);
        *blockSize = 0;
        *maxOutput = 0;
        if (channels < 1 || channels > 2 || !AACRate(sampleRate))
            return false;
        auto* encoder = static_cast<TAACEncoder*>(handle);
        *encoder = TAACEncoder();
        encoder->Channels = channels;
        *blockSize = BlockSamples * channels * 2;
        *maxOutput = MaxUnitBytesPerChannel * channels;
        return true;
    }
    static std::int32_t EncodeData(void* handle, const std::uint8_t* input, std::int32_t blockSize,
                                   std::uint8_t* output, std::int32_t* outputLen) {
        if (!Fake(handle))
            return RealEntry<TAACEncodeDataProc>(aac_, "AACEncodeData")(handle, input, blockSize, output,
                                                                        outputLen);
        auto* encoder = static_cast<TAACEncoder*>(handle);
        const std::int32_t room = *outputLen;
        *outputLen = 0;
        const bool end = !input && blockSize == 0;
        if (encoder->Channels == 0 || !output ||
            (!end && (!input || encoder->Ended || blockSize != BlockSamples * encoder->Channels * 2)))
            return AACFailure;
        if (end && !encoder->Ended) {
            encoder->Ended = true;
            // The units of the block held back and of the last block.
            if (encoder->Blocks > 0)
                encoder->Pending.insert(encoder->Pending.end(), 2, {std::uint8_t(encoder->Blocks), 0x21});
        } else if (!end && ++encoder->Blocks > 1) {
            std::vector<std::uint8_t> unit(std::size_t(4 + input[0] % 32));
            std::copy_n(input, unit.size(), unit.begin());
            encoder->Pending.push_back(std::move(unit));
        }
        if (encoder->Pending.empty())
            return AACSuccess;
        const std::vector<std::uint8_t>& unit = encoder->Pending.front();
        if (std::int32_t(unit.size()) > room)
            return AACFailure;
        std::memcpy(output, unit.data(), unit.size());
        *outputLen = std::int32_t(unit.size());
        encoder->Pending.erase(encoder->Pending.begin());
        return AACSuccess;
    }

    static TLibraryBinding AACBinding() {
        TLibraryBinding binding = aac_;
        binding.EntryPoints["AACCreateEncoder"] = AsLibraryEntry<TAACCreateProc>(&CreateEncoder);
        binding.EntryPoints["AACFreeEncoder"] = AsLibraryEntry<TAACFreeProc>(&FreeEncoder);
        binding.EntryPoints["AACInitEncoder"] = AsLibraryEntry<TAACInitEncoderProc>(&InitEncoder);
        binding.EntryPoints["AACEncodeData"] = AsLibraryEntry<TAACEncodeDataProc>(&EncodeData);
        return binding;
    }
};

// Test doubles of the hardware decoding libraries: a graphics-card management library whose cards
// a test describes, and a codec library whose creations and releases a test counts. Used by the
// tests of the usage query, the hardware decoding manager and the hardware decoders.
//
// Contract: a test sets the static state before it binds the fakes (`BindWith`) and keeps it
// unchanged while a timer thread may read it; `Restore` puts the program's own bindings back.
#pragma once

#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/NVMLQuery.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <atomic>
#include <cstdint>
#include <vector>

// Whether this machine has real hardware of `type` that the built-in libraries could open, so that
// the tests which expect none can step aside on a machine that has it.
inline bool MachineHasHardwareDevice(AVHWDeviceType type, const char* device) {
    AVBufferRef* context = nullptr;
    if (av_hwdevice_ctx_create(&context, type, device, nullptr, 0) < 0)
        return false;
    av_buffer_unref(&context);
    return true;
}

struct TFakeCard {
    uint32_t Processor = 0;
    uint32_t Decoder = 0;
    uint64_t Total = 100;
    uint64_t Free = 100;
    uint64_t Used = 0;
};

// "nvml.dll" with the cards of `Cards`.
struct TFakeNvml {
    static inline TNvmlReturn InitAnswer = 0;
    static inline TNvmlReturn CountAnswer = 0;
    static inline std::vector<TFakeCard> Cards;
    // The card whose memory read fails, -1 for none.
    static inline int32_t FailingCard = -1;
    static inline std::atomic<int> Inits{0};
    static inline std::atomic<int> Shutdowns{0};

    static void Reset() {
        InitAnswer = 0;
        CountAnswer = 0;
        Cards.clear();
        FailingCard = -1;
        Inits = 0;
        Shutdowns = 0;
    }
    static TNvmlReturn Init() {
        ++Inits;
        return InitAnswer;
    }
    static TNvmlReturn Shutdown() {
        ++Shutdowns;
        return 0;
    }
    static TNvmlReturn GetCount(uint32_t* count) {
        *count = uint32_t(Cards.size());
        return CountAnswer;
    }
    static TNvmlReturn GetHandle(uint32_t index, TNvmlDevice* device) {
        if (index >= Cards.size())
            return 2; // invalid argument
        *device = reinterpret_cast<TNvmlDevice>(uintptr_t(index) + 1);
        return 0;
    }
    static const TFakeCard& Card(TNvmlDevice device) {
        return Cards[reinterpret_cast<uintptr_t>(device) - 1];
    }
    static TNvmlReturn GetUtilization(TNvmlDevice device, TNvmlUtilization* utilization) {
        *utilization = {Card(device).Processor, 7};
        return 0;
    }
    static TNvmlReturn GetMemory(TNvmlDevice device, TNvmlMemory* memory) {
        if (int32_t(reinterpret_cast<uintptr_t>(device) - 1) == FailingCard)
            return 999; // unknown error
        const TFakeCard& card = Card(device);
        *memory = {card.Total, card.Free, card.Used};
        return 0;
    }
    static TNvmlReturn GetDecoder(TNvmlDevice device, uint32_t* utilization, uint32_t* samplingPeriod) {
        *utilization = Card(device).Decoder;
        *samplingPeriod = 167000;
        return 0;
    }

    static TLibraryBinding Binding() {
        TLibraryBinding binding;
        binding.FileName = QStringLiteral("nvml.dll");
        binding.EntryPoints = {
            {"nvmlInit", AsLibraryEntry<TNvmlInitProc>(&Init)},
            {"nvmlShutdown", AsLibraryEntry<TNvmlShutdownProc>(&Shutdown)},
            {"nvmlDeviceGetCount", AsLibraryEntry<TNvmlDeviceGetCountProc>(&GetCount)},
            {"nvmlDeviceGetHandleByIndex", AsLibraryEntry<TNvmlDeviceGetHandleByIndexProc>(&GetHandle)},
            {"nvmlDeviceGetUtilizationRates",
             AsLibraryEntry<TNvmlDeviceGetUtilizationRatesProc>(&GetUtilization)},
            {"nvmlDeviceGetMemoryInfo", AsLibraryEntry<TNvmlDeviceGetMemoryInfoProc>(&GetMemory)},
            {"nvmlDeviceGetDecoderUtilization",
             AsLibraryEntry<TNvmlDeviceGetDecoderUtilizationProc>(&GetDecoder)},
        };
        return binding;
    }
};

// "KSV32Codecs.dll" whose video decoders count their creation attempts and releases and answer every
// packet with one picture of `PictureWidth` x `PictureHeight`, or with "more data" while
// `PictureWidth` is 0.
struct TFakeCodecs {
    struct TCreation {
        int32_t Codec;
        TVideoCodecParameters Parameters;
    };
    static inline std::vector<TCreation> Creations;
    static inline int Frees = 0;
    static inline int32_t PictureWidth = 0;
    static inline int32_t PictureHeight = 0;
    // Every creation from now on fails (a card out of memory).
    static inline bool Refuse = false;

    static void Reset() {
        Creations.clear();
        Frees = 0;
        PictureWidth = 0;
        PictureHeight = 0;
        Refuse = false;
    }
    static void* Create(int32_t codec, int32_t threads, int32_t parallel, int32_t gpu) {
        Creations.push_back({codec, {threads, parallel, gpu}});
        return Refuse ? nullptr : &Creations;
    }
    static void Free(void*) { ++Frees; }
    static void* Decode(void*, const uint8_t*, int32_t, int32_t* width, int32_t* height, uint8_t* gotPicture,
                        int32_t* returnCode, int64_t*) {
        *width = PictureWidth;
        *height = PictureHeight;
        *gotPicture = PictureWidth > 0 ? 1 : 0;
        *returnCode = PictureWidth > 0 ? 0 : CodecsNeedMoreData;
        return PictureWidth > 0 ? &Frees : nullptr;
    }
    static void FreeFrame(void*) {}
    static bool Convert(void*, void*, uint8_t*, int32_t, int32_t, int32_t) { return true; }

    static TLibraryBinding Binding() {
        TLibraryBinding binding;
        binding.FileName = QStringLiteral("KSV32Codecs.dll");
        binding.EntryPoints = {
            {"CreateVideoDecoder", AsLibraryEntry<TCreateVideoDecoderProc>(&Create)},
            {"FreeAVCodec", AsLibraryEntry<TFreeAVCodecProc>(&Free)},
            {"DecodeVideoPacket", AsLibraryEntry<TDecodeVideoPacketProc>(&Decode)},
            {"FreeAVFrame", AsLibraryEntry<TFreeAVFrameProc>(&FreeFrame)},
            {"ConvertAVFrameToBGR", AsLibraryEntry<TConvertAVFrameToBGRProc>(&Convert)},
            {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<4>)},
            {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        };
        return binding;
    }
};

enum TFakeLibraries : uint8_t { flNvml = 1, flCodecs = 2 };

// Binds the program's libraries with the chosen fakes in place of theirs.
inline void BindWith(int fakes) {
    RebindCodecLibraries([fakes] {
        if (fakes & flNvml)
            RegisterLibraryBinding(TFakeNvml::Binding());
        if (fakes & flCodecs)
            RegisterLibraryBinding(TFakeCodecs::Binding());
    });
}

inline void Restore() {
    RebindCodecLibraries([] { UnregisterLibraryBinding(QStringLiteral("nvml.dll")); });
}

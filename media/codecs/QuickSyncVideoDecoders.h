// The H.264 and H.265 decoders on Intel graphics, over the hardware decoding library
// "KSV32QuickSync.dll".
//
// Contract:
//  1. A decoder owns one decoder handle of the library, created with it when the library is
//     loaded and the variant switched on (QuickSync decoding is off in the player unless the
//     decoding settings turn it on) and freed with it; `IsInitialized` is true exactly while the
//     handle exists. One thread uses a decoder at a time; nothing locks.
//  2. Each frame is decoded from its first start code (H.264: 00 00 01; H.265: one whose NAL unit
//     type is 40 or less); none gives `drFailed`. The library's 2 gives `drNotEnoughData`, any
//     other non-zero answer `drFailed`.
//  3. The NV12 picture the library gives is converted into a top-down 24-bit BGR bitmap by the
//     program's own conversion.
//  4. `GetFrameDecodingLatency`: 1 for H.264, 0 for H.265. The library does not say which frame a
//     picture belongs to: an H.264 picture's tag is NoFrameTag, an H.265 one's its frame's own.
#pragma once

#include "media/codecs/VideoDecoder.h"

#include <memory>

class TYCbCr420Converter;

// One decoder handle of the library and the conversion of its pictures.
class TQuickSyncSession {
public:
    TQuickSyncSession();
    ~TQuickSyncSession();
    TQuickSyncSession(const TQuickSyncSession&) = delete;
    TQuickSyncSession& operator=(const TQuickSyncSession&) = delete;

    void Create(int32_t codec);
    bool IsCreated() const { return handle_ != nullptr; }
    TDecodeResult Decode(const uint8_t* data, int32_t len, bool keyFrame, TFastDIB& output);

private:
    void* handle_ = nullptr;
    std::unique_ptr<TYCbCr420Converter> converter_;
};

class TVideoDecoderH264QuickSync final : public TVideoDecoder {
public:
    TVideoDecoderH264QuickSync();
    bool IsInitialized() const override { return session_.IsCreated(); }
    int32_t GetFrameDecodingLatency() const override { return 1; }
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    TQuickSyncSession session_;
};

class TVideoDecoderH265QuickSync final : public TVideoDecoder {
public:
    TVideoDecoderH265QuickSync();
    bool IsInitialized() const override { return session_.IsCreated(); }
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;

private:
    TQuickSyncSession session_;
};

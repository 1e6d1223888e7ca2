// The MxPEG video decoder over "KSV32CodecMxPEG.dll", and the frame check that every MxPEG frame
// passes before it reaches the library.
//
// Contract:
//  1. `TMxPEGSimpleFrameParser::ParseFrame` is a pure function: it never reads outside
//     [Data, Data + Len) and never raises.
//  2. A decoder owns one library handle, created with the decoder when the library is loaded and
//     the variant switched on, freed with it; `IsInitialized` is true exactly while it exists.
//     Used by one thread at a time.
//  3. A frame that fails the check, or that the library cannot decode, is `drFailed`; MxPEG
//     frames never answer `drNotEnoughData`. Pictures are 24-bit BGR rows stored bottom-up.
#pragma once

#include "media/codecs/VideoDecoder.h"

#include <cstdint>

// Entry points of "KSV32CodecMxPEG.dll".
struct TMxPEGVideoParameters {
    int32_t Width;
    int32_t Height;
    int32_t Reserved[2];
};
using TMxPEGCreateDecoderProc = void* (*)();
using TMxPEGFreeDecoderProc = void (*)(void* decoder);
// 0 on success; the picture is 24-bit BGR rows, bottom-up, each padded to 4 bytes, owned by the
// decoder until its next call.
using TMxPEGDecodeDataProc = int32_t (*)(void* decoder, const uint8_t* data, int32_t len, uint8_t** picture,
                                         int32_t* pictureLen);
using TMxPEGGetVideoParametersProc = bool (*)(void* decoder, TMxPEGVideoParameters* parameters);

// The parts of one MxPEG frame.
struct TMxPEGSimpleFrameData {
    const uint8_t* FrameData = nullptr;
    int32_t FrameLen = 0;
    // 500 for a frame whose comment is "#:M1IMG", 501 for "MXM".
    uint16_t FrameType = 0;
    const uint8_t* AudioData = nullptr;
    int32_t AudioLen = 0;

    void Clear() { *this = TMxPEGSimpleFrameData(); }
};

class TMxPEGSimpleFrameParser {
public:
    // True when the data holds a whole JPEG picture (start of image to end of image) whose
    // camera comment comes before its scan; `parsed` then points into the data.
    static bool ParseFrame(const uint8_t* data, int32_t len, TMxPEGSimpleFrameData& parsed);
    // The position of the first marker 0xFF `code` at or after `from` in [data, data + len), or -1.
    static int32_t FindMarker(const uint8_t* data, int32_t from, int32_t len, uint8_t code);
};

class TVideoDecoderMxPEG : public TVideoDecoderWithHandle {
public:
    TVideoDecoderMxPEG();
    ~TVideoDecoderMxPEG() override;
    const TVideoDecoderClass& GetClass() const override;

protected:
    TDecodeResult DecodeData(uint16_t frameType, const uint8_t* data, int32_t len, TFastDIB& output) override;
};

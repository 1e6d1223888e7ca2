/*
 * Converts between stored audio frames and the config and payload that a codec needs. Packaged AAC
 * and PCM frames share one item walker, which checks every length before handing an item to the
 * reader's callback. ADTS frames go through one header parser, whose fields are repacked as an
 * AudioSpecificConfig. The building functions write the same layouts, so a packaged frame made
 * here can be read back by the walker.
 */
#include "media/parsers/AACFraming.h"

#include "foundation/graphics/Buffer.h"
#include "media/parsers/BitstreamReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int ItemHeadSize = 5;

// Does no bounds check: the caller guarantees `bytes` readable bytes. More than four would shift
// the first ones out of the result.
std::uint32_t ReadBigEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Walks the items of a packaged frame and hands each to `store` (kind, payload, length). False
// when an item claims more bytes than remain or has a kind other than 1 or 2.
template <typename Store>
bool WalkPackagedItems(const TAudioFrame& frame, Store store) {
    if (!frame.Data || frame.Len <= 0)
        return false;
    const std::uint8_t* p = frame.Data;
    // 64 bits wide so that the unsigned 32-bit length compares by value: a claimed 0xFFFFFFFF
    // stays 4294967295 and is rejected instead of turning into -1.
    std::int64_t left = frame.Len;
    // Fewer than five bytes cannot hold an item head, so a short tail ends the walk without making
    // it fail.
    while (left > ItemHeadSize - 1) {
        const std::uint32_t length = ReadBigEndian(p, 4);
        const std::uint8_t kind = p[4];
        p += ItemHeadSize;
        left -= ItemHeadSize;
        // Tested before `store` sees the item, but earlier items have already been delivered. A
        // caller must therefore check the walk's result before using what it collected.
        if (length > left || (kind != PackagedItemConfig && kind != PackagedItemPayload))
            return false;
        store(kind, p, static_cast<std::int32_t>(length));
        p += length;
        left -= length;
    }
    return true;
}

// Writes the head that the walker reads: length 258 with kind 2 becomes the bytes 0, 0, 1, 2, 2.
void PutItemHead(TBuffer& buffer, std::int32_t length, std::uint8_t kind) {
    const std::uint8_t head[ItemHeadSize] = {
        static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), kind};
    buffer.AppendBuffer(head, ItemHeadSize);
}

// The position is the samplingFrequencyIndex: 44100 is index 4 and 8000 index 11. Indices 13 and
// 14 carry no rate and hold 0; 15 lies outside the table and announces an explicit rate.
constexpr std::array<std::int32_t, 15> SamplingFrequencies = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350, 0, 0};

constexpr int ADTSMinHeader = 7;
constexpr int ADTSHeaderWithCRC = 9;

// The fixed header fields that the config and the frame length need; false when the bytes are no
// ADTS header or shorter than it.
struct TADTSHeader {
    int Profile = 0;
    int FrequencyIndex = 0;
    int ChannelConfiguration = 0;
    int HeaderLength = 0;
    int FrameLength = 0;
};

bool ReadADTSHeader(const std::uint8_t* data, int len, TADTSHeader& header) {
    if (!data || len < ADTSMinHeader)
        return false;
    // The fields read below take 43 bits, so they fit in the seven bytes just checked.
    TBitstreamReader r(data, static_cast<std::uint32_t>(len));
    if (r.GetBits(12) != 0xFFF)
        return false;
    r.SkipBits(1);         // ID: MPEG-4 or MPEG-2
    if (r.GetBits(2) != 0) // layer
        return false;
    const bool protectionAbsent = r.GetBit() != 0;
    header.Profile = static_cast<int>(r.GetBits(2));
    header.FrequencyIndex = static_cast<int>(r.GetBits(4));
    if (r.GetBit() != 0) // private_bit
        return false;
    header.ChannelConfiguration = static_cast<int>(r.GetBits(3));
    r.SkipBits(4); // original_copy, home, copyright_identification_bit and _start
    header.FrameLength = static_cast<int>(r.GetBits(13));
    header.HeaderLength = protectionAbsent ? ADTSMinHeader : ADTSHeaderWithCRC;
    // Seven bytes were enough to read the fields, but a header with a CRC needs nine.
    return len >= header.HeaderLength;
}

} // namespace

bool ExtractAACFrameData(const TAudioFrame& Frame, TAACFrameData& FrameData) {
    switch (Frame.FrameType) {
    case 800:
        return ReadPackagedAACFrame(Frame, FrameData);
    case 801:
        return ReadADTSFrame(Frame, FrameData);
    default:
        return false;
    }
}

bool ReadPackagedAACFrame(const TAudioFrame& Frame, TAACFrameData& FrameData) {
    FrameData.Reset();
    const bool walked =
        WalkPackagedItems(Frame, [&](std::uint8_t kind, const std::uint8_t* p, std::int32_t len) {
            if (kind == PackagedItemConfig) {
                // The config is copied, while the payload below stays a pointer into the frame and
                // lives only as long as the frame's bytes.
                FrameData.ConfigData = QByteArray(reinterpret_cast<const char*>(p), len);
            } else {
                FrameData.Data = p;
                FrameData.Len = len;
            }
        });
    return walked && FrameData.IsComplete();
}

bool ReadADTSFrame(const TAudioFrame& Frame, TAACFrameData& FrameData) {
    FrameData.Reset();
    const int header = ADTSToAudioSpecificConfig(Frame.Data, Frame.Len, FrameData.ConfigData);
    if (header <= 0)
        return false;
    // The payload runs to the end of the frame. A frame that is only a header gets Len 0 and fails
    // IsComplete.
    FrameData.Data = Frame.Data + header;
    FrameData.Len = Frame.Len - header;
    return FrameData.IsComplete();
}

int ADTSToAudioSpecificConfig(const std::uint8_t* Data, int Len, QByteArray& Config) {
    TADTSHeader header;
    if (!ReadADTSHeader(Data, Len, header))
        return -1;
    // The low three bits are frameLengthFlag, dependsOnCoreCoder and extensionFlag: an ADTS
    // stream has 1024-sample frames, no core coder and no extension.
    Config.resize(2);
    // Packs 5 bits of object type (profile + 1), 4 of frequency index and 4 of channels, the index
    // being split across the two bytes. Profile 1, index 4 and 2 channels give 0x12 0x10.
    Config[0] = static_cast<char>(((header.Profile + 1) << 3) | (header.FrequencyIndex >> 1));
    Config[1] = static_cast<char>(((header.FrequencyIndex & 1) << 7) | (header.ChannelConfiguration << 3));
    return header.HeaderLength;
}

int ADTSFrameLength(const std::uint8_t* Data, int Len) {
    TADTSHeader header;
    if (!ReadADTSHeader(Data, Len, header))
        return -1;
    return header.FrameLength;
}

int GetAACSamplingFrequencyIndex(std::int32_t Rate) {
    const auto* it = std::find(SamplingFrequencies.begin(), SamplingFrequencies.end(), Rate);
    return it == SamplingFrequencies.end() ? -1 : static_cast<int>(it - SamplingFrequencies.begin());
}

void BuildAudioSpecificConfig(const TAACAudioSpecificConfig& Config, QByteArray& Bytes) {
    constexpr std::uint32_t ExplicitFrequency = 15;
    TBuffer bits;
    // The field order is fixed by the format. The default config (type 2, 8000 Hz as index 11, 1
    // channel, no flags) becomes 0x15 0x88. An explicit rate adds 24 bits, making 40 in all, so
    // both forms end on a byte boundary.
    bits.PutBits(static_cast<std::uint32_t>(Config.AudioObjectType), 5);
    const int index = GetAACSamplingFrequencyIndex(Config.SamplingRate);
    if (index >= 0) {
        bits.PutBits(static_cast<std::uint32_t>(index), 4);
    } else {
        bits.PutBits(ExplicitFrequency, 4);
        bits.PutBits(static_cast<std::uint32_t>(Config.SamplingRate), 24);
    }
    bits.PutBits(static_cast<std::uint32_t>(Config.ChannelConfiguration), 4);
    bits.PutBits(Config.FrameLengthFlag ? 1 : 0, 1);
    bits.PutBits(Config.DependsOnCoreCoder ? 1 : 0, 1);
    bits.PutBits(Config.ExtensionFlag ? 1 : 0, 1);
    Bytes = bits.ToBytes();
}

bool ReadAudioSpecificConfig(const QByteArray& Bytes, TAACAudioSpecificConfig& Config) {
    // The fields needed lie within the first eight bytes: at most 5 + 6 + 4 + 24 + 4 bits.
    std::uint64_t bits = 0;
    // Bytes past the end read as zero, so `take` needs no bounds checks; the length test after the
    // last field rejects input that was too short.
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | (i < Bytes.size() ? static_cast<std::uint8_t>(Bytes[i]) : 0);
    int pos = 0;
    const auto take = [&](int n) {
        // Fields come off the top: the first 5-bit take shifts right by 59 and masks with 31.
        const std::uint64_t v = (bits >> (64 - pos - n)) & ((std::uint64_t{1} << n) - 1);
        pos += n;
        return static_cast<std::int32_t>(v);
    };
    constexpr std::int32_t EscapedObjectType = 31;
    constexpr std::int32_t ExplicitFrequency = 15;
    std::int32_t objectType = take(5);
    if (objectType == EscapedObjectType)
        objectType = 32 + take(6);
    const std::int32_t index = take(4);
    // Index 15 takes the 24-bit branch, so the 15-entry table is only read at 0 to 14.
    const std::int32_t rate = index == ExplicitFrequency ? take(24) : SamplingFrequencies[std::size_t(index)];
    const std::int32_t channels = take(4);
    // Rounds the bits used up to whole bytes: 13 bits need 2 bytes, 37 need 5. The rate test
    // rejects indices 13 and 14 and an explicit zero.
    if ((pos + 7) / 8 > Bytes.size() || rate <= 0)
        return false;
    Config.AudioObjectType = objectType;
    Config.SamplingRate = rate;
    Config.ChannelConfiguration = channels;
    return true;
}

void BuildPackagedAACFrame(TBuffer& Buffer, const QByteArray& Config, const std::uint8_t* Payload,
                           TAudioFrame& Frame, double Timestamp, std::int32_t PayloadLen) {
    Buffer.ClearBuffer(rmKeepMemory);
    PutItemHead(Buffer, static_cast<std::int32_t>(Config.size()), PackagedItemConfig);
    Buffer.AppendBuffer(Config);
    PutItemHead(Buffer, PayloadLen, PackagedItemPayload);
    Buffer.AppendBuffer(Payload, PayloadLen);
    // Pointer and size are taken once both items are in, because a further append would change the
    // buffer under the frame. A 2-byte config and a 100-byte payload give 5 + 2 + 5 + 100 = 112
    // bytes.
    Frame.Data = Buffer.Data();
    Frame.Len = Buffer.GetSize();
    Frame.Timestamp = Timestamp;
    Frame.FrameType = 800;
}

bool ReadPackagedPCMFrame(const TAudioFrame& Frame, TPackagedPCMInfo& Info) {
    Info = TPackagedPCMInfo();
    constexpr int FormatBytes = 7;
    const bool walked =
        WalkPackagedItems(Frame, [&](std::uint8_t kind, const std::uint8_t* p, std::int32_t len) {
            if (kind == PackagedItemConfig) {
                std::uint8_t format[FormatBytes] = {};
                // A short format block leaves zeros in the missing bytes, and bytes past the
                // seventh are ignored. The block 1, 0, 0, 0x1F, 0x40, 0, 16 reads as 1 channel,
                // 8000 samples per second, 16 bits.
                std::memcpy(format, p, static_cast<std::size_t>(std::min(len, FormatBytes)));
                Info.Channels = format[0];
                Info.SamplesPerSecond = ReadBigEndian(format + 1, 4);
                Info.BitsPerSample = static_cast<std::uint16_t>(ReadBigEndian(format + 5, 2));
            } else {
                Info.Data = p;
                Info.Len = len;
            }
        });
    // Zero doubles as "not present", so a frame without a format item or without samples fails
    // here even when the walk succeeded.
    return walked && Info.Channels != 0 && Info.SamplesPerSecond != 0 && Info.BitsPerSample != 0 &&
           Info.Data && Info.Len != 0;
}

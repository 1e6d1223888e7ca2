// The AAC framing of stored audio frames (ISO/IEC 14496-3) and the packaged PCM frame:
//  - the packaged frame (AAC code 800, PCM code 1): a run of items, each a 4-byte big-endian
//    payload length L, a kind byte and L payload bytes. AAC kind 1 is the AudioSpecificConfig,
//    kind 2 the raw payload; PCM kind 1 is the format block (channels: 1 byte, samples per second:
//    4 bytes big-endian, bits per sample: 2 bytes big-endian), kind 2 the samples. A later item of
//    a kind replaces an earlier one;
//  - ADTS frames (code 801), whose fixed header gives the AudioSpecificConfig;
//  - building an AudioSpecificConfig and writing the packaged AAC frame.
//
// Contract:
//  1. Plain functions over the caller's bytes, callable from any thread. The records point into
//     the source frame (never owning it) except `ConfigData`, which is a copy.
//  2. The input is outside data: every reader checks each length against the bytes it has and
//     reports failure by its result (false or -1); nothing raises.
#pragma once

#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <cstdint>

class TBuffer;

constexpr std::uint8_t PackagedItemConfig = 1;
constexpr std::uint8_t PackagedItemPayload = 2;

struct TAACFrameData {
    QByteArray ConfigData;
    const std::uint8_t* Data = nullptr;
    std::int32_t Len = 0;

    void Reset() { *this = TAACFrameData(); }
    bool IsComplete() const { return !ConfigData.isEmpty() && Data && Len > 0; }
};

struct TAACAudioSpecificConfig {
    std::int32_t AudioObjectType = 2; // AAC LC
    std::int32_t SamplingRate = 8000;
    std::int32_t ChannelConfiguration = 1;
    bool FrameLengthFlag = false;
    bool DependsOnCoreCoder = false;
    bool ExtensionFlag = false;
};

struct TPackagedPCMInfo {
    std::uint8_t Channels = 0;
    std::uint32_t SamplesPerSecond = 0;
    std::uint16_t BitsPerSample = 0;
    const std::uint8_t* Data = nullptr;
    std::int32_t Len = 0;
};

// Code 800: ReadPackagedAACFrame; code 801: ReadADTSFrame; any other code: false.
bool ExtractAACFrameData(const TAudioFrame& Frame, TAACFrameData& FrameData);
// True when the walk over the items succeeds and the record is complete.
bool ReadPackagedAACFrame(const TAudioFrame& Frame, TAACFrameData& FrameData);
// True when the frame starts with a valid ADTS header and has payload behind it.
bool ReadADTSFrame(const TAudioFrame& Frame, TAACFrameData& FrameData);
// The two-byte AudioSpecificConfig of the ADTS header at Data, and the header's length (7, or 9
// with a CRC); -1 when the bytes are no MPEG-4 or MPEG-2 ADTS header or are shorter than it.
int ADTSToAudioSpecificConfig(const std::uint8_t* Data, int Len, QByteArray& Config);
// The frame length that an ADTS header states (header included); -1 as above.
int ADTSFrameLength(const std::uint8_t* Data, int Len);
// 2 bytes, or 5 when the rate is not in the sampling-frequency table and is written explicitly.
void BuildAudioSpecificConfig(const TAACAudioSpecificConfig& Config, QByteArray& Bytes);
// The object type, sampling rate and channel configuration that an AudioSpecificConfig starts
// with, into Config (its other fields left as they are); false, leaving Config as it was, when the
// bytes end before them or name no rate.
bool ReadAudioSpecificConfig(const QByteArray& Bytes, TAACAudioSpecificConfig& Config);
// Fills Buffer with the config item and the payload item and points Frame (code 800) at it; the
// frame stays valid until the buffer is next changed.
void BuildPackagedAACFrame(TBuffer& Buffer, const QByteArray& Config, const std::uint8_t* Payload,
                           TAudioFrame& Frame, double Timestamp, std::int32_t PayloadLen);
// samplingFrequencyIndex of Rate (0 to 14), or -1.
int GetAACSamplingFrequencyIndex(std::int32_t Rate);
// True when the walk succeeds and channels, rate, bits and samples are all present.
bool ReadPackagedPCMFrame(const TAudioFrame& Frame, TPackagedPCMInfo& Info);

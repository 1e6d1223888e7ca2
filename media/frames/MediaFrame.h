// Compressed frame records and the codes that say which codec made a frame.
//
// Contract:
//  1. No record owns its bytes: `Data` points into a buffer owned by whoever produced the frame
//     (a vault read buffer, a parser's or an encoder's output), and copying a record copies the
//     reference only. A frame stays valid exactly as long as its producer keeps that buffer.
//  2. Everything here is plain data and pure functions: callable from any thread, never raises.
//  3. A timestamp of -1.0 marks an empty frame record (`Clear`).
#pragma once

#include "foundation/util/MediaKind.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

enum TVideoCompressionType : uint8_t { vcNone, vcJPEG, vcJPEG2000, vcMPEG4, vcH263, vcH264, vcH265, vcMxPEG };

enum TAudioCompressionType : uint8_t {
    actNone,
    actPCM,
    actG711,
    actG722,
    actG723,
    actG726,
    actG728,
    actG729,
    actGSM,
    actAAC
};

// Sets over a small enumeration (at most 32 values), such as the compression types: bit n stands
// for the value of ordinal n.
template <typename TEnum>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<TEnum> values) {
        for (TEnum v : values)
            Include(v);
    }
    constexpr void Include(TEnum v) { bits_ |= Bit(v); }
    constexpr void Exclude(TEnum v) { bits_ &= ~Bit(v); }
    constexpr bool Contains(TEnum v) const { return (bits_ & Bit(v)) != 0; }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(TEnum v) { return uint32_t{1} << static_cast<unsigned>(v); }
    uint32_t bits_ = 0;
};

using TVideoCompressionTypes = TEnumSet<TVideoCompressionType>;
using TAudioCompressionTypes = TEnumSet<TAudioCompressionType>;

// The frame-type codes a decoder accepts.
using TVideoFrameTypeSet = std::vector<uint16_t>;
using TAudioFrameTypeSet = std::vector<uint16_t>;

// One compressed frame of one kind; `TCode` is the width of that kind's frame-type code.
template <typename TCode, TMediaKind Kind>
struct TFrameRecord {
    static constexpr TMediaKind MediaKind = Kind;

    const uint8_t* Data = nullptr;
    int32_t Len = 0;
    double Timestamp = -1.0;
    TCode FrameType = 0;

    void Clear() { *this = TFrameRecord(); }
};

using TVideoFrame = TFrameRecord<uint16_t, mkVideo>;
using TAudioFrame = TFrameRecord<uint16_t, mkAudio>;
// Its codes belong to the playback types.
using TMetadataFrame = TFrameRecord<uint8_t, mkMetadata>;

// The kind-neutral form kept by frame queues and the recording store. One 32-bit slot holds the
// frame-type code; the video and audio codes are its low 16 bits, the metadata code its low 8.
struct TMediaFrame {
    const uint8_t* Data = nullptr;
    int32_t Len = 0;
    double Timestamp = -1.0;
    TMediaKind MediaKind = mkVideo;
    int32_t RawFrameType = 0;

    uint16_t VideoFrameType() const { return static_cast<uint16_t>(RawFrameType & 0xFFFF); }
    uint16_t AudioFrameType() const { return static_cast<uint16_t>(RawFrameType & 0xFFFF); }
    uint8_t MetadataFrameType() const { return static_cast<uint8_t>(RawFrameType & 0xFF); }

    // The code of the frame's kind (zero-extended); -1 for a kind outside the enumeration.
    int32_t FrameType() const;

    void Clear() { *this = TMediaFrame(); }

    template <typename TCode, TMediaKind Kind>
    static TMediaFrame From(const TFrameRecord<TCode, Kind>& frame) {
        return {frame.Data, frame.Len, frame.Timestamp, Kind, frame.FrameType};
    }
    static TMediaFrame FromVideoFrame(const TVideoFrame& frame) { return From(frame); }
    static TMediaFrame FromAudioFrame(const TAudioFrame& frame) { return From(frame); }
    static TMediaFrame FromMetadataFrame(const TMetadataFrame& frame) { return From(frame); }

    // Copies the frame into `frame` and returns true when the kind matches; otherwise returns
    // false and leaves `frame` untouched.
    template <typename TCode, TMediaKind Kind>
    bool To(TFrameRecord<TCode, Kind>& frame) const {
        if (MediaKind != Kind)
            return false;
        frame = {Data, Len, Timestamp, static_cast<TCode>(FrameType())};
        return true;
    }
    bool ToVideoFrame(TVideoFrame& frame) const { return To(frame); }
    bool ToAudioFrame(TAudioFrame& frame) const { return To(frame); }
    bool ToMetadataFrame(TMetadataFrame& frame) const { return To(frame); }
};

TVideoCompressionType VideoFrameTypeToCompressionType(uint16_t code);
TAudioCompressionType AudioFrameTypeToCompressionType(uint16_t code);
bool IsVideoKeyFrame(uint16_t code);
// True for the codecs whose frames depend on earlier ones, so every frame must pass through the
// decoder in order; a frame of any other compression can be decoded alone.
bool IsInterFrameCompression(TVideoCompressionType compression);
QString VideoCompressionTypeToText(TVideoCompressionType compression);
bool VideoFrameTypeSetContains(const TVideoFrameTypeSet& set, uint16_t code);
bool AudioFrameTypeSetContains(const TAudioFrameTypeSet& set, uint16_t code);

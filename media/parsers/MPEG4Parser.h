// MPEG-4 Part 2 (ISO/IEC 14496-2) elementary streams: the start-code helpers, the picture size of
// a video object layer (VOL) header, and TMPEG4StreamParser, which turns a byte stream delivered
// in arbitrary chunks into one frame per video object plane (VOP), with the last VOL header put in
// front of every intra picture that arrives without one.
//
// Contract:
//  1. Every object is owned by its creator and used by one thread at a time; nothing locks.
//  2. The input is outside data: no operation reads outside the bytes it is given, and nothing
//     raises. A VOL header that cannot be read leaves the stored picture size as it was.
//  3. TMPEG4StreamParser::OnFrame is called synchronously from inside AddMPEG4Data or
//     AddMPEG4Frame; the frame points into the caller's bytes or the parser's output buffer and is
//     valid only during the call.
//  4. More than MPEG4MaxPendingBytes bytes pending drop the pending bytes, and AddMPEG4Data then
//     answers false.
//  5. The bytes and codes of the frames of TMPEG4StreamParser do not depend on how the stream is
//     cut into calls; a frame's timestamp is that of the piece its first byte came in.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "foundation/graphics/TimestampedBuffer.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

constexpr int MPEG4MaxPendingBytes = 5242880;

// What a start code found by FindMPEG4StartCode introduces.
enum TMPEG4StartCodeKind : std::uint8_t { mscNone, mscVOL, mscVOP };

// The first position P >= From with 00 00 01 at P followed by a video_object_layer_start_code
// (0x20 to 0x2F) or a vop_start_code (0xB6); other start codes are skipped. -1 when none (the scan
// needs the code's fourth byte inside the data).
int FindMPEG4StartCode(const std::uint8_t* Data, int Len, int From, TMPEG4StartCodeKind* Kind = nullptr);
// The first position P >= From with 00 00 01 at P, whatever follows; -1 when none.
int FindNextMPEG4StartCode(const std::uint8_t* Data, int Len, int From);

// The frame-type code of the first VOP: 100 for an intra VOP with a VOL header in front of it,
// 101 for one without, 102 for a predicted VOP, 103 for a bidirectional one and 0 for a sprite
// VOP or when there is no VOP.
std::uint16_t GetMPEG4FrameType(const std::uint8_t* Data, int Len);

class TMPEG4VOL {
public:
    // Reads video_object_layer_width and _height from a VOL header that starts at its start code,
    // following every optional field in front of them. False, with the sizes unchanged, for fewer
    // than 12 bytes, a header cut short, or a shape other than rectangular (such a layer has no
    // picture size).
    bool Parse(const std::uint8_t* Data, int Len);

    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

class TMPEG4StreamParser {
public:
    using TFrameEvent = std::function<void(TMPEG4StreamParser* Sender, const TVideoFrame& Frame)>;

    TMPEG4StreamParser() = default;
    virtual ~TMPEG4StreamParser() = default;
    TMPEG4StreamParser(const TMPEG4StreamParser&) = delete;
    TMPEG4StreamParser& operator=(const TMPEG4StreamParser&) = delete;

    // Appends stream bytes captured at Timestamp and emits every VOP that is now complete (a VOP
    // ends at the next start code). False when the pending bytes would exceed the limit, in which
    // case they are dropped.
    bool AddMPEG4Data(const std::uint8_t* Data, int Len, double Timestamp);
    // Emits one frame; an intra VOP without a VOL header gets the stored one in front, and is not
    // emitted (an empty frame of code 0 is) while no VOL header is known. A timestamp of exactly 0
    // becomes the current local date-time.
    void AddMPEG4Frame(const std::uint8_t* Data, int Len, double Timestamp);
    virtual void Reset() {}

    const TMPEG4VOL& VOL() const { return vol_; }
    const QByteArray& VOLData() const { return volData_; }
    bool HasVOL() const { return !volData_.isEmpty(); }

    TFrameEvent OnFrame;

private:
    void StoreVOL(const std::uint8_t* Data, int Len);
    void Emit(const std::uint8_t* Data, int Len, double Timestamp, std::uint16_t Code);

    QByteArray volData_;
    TMPEG4VOL vol_;
    TBuffer output_;
    TTimestampedBuffer input_;
    // Where, from the start of the pending bytes (the open unit's start code), the search for the
    // end of the open unit goes on; 0 when no unit is open.
    int resumeAt_ = 0;
};

#include "media/parsers/MPEG4Parser.h"

#include "media/parsers/ParserBuffers.h"
#include "media/parsers/StartCodeSearch.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint8_t VOPStartCode = 0xB6;

bool IsVOLStartCode(std::uint8_t code) {
    return code >= 0x20 && code <= 0x2F;
}

// Bits that hold the values 0 to resolution - 1, at least 1.
int TimeIncrementBits(std::uint64_t resolution) {
    int bits = 1;
    while (bits < 16 && (std::uint64_t{1} << bits) < resolution)
        ++bits;
    return bits;
}

enum : int { ShapeRectangular = 0, ShapeGrayscale = 3 };
constexpr int ExtendedPixelAspectRatio = 15;
// The most bytes the fields of a VOL header up to its picture size take: 222 bits with every
// optional field present.
constexpr int VOLHeaderBytes = 28;

} // namespace

int FindMPEG4StartCode(const std::uint8_t* Data, int Len, int From, TMPEG4StartCodeKind* Kind) {
    for (int p = FindNextMPEG4StartCode(Data, Len, From); p >= 0;
         p = FindNextMPEG4StartCode(Data, Len, p + 3)) {
        const std::uint8_t code = Data[p + 3];
        if (IsVOLStartCode(code) || code == VOPStartCode) {
            if (Kind)
                *Kind = code == VOPStartCode ? mscVOP : mscVOL;
            return p;
        }
    }
    if (Kind)
        *Kind = mscNone;
    return -1;
}

int FindNextMPEG4StartCode(const std::uint8_t* Data, int Len, int From) {
    if (!Data)
        return -1;
    // The code's fourth byte must lie inside the data too.
    return FindStartCode(Data, Len - 2, From, [](int) { return true; });
}

std::uint16_t GetMPEG4FrameType(const std::uint8_t* Data, int Len) {
    bool volSeen = false;
    TMPEG4StartCodeKind kind = mscNone;
    for (int p = FindMPEG4StartCode(Data, Len, 0, &kind); p >= 0;
         p = FindMPEG4StartCode(Data, Len, p + 3, &kind)) {
        if (kind == mscVOL) {
            volSeen = true;
            continue;
        }
        if (p + 4 >= Len)
            return 0;
        switch (Data[p + 4] >> 6) {
        case 0:
            return volSeen ? 100 : 101;
        case 1:
            return 102;
        case 2:
            return 103;
        default:
            return 0;
        }
    }
    return 0;
}

bool TMPEG4VOL::Parse(const std::uint8_t* Data, int Len) {
    if (!Data || Len < 12)
        return false;
    // Every field up to the picture size lies in the first VOLHeaderBytes bytes, whichever optional
    // fields are present. They are read from a copy padded with zeros, a word at a time: a stream
    // full of VOL headers reads each, and a general reader costs more than the fields. A header is
    // cut short exactly when the last bit read lies past the data; the zeros read there instead
    // decide nothing that is kept.
    std::uint8_t window[VOLHeaderBytes + sizeof(std::uint64_t)] = {};
    std::memcpy(window, Data, static_cast<std::size_t>(std::min(Len, VOLHeaderBytes)));
    int bit = 0;
    // The next Bits bits (1 to 56) as a number.
    const auto get = [&](int Bits) {
        std::uint64_t word;
        std::memcpy(&word, window + bit / 8, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        const std::uint64_t value = (word << (bit % 8)) >> (64 - Bits);
        bit += Bits;
        return value;
    };
    // video_object_layer_start_code (32 bits), random_accessible_vol (1),
    // video_object_type_indication (8)
    bit = 41;
    int verid = 1;
    if (get(1) != 0) { // is_object_layer_identifier
        verid = static_cast<int>(get(4));
        bit += 3; // video_object_layer_priority
    }
    if (get(4) == ExtendedPixelAspectRatio)
        bit += 16;       // par_width, par_height
    if (get(1) != 0) {   // vol_control_parameters
        bit += 3;        // chroma_format, low_delay
        if (get(1) != 0) // vbv_parameters: bit rate, buffer size and occupancy with their markers
            bit += 79;
    }
    const int shape = static_cast<int>(get(2));
    if (shape == ShapeGrayscale && verid != 1)
        bit += 4; // video_object_layer_shape_extension
    // A marker, vop_time_increment_resolution (16 bits), a marker and fixed_vop_rate.
    const std::uint64_t timing = get(19);
    if ((timing & 1) != 0)
        bit += TimeIncrementBits((timing >> 2) & 0xFFFF);
    if (shape != ShapeRectangular)
        return false;
    // A marker, video_object_layer_width (13 bits), a marker and video_object_layer_height.
    const std::uint64_t size = get(28);
    if (bit > Len * 8)
        return false;
    Width = static_cast<std::int32_t>((size >> 14) & 0x1FFF);
    Height = static_cast<std::int32_t>(size & 0x1FFF);
    return true;
}

void TMPEG4StreamParser::StoreVOL(const std::uint8_t* Data, int Len) {
    // A stream repeats its VOL header in front of every intra picture: the same bytes give the same
    // size, so they are neither copied nor read again.
    if (volData_.size() == Len && std::memcmp(volData_.constData(), Data, static_cast<std::size_t>(Len)) == 0)
        return;
    KeepBytes(volData_, Data, Len);
    vol_.Parse(Data, Len);
}

bool TMPEG4StreamParser::AddMPEG4Data(const std::uint8_t* Data, int Len, double Timestamp) {
    if (!Data || Len <= 0)
        return true;
    if (static_cast<std::int64_t>(input_.GetSize()) + Len > MPEG4MaxPendingBytes) {
        input_.ClearBuffer(rmReleaseMemory);
        resumeAt_ = 0;
        return false;
    }
    input_.MakeRoom(Len);
    input_.AppendBuffer(Data, Len, Timestamp);
    const std::uint8_t* buffer = input_.Data();
    const int size = input_.GetSize();
    int pos = 0;
    int keep = -1;
    TMPEG4StartCodeKind kind = mscNone;
    for (;;) {
        const int start = FindMPEG4StartCode(buffer, size, pos, &kind);
        if (start < 0)
            break;
        // The bytes of an open unit that an earlier call searched hold no start code: the search
        // for its end goes on where that one stopped.
        const int end = FindNextMPEG4StartCode(buffer, size, std::max(start + 3, start == 0 ? resumeAt_ : 0));
        if (end < 0) {
            keep = start;
            // A start code whose fourth byte has not arrived begins at one of the last three bytes.
            resumeAt_ = std::max(start + 3, size - 3) - start;
            break;
        }
        if (kind == mscVOL)
            StoreVOL(buffer + start, end - start);
        else
            AddMPEG4Frame(buffer + start, end - start, input_.GetTimestamp(start));
        pos = end;
    }
    // Without an unfinished unit, the last three bytes may still be the start of a start code.
    if (keep < 0) {
        keep = std::max(pos, size - 3);
        resumeAt_ = 0;
    }
    input_.DeleteBuffer(keep);
    return true;
}

void TMPEG4StreamParser::AddMPEG4Frame(const std::uint8_t* Data, int Len, double Timestamp) {
    if (!Data || Len <= 0)
        return;
    output_.ClearBuffer(rmKeepMemory);
    TMPEG4StartCodeKind kind = mscNone;
    const int first = FindMPEG4StartCode(Data, Len, 0, &kind);
    if (first < 0)
        return;
    Data += first;
    Len -= first;
    const std::uint16_t code = GetMPEG4FrameType(Data, Len);
    if (code == 100) {
        const int vol = FindMPEG4StartCode(Data, Len, 0, &kind); // the VOL comes first for code 100
        int vop = vol;
        while (vop >= 0 && kind != mscVOP)
            vop = FindMPEG4StartCode(Data, Len, vop + 3, &kind);
        StoreVOL(Data + vol, vop - vol);
    }
    bool volInFront = false;
    if (code == 101) {
        if (volData_.isEmpty()) {
            Emit(nullptr, 0, Timestamp, 0);
            return;
        }
        output_.AppendBuffer(volData_);
        volInFront = true;
    }
    if (volInFront) {
        output_.AppendBuffer(Data, Len);
        Data = output_.Data();
        Len = output_.GetSize();
    }
    if (Timestamp == 0)
        Timestamp = Now();
    // Only a VOL header put in front changes what the first VOP's code is read as.
    Emit(Data, Len, Timestamp, volInFront ? GetMPEG4FrameType(Data, Len) : code);
}

void TMPEG4StreamParser::Emit(const std::uint8_t* Data, int Len, double Timestamp, std::uint16_t Code) {
    if (!OnFrame)
        return;
    TVideoFrame frame;
    frame.Data = Data;
    frame.Len = Len;
    frame.Timestamp = Timestamp;
    frame.FrameType = Code;
    OnFrame(this, frame);
}

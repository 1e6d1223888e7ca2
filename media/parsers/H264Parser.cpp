#include "media/parsers/H264Parser.h"

#include "media/parsers/BitstreamReader.h"
#include "media/parsers/ParserBuffers.h"
#include "media/parsers/StartCodeSearch.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Slice types 0 to 9 to the frame type of the parsing core (1 I, 2 P, 3 B).
constexpr std::uint8_t SliceFrameType[10] = {2, 3, 1, 2, 1, 2, 3, 1, 2, 1};

// The profile_idc values whose SPS carries the chroma format and bit depths, looked up rather than
// compared one by one: every SPS of another profile would otherwise take all fourteen comparisons.
constexpr std::array<bool, 256> CarriesChromaFormat = [] {
    std::array<bool, 256> table{};
    for (const int profile : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144})
        table[static_cast<std::size_t>(profile)] = true;
    return table;
}();

// The largest picture dimension accepted, in macroblocks or map units (32,768 samples).
constexpr std::uint64_t MaxMbDimension = 2048;

struct TSar {
    std::uint16_t Width;
    std::uint16_t Height;
};
// Sample aspect ratios of the aspect_ratio_idc values 0 to 16; 0 (unspecified) reads as square.
constexpr TSar SarTable[17] = {{1, 1},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                               {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                               {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

// The length of the start code the data begins with, 00 00 01 or 00 00 00 01; 0 for none.
int StartCodeLength(const std::uint8_t* Data, int Len) {
    if (Len < 3 || Data[0] != 0 || Data[1] != 0)
        return 0;
    if (Data[2] == 1)
        return 3;
    return Len >= 4 && Data[2] == 0 && Data[3] == 1 ? 4 : 0;
}

// Opens a reader, which raises nothing (a damaged unit is common in a recording), on a NAL unit
// with its start code and steps over the start code.
void OpenNal(TH26XBitstreamReader& Reader, const std::uint8_t* Data, int Len) {
    Reader.SetRaising(false);
    // A unit that begins with a start code and has a byte after it is opened behind the code at
    // once: a reader that read the code byte by byte stands there too, after the code's 01, so
    // that the bytes after it read the same either way.
    const int code = StartCodeLength(Data, Len);
    if (code > 0 && Len > code) {
        Reader.Init(Data + code, static_cast<std::uint32_t>(Len - code));
        return;
    }
    Reader.Init(Data, static_cast<std::uint32_t>(Len));
    while (Reader.GetBits(8) == 0 && !Reader.Failed()) {
    }
}

// The status of a parse that met a value the syntax forbids: -996 when the unit ended (or a count
// went out of range) before that value, as the read that failed first decides, and -882 otherwise.
std::int16_t Rejected(const TBitstreamReader& Reader) {
    return Reader.Failed() ? H264StatusNotEnoughData : H264StatusInvalidStream;
}

// The status of a parse that read to its end: -996 when a read failed on the way.
std::int16_t Finished(const TBitstreamReader& Reader) {
    return Reader.Failed() ? H264StatusNotEnoughData : H264StatusOk;
}

// Reads one scaling list; false when a delta lies outside -128 to 127 or a read failed (the unit
// is then rejected whatever follows: a damaged unit of zeros would otherwise read every entry of
// every list past its end).
bool SkipScalingList(TBitstreamReader& Reader, int Size) {
    // Once a scale of 0 is read, the rest of the list repeats the last one and reads nothing.
    int lastScale = 8;
    for (int j = 0; j < Size; ++j) {
        const std::int64_t delta = Reader.GetSE();
        if (delta < -128 || delta > 127 || Reader.Failed())
            return false;
        const int nextScale = static_cast<int>((lastScale + delta + 256) % 256);
        if (nextScale == 0)
            return true;
        lastScale = nextScale;
    }
    return true;
}

// Steps over the HRD parameters of a VUI; false when the CPB count is beyond the syntax.
bool SkipHrdParameters(TBitstreamReader& Reader) {
    const std::uint64_t cpbCount = Reader.GetUE() + 1;
    if (cpbCount > 32)
        return false;
    Reader.GetBits(8); // bit_rate_scale, cpb_size_scale
    for (std::uint64_t i = 0; i < cpbCount && !Reader.Failed(); ++i) {
        Reader.GetUE();
        Reader.GetUE();
        Reader.GetBits(1);
    }
    Reader.GetBits(20); // four delay and length fields of 5 bits
    return true;
}

// The part of the VUI after the timing information, up to the bitstream restriction, read from a
// copy of the reader: the SPS is taken or refused as before whatever this part holds, and the
// restriction counts only when it was read whole.
void ReadBitstreamRestriction(const TBitstreamReader& Reader, bool Timing, TH264ParsingCoreSps& Sps) {
    TBitstreamReader reader = Reader;
    if (Timing)
        reader.GetBits(1); // fixed_frame_rate_flag
    const bool nalHrd = reader.GetBitBoolean();
    if (nalHrd && !SkipHrdParameters(reader))
        return;
    const bool vclHrd = reader.GetBitBoolean();
    if (vclHrd && !SkipHrdParameters(reader))
        return;
    if (nalHrd || vclHrd)
        reader.GetBits(1); // low_delay_hrd_flag
    reader.GetBits(1);     // pic_struct_present_flag
    if (!reader.GetBitBoolean() || reader.Failed())
        return;
    reader.GetBits(1); // motion_vectors_over_pic_boundaries_flag
    for (int i = 0; i < 4; ++i)
        reader.GetUE(); // byte and bit limits, motion vector lengths
    const std::uint64_t reorder = reader.GetUE();
    reader.GetUE(); // max_dec_frame_buffering
    if (reader.Failed() || reorder > 16)
        return;
    Sps.BitstreamRestrictionFlag = true;
    Sps.MaxNumReorderFrames = static_cast<int>(reorder);
}

// False for an aspect ratio index or timing that the syntax forbids.
bool ReadVui(TBitstreamReader& Reader, TH264ParsingCoreSps& Sps) {
    if (Reader.GetBitBoolean()) {
        const auto idc = static_cast<int>(Reader.GetBits(8));
        if (idc == 255) {
            Sps.SarWidth = static_cast<std::uint16_t>(Reader.GetBits(16));
            Sps.SarHeight = static_cast<std::uint16_t>(Reader.GetBits(16));
        } else {
            if (idc > 16)
                return false;
            Sps.SarWidth = SarTable[idc].Width;
            Sps.SarHeight = SarTable[idc].Height;
        }
    }
    if (Reader.GetBitBoolean()) // overscan_info_present_flag
        Reader.GetBits(1);
    if (Reader.GetBitBoolean()) { // video_signal_type_present_flag
        Reader.GetBits(4);
        if (Reader.GetBitBoolean())
            Reader.GetBits(24);
    }
    if (Reader.GetBitBoolean()) { // chroma_loc_info_present_flag
        Reader.GetUE();
        Reader.GetUE();
    }
    if (Reader.GetBitBoolean()) { // timing_info_present_flag
        Sps.NumUnitsInTick = static_cast<std::uint32_t>(Reader.GetBits(32));
        Sps.TimeScale = static_cast<std::uint32_t>(Reader.GetBits(32));
        if (Sps.NumUnitsInTick == 0 || Sps.TimeScale == 0)
            return false;
        ReadBitstreamRestriction(Reader, true, Sps);
        return true;
    }
    ReadBitstreamRestriction(Reader, false, Sps);
    return true;
}

// The position of the next 00 00 01 at or after From whose header byte lies inside the data; -1.
int FindAnyStartCode(const std::uint8_t* Data, int Len, int From) {
    return FindStartCode(Data, Len - 2, From, [](int) { return true; });
}

// Where the header byte of the NAL unit at the cursor lies (after a three- or four-byte code).
int HeaderOffset(const std::uint8_t* Data) {
    return Data[0] == 0 && Data[1] == 0 && Data[2] == 1 ? 3 : 4;
}

// The length of the NAL unit at the cursor, up to the next start code; -1 when none follows yet.
int NalLengthAt(const TH264MediaData& Cursor) {
    const std::uint8_t* data = Cursor.DataPointer();
    const int size = static_cast<int>(Cursor.DataSize());
    const int next = FindAnyStartCode(data, size, HeaderOffset(data) + 1);
    if (next < 0)
        return -1;
    return next > 0 && data[next - 1] == 0 ? next - 1 : next;
}

} // namespace

int FindH264StartCode(const std::uint8_t* Data, int Len, int From) {
    return FindStartCode(Data, Len - 3, From, [&](int At) { return (Data[At + 3] & 0x1F) < 20; });
}

std::uint8_t GetH264NalType(std::uint8_t Header) {
    const std::uint8_t type = Header & 0x1F;
    return type >= 20 ? 255 : type;
}

bool IsH264ReferenceNal(std::uint8_t Header) {
    return (Header & 0x60) != 0 && (Header & 0x80) == 0;
}

TH264MediaData::~TH264MediaData() {
    Release();
}

void TH264MediaData::Release() {
    if (ownsBuffer_)
        delete[] buffer_;
    buffer_ = nullptr;
    data_ = nullptr;
    bufferSize_ = 0;
    dataSize_ = 0;
    ownsBuffer_ = false;
}

std::int16_t TH264MediaData::Create(std::uint32_t Length) {
    Release();
    if (Length > 0) {
        buffer_ = new std::uint8_t[Length]();
        bufferSize_ = Length;
        data_ = buffer_;
        ownsBuffer_ = true;
    }
    return H264StatusOk;
}

std::int16_t TH264MediaData::SetBufferPointer(std::uint8_t* Ptr, std::uint32_t Size) {
    Release();
    buffer_ = Ptr;
    bufferSize_ = Size;
    data_ = Ptr;
    return H264StatusOk;
}

std::int16_t TH264MediaData::SetDataSize(std::uint32_t N) {
    if (buffer_ == nullptr)
        return H264StatusNoBuffer;
    if (N > bufferSize_ - static_cast<std::uint32_t>(data_ - buffer_))
        return H264StatusOutOfRange;
    dataSize_ = N;
    return H264StatusOk;
}

std::int16_t TH264MediaData::MoveDataPointer(std::int64_t N) {
    if (N < -(data_ - buffer_) || N > static_cast<std::int64_t>(dataSize_))
        return H264StatusOutOfRange;
    data_ += N;
    dataSize_ = static_cast<std::uint32_t>(dataSize_ - N);
    return H264StatusOk;
}

std::int16_t TH264MediaData::SetFrameType(std::uint8_t T) {
    if (T > 4)
        return H264StatusInvalidStream;
    frameType_ = T;
    return H264StatusOk;
}

void TH264MediaData::Assign(const TH264MediaData& From) {
    Release();
    buffer_ = From.buffer_;
    bufferSize_ = From.bufferSize_;
    dataSize_ = From.dataSize_;
    data_ = From.data_;
    frameType_ = From.frameType_;
}

std::uint8_t NextH264Nal(TH264MediaData& Cursor) {
    const std::uint8_t* data = Cursor.DataPointer();
    const int size = static_cast<int>(Cursor.DataSize());
    const int at = data == nullptr ? -1 : FindAnyStartCode(data, size, 0);
    if (at < 0) {
        // A code may still begin in the last three bytes, and the byte in front of them may be
        // the first zero of a four-byte code: a search resumed there takes such a code whole.
        if (size > 4)
            Cursor.MoveDataPointer(size - 4);
        return 255;
    }
    Cursor.MoveDataPointer(at > 0 && data[at - 1] == 0 ? at - 1 : at);
    return data[at + 3] & 0x1F;
}

namespace {

// The cropping units of the chroma format and field coding: a monochrome or separately coded
// picture crops by luma samples, 4:2:0 by two in each direction, and field coding doubles the
// vertical unit.
int CropUnitX(const TH264ParsingCoreSps& Sps) {
    if (Sps.SeparateColourPlaneFlag || Sps.ChromaFormatIdc == 0 || Sps.ChromaFormatIdc == 3)
        return 1;
    return 2;
}

int CropUnitY(const TH264ParsingCoreSps& Sps) {
    const int sub = Sps.SeparateColourPlaneFlag || Sps.ChromaFormatIdc != 1 ? 1 : 2;
    return sub * (Sps.FrameMbsOnlyFlag ? 1 : 2);
}

} // namespace

int TH264ParsingCoreSps::GetWidth() const {
    return WidthInMbs * 16 - CropUnitX(*this) * (FrameCropLeftOffset + FrameCropRightOffset);
}

int TH264ParsingCoreSps::GetHeight() const {
    return (FrameMbsOnlyFlag ? 1 : 2) * HeightInMapUnits * 16 -
           CropUnitY(*this) * (FrameCropTopOffset + FrameCropBottomOffset);
}

std::int16_t ParseH264Sps(const std::uint8_t* Data, int Len, TH264ParsingCoreSps& Sps, int& SpsId) {
    TH264ParsingCoreSps sps;
    int id = 0;
    const std::int16_t status = [&]() -> std::int16_t {
        TH26XBitstreamReader reader;
        OpenNal(reader, Data, Len);
        reader.GetBits(8);
        sps.ProfileIdc = static_cast<std::uint8_t>(reader.GetBits(8));
        reader.GetBits(8);
        sps.LevelIdc = static_cast<std::uint8_t>(reader.GetBits(8));
        const std::uint64_t spsId = reader.GetUE();
        if (spsId > 31)
            return Rejected(reader);
        id = static_cast<int>(spsId);
        if (CarriesChromaFormat[sps.ProfileIdc]) {
            const std::uint64_t chroma = reader.GetUE();
            if (chroma > 3)
                return Rejected(reader);
            sps.ChromaFormatIdc = static_cast<std::uint8_t>(chroma);
            if (chroma == 3)
                sps.SeparateColourPlaneFlag = reader.GetBitBoolean();
            if (reader.GetUE() > 4)
                return Rejected(reader);
            if (reader.GetUE() > 4)
                return Rejected(reader);
            reader.GetBits(1);
            if (reader.GetBitBoolean()) {
                // A 4:4:4 sequence carries twelve scaling lists, the others eight.
                const int lists = chroma == 3 ? 12 : 8;
                for (int i = 0; i < lists; ++i)
                    if (reader.GetBitBoolean() && !SkipScalingList(reader, i < 6 ? 16 : 64))
                        return Rejected(reader);
            }
        }
        const std::uint64_t log2FrameNum = reader.GetUE();
        if (log2FrameNum > 12)
            return Rejected(reader);
        sps.Log2MaxFrameNum = static_cast<std::uint8_t>(log2FrameNum + 4);
        const std::uint64_t pocType = reader.GetUE();
        if (pocType > 2)
            return Rejected(reader);
        sps.PicOrderCntType = static_cast<std::uint8_t>(pocType);
        if (pocType == 0) {
            const std::uint64_t log2Poc = reader.GetUE();
            if (log2Poc > 12)
                return Rejected(reader);
            sps.Log2MaxPicOrderCntLsb = static_cast<std::uint8_t>(log2Poc + 4);
        } else if (pocType == 1) {
            sps.DeltaPicOrderAlwaysZeroFlag = reader.GetBitBoolean();
            reader.GetSE();
            reader.GetSE();
            const std::uint64_t cycle = reader.GetUE();
            if (cycle > 255)
                return Rejected(reader);
            for (std::uint64_t i = 0; i < cycle && !reader.Failed(); ++i)
                reader.GetSE();
        }
        sps.MaxNumRefFrames = static_cast<int>(std::min<std::uint64_t>(reader.GetUE(), 16));
        reader.GetBits(1);
        const std::uint64_t widthMbs = reader.GetUE() + 1;
        const std::uint64_t heightUnits = reader.GetUE() + 1;
        if (widthMbs > MaxMbDimension || heightUnits > MaxMbDimension)
            return Rejected(reader);
        sps.WidthInMbs = static_cast<int>(widthMbs);
        sps.HeightInMapUnits = static_cast<int>(heightUnits);
        sps.FrameMbsOnlyFlag = reader.GetBitBoolean();
        if (!sps.FrameMbsOnlyFlag)
            reader.GetBits(1);
        reader.GetBits(1);
        if (reader.GetBitBoolean()) {
            std::uint64_t crop[4];
            for (std::uint64_t& offset : crop) {
                offset = reader.GetUE();
                if (offset > MaxMbDimension * 16)
                    return Rejected(reader);
            }
            sps.FrameCropLeftOffset = static_cast<int>(crop[0]);
            sps.FrameCropRightOffset = static_cast<int>(crop[1]);
            sps.FrameCropTopOffset = static_cast<int>(crop[2]);
            sps.FrameCropBottomOffset = static_cast<int>(crop[3]);
            // A window that leaves no picture cannot be shown or written.
            if (sps.GetWidth() <= 0 || sps.GetHeight() <= 0)
                return Rejected(reader);
        }
        if (reader.GetBitBoolean() && !ReadVui(reader, sps))
            return Rejected(reader);
        return Finished(reader);
    }();
    if (status != H264StatusOk)
        return status;
    sps.SetReady(true);
    Sps = sps;
    SpsId = id;
    return H264StatusOk;
}

TH264ParsingCore::TH264ParsingCore() = default;

void TH264ParsingCore::Reset() {
    // Every member's default, the parameter set tables copied whole rather than entry by entry.
    *this = TH264ParsingCore();
}

std::int16_t TH264ParsingCore::ParseSps(const std::uint8_t* Data, int Len) {
    TH264ParsingCoreSps sps;
    int id = 0;
    const std::int16_t status = ParseH264Sps(Data, Len, sps, id);
    if (status == H264StatusOk)
        sps_[static_cast<std::size_t>(id)] = sps;
    return status;
}

std::int16_t TH264ParsingCore::ParsePps(const std::uint8_t* Data, int Len) {
    TH264ParsingCorePps pps;
    int id = 0;
    const std::int16_t status = [&]() -> std::int16_t {
        TH26XBitstreamReader reader;
        OpenNal(reader, Data, Len);
        reader.GetBits(8);
        const std::uint64_t ppsId = reader.GetUE();
        if (ppsId > 255)
            return Rejected(reader);
        id = static_cast<int>(ppsId);
        const std::uint64_t spsId = reader.GetUE();
        if (spsId >= 32 || !sps_[spsId].IsReady())
            return Rejected(reader);
        pps.SpsSlot = static_cast<int>(spsId);
        reader.GetBits(1);
        pps.BottomFieldPicOrderInFramePresentFlag = reader.GetBitBoolean();
        return Finished(reader);
    }();
    if (status != H264StatusOk)
        return status;
    pps.SetReady(true);
    pps_[static_cast<std::size_t>(id)] = pps;
    return H264StatusOk;
}

std::int16_t TH264ParsingCore::ParseSlice(const std::uint8_t* Data, int Len) {
    TH264ParsingCoreSlice slice;
    const std::int16_t status = [&]() -> std::int16_t {
        TH26XBitstreamReader reader;
        OpenNal(reader, Data, Len);
        reader.GetBits(1);
        slice.NalRefIdc = static_cast<std::uint8_t>(reader.GetBits(2));
        slice.Idr = reader.GetBits(5) == 5;
        reader.GetUE();
        const std::uint64_t sliceType = reader.GetUE();
        if (sliceType > 9)
            return Rejected(reader);
        slice.SliceType = static_cast<std::uint32_t>(sliceType);
        const std::uint64_t ppsId = reader.GetUE();
        if (ppsId >= 256 || !pps_[ppsId].IsReady())
            return Rejected(reader);
        slice.PicParameterSetId = static_cast<std::uint16_t>(ppsId);
        slice.PpsSlot = static_cast<int>(ppsId);
        const TH264ParsingCorePps& pps = pps_[ppsId];
        const TH264ParsingCoreSps& sps = sps_[static_cast<std::size_t>(pps.SpsSlot)];
        slice.PicOrderCntType = sps.PicOrderCntType;
        // colour_plane_id: each of the three planes of such a picture has slices of its own,
        // which share the picture's frame_num.
        if (sps.SeparateColourPlaneFlag)
            reader.GetBits(2);
        slice.FrameNum = static_cast<std::uint32_t>(reader.GetBits(sps.Log2MaxFrameNum));
        if (!sps.FrameMbsOnlyFlag) {
            slice.FieldPicFlag = reader.GetBitBoolean();
            if (slice.FieldPicFlag)
                slice.BottomFieldFlag = reader.GetBitBoolean();
        }
        if (slice.Idr)
            slice.IdrPicId = static_cast<std::uint32_t>(reader.GetUE());
        const bool bottomPresent = pps.BottomFieldPicOrderInFramePresentFlag && !slice.FieldPicFlag;
        if (sps.PicOrderCntType == 0) {
            slice.PicOrderCntLsb = static_cast<std::uint32_t>(reader.GetBits(sps.Log2MaxPicOrderCntLsb));
            if (bottomPresent)
                slice.DeltaPicOrderCntBottom = static_cast<std::int32_t>(reader.GetSE());
        } else if (sps.PicOrderCntType == 1 && !sps.DeltaPicOrderAlwaysZeroFlag) {
            slice.DeltaPicOrderCnt[0] = static_cast<std::int32_t>(reader.GetSE());
            if (bottomPresent)
                slice.DeltaPicOrderCnt[1] = static_cast<std::int32_t>(reader.GetSE());
        }
        return Finished(reader);
    }();
    if (status != H264StatusOk)
        return status;
    slice.SetReady(true);
    last_ = slice;
    return H264StatusOk;
}

bool TH264ParsingCore::ParseSliceAt(TH264MediaData& Data, std::int16_t& Status) {
    const std::uint8_t* data = Data.DataPointer();
    const int size = static_cast<int>(Data.DataSize());
    Status = ParseSlice(data, size);
    if (Status != H264StatusNotEnoughData)
        return true;
    if (FindAnyStartCode(data, size, HeaderOffset(data) + 1) < 0)
        return false;
    Status = H264StatusInvalidStream;
    return true;
}

void TH264ParsingCore::StartPicture() {
    frameType_ = SliceFrameType[last_.SliceType];
    first_ = last_;
    last_.Reset();
    pendingAdvance_ = 4;
}

namespace {

bool IsNewPicture(const TH264ParsingCoreSlice& F, const TH264ParsingCoreSlice& N) {
    if (F.FrameNum != N.FrameNum || F.PicParameterSetId != N.PicParameterSetId ||
        F.FieldPicFlag != N.FieldPicFlag)
        return true;
    if (F.FieldPicFlag && F.BottomFieldFlag != N.BottomFieldFlag)
        return true;
    if (N.NalRefIdc != 0 && F.NalRefIdc == 0)
        return true;
    if (F.PicOrderCntType == 0 && N.PicOrderCntType == 0 &&
        (F.PicOrderCntLsb != N.PicOrderCntLsb || F.DeltaPicOrderCntBottom != N.DeltaPicOrderCntBottom))
        return true;
    if (F.PicOrderCntType == 1 && N.PicOrderCntType == 1 &&
        (F.DeltaPicOrderCnt[0] != N.DeltaPicOrderCnt[0] || F.DeltaPicOrderCnt[1] != N.DeltaPicOrderCnt[1]))
        return true;
    if (!N.Idr && F.Idr)
        return true;
    return F.Idr && N.Idr && F.IdrPicId != N.IdrPicId;
}

constexpr int MinSliceBytes = 30;

} // namespace

TH264ParsingCoreResult TH264ParsingCore::Sync(TH264MediaData& Data, bool) {
    synchronised_ = false;
    pendingAdvance_ = 0;
    frameType_ = 0;
    first_.Reset();
    Data.SetFrameType(0);
    for (;;) {
        const std::uint8_t type = NextH264Nal(Data);
        if (type == 255)
            return pcErrNeedData;
        if (type == 1 || type == 5) {
            if (!last_.IsReady()) {
                if (Data.DataSize() < MinSliceBytes)
                    return pcErrNeedData;
                std::int16_t status = 0;
                if (!ParseSliceAt(Data, status))
                    return pcErrNeedData;
                if (status != H264StatusOk) {
                    Data.MoveDataPointer(4);
                    continue;
                }
            }
            StartPicture();
            synchronised_ = true;
            Data.SetFrameType(frameType_);
            return pcOkPic;
        }
        if (type == 6 || type == 9) {
            if (lastSetWasSps_) {
                pendingAdvance_ = 4;
                synchronised_ = true;
                last_.Reset();
                return pcOk;
            }
            Data.MoveDataPointer(4);
            continue;
        }
        if (type == 7 || type == 8) {
            const int length = NalLengthAt(Data);
            if (length < 0)
                return pcErrNeedData;
            const std::int16_t status =
                type == 7 ? ParseSps(Data.DataPointer(), length) : ParsePps(Data.DataPointer(), length);
            if (status != H264StatusOk) {
                Data.MoveDataPointer(length);
                continue;
            }
            lastSetWasSps_ = type == 7;
            pendingAdvance_ = static_cast<std::uint32_t>(length);
            synchronised_ = true;
            last_.Reset();
            return pcOk;
        }
        Data.MoveDataPointer(4);
    }
}

TH264ParsingCoreResult TH264ParsingCore::Construct(TH264MediaData& Data, bool) {
    if (!synchronised_)
        return pcErrNeedSync;
    Data.SetFrameType(frameType_);
    Data.MoveDataPointer(pendingAdvance_);
    pendingAdvance_ = 0;
    // The picture ends in front of the NAL unit at the cursor.
    const auto endPicture = [&](std::uint32_t Advance) {
        synchronised_ = false;
        pendingAdvance_ = Advance;
        Data.SetFrameType(frameType_);
        return pcOk;
    };
    // A unit that does not parse loses the picture. Sync would read it again only to step over
    // it, the same bytes against the same parameter sets, so the cursor steps over it here.
    const auto lostSync = [&](std::uint32_t Advance) {
        synchronised_ = false;
        Data.MoveDataPointer(Advance);
        return pcErrNeedSync;
    };
    for (;;) {
        const std::uint8_t type = NextH264Nal(Data);
        if (type == 255)
            return pcErrNeedData;
        if (type == 1 || type == 5) {
            if (Data.DataSize() < MinSliceBytes)
                return pcErrNeedData;
            std::int16_t status = 0;
            if (!ParseSliceAt(Data, status))
                return pcErrNeedData;
            if (status != H264StatusOk)
                return lostSync(4);
            if (!first_.IsReady()) {
                StartPicture();
                Data.SetFrameType(frameType_);
                return pcOkPic;
            }
            if (IsNewPicture(first_, last_))
                return endPicture(0);
            frameType_ = std::max(frameType_, SliceFrameType[last_.SliceType]);
            if (last_.NalRefIdc == 0)
                first_.NalRefIdc = 0;
            if (last_.Idr)
                first_.Idr = true;
            last_.Reset();
            Data.MoveDataPointer(4);
            continue;
        }
        if (type == 6 || type == 9) {
            if (first_.IsReady())
                return endPicture(4);
            Data.MoveDataPointer(4);
            continue;
        }
        if (type == 7 || type == 8) {
            if (first_.IsReady())
                return endPicture(0);
            const int length = NalLengthAt(Data);
            if (length < 0)
                return pcErrNeedData;
            const std::int16_t status =
                type == 7 ? ParseSps(Data.DataPointer(), length) : ParsePps(Data.DataPointer(), length);
            if (status != H264StatusOk)
                return lostSync(static_cast<std::uint32_t>(length));
            Data.MoveDataPointer(length);
            continue;
        }
        Data.MoveDataPointer(4);
    }
}

bool TH264Parser::AppendData(const void* Data, std::uint32_t Len, double Timestamp) {
    if (static_cast<std::int64_t>(buffer_.GetSize()) + Len > H264MaxPendingBytes) {
        buffer_.ClearBuffer(rmReleaseMemory);
        frameStart_ = 0;
        parseOffset_ = 0;
        return false;
    }
    buffer_.MakeRoom(static_cast<int>(Len));
    buffer_.AppendBuffer(Data, static_cast<int>(Len), Timestamp);
    return true;
}

bool TH264Parser::GetFrame(TH264ParsedFrame& Frame) {
    for (;;) {
        const int size = buffer_.GetSize();
        if (parseOffset_ >= size)
            return false;
        TH264MediaData cursor;
        cursor.SetBufferPointer(buffer_.Data() + parseOffset_,
                                static_cast<std::uint32_t>(size - parseOffset_));
        cursor.SetDataSize(static_cast<std::uint32_t>(size - parseOffset_));
        const auto follow = [&] { parseOffset_ = static_cast<int>(cursor.DataPointer() - buffer_.Data()); };
        const TH264ParsingCoreResult result = core_.Construct(cursor, false);
        follow();
        switch (result) {
        case pcOk: {
            static constexpr std::uint8_t Mapped[5] = {0, 0, 1, 2, 0};
            Frame.Data = buffer_.Data() + frameStart_;
            Frame.Len = static_cast<std::uint32_t>(parseOffset_ - frameStart_);
            Frame.FrameType = Mapped[cursor.FrameType()];
            Frame.Timestamp = buffer_.GetTimestamp(frameStart_);
            frameStart_ = parseOffset_;
            return true;
        }
        case pcOkPic:
            continue;
        case pcErrNeedSync: {
            const TH264ParsingCoreResult synced = core_.Sync(cursor, false);
            follow();
            if (synced == pcErrNeedData)
                return false;
            continue;
        }
        case pcErrNeedData:
        case pcErrInvalid:
            return false;
        }
    }
}

void TH264Parser::DeleteParsedData() {
    // Until a picture ends there is nothing to drop: the open picture's bytes and times stay.
    if (frameStart_ == 0)
        return;
    buffer_.DeleteBuffer(frameStart_);
    parseOffset_ -= frameStart_;
    frameStart_ = 0;
}

void TH264Parser::SoftReset() {
    buffer_.ClearBuffer(rmKeepMemory);
    frameStart_ = 0;
    parseOffset_ = 0;
}

void TH264Parser::Reset() {
    SoftReset();
    core_.Reset();
}

TH264StreamParser::TH264StreamParser() = default;

void TH264StreamParser::Reset() {
    spsSeen_ = false;
    ppsSeen_ = false;
    receive_.ClearBuffer(rmKeepMemory);
    searchedSize_ = 0;
    parser_.Reset();
    pendingParity_ = 255;
    ++resets_;
}

bool TH264StreamParser::AddH264Data(const void* Data, std::uint32_t Len, double Timestamp) {
    return ParseH264Stream(static_cast<const std::uint8_t*>(Data), static_cast<int>(Len), Timestamp);
}

bool TH264StreamParser::AddH264Frame(const void* Data, std::uint32_t Len, double Timestamp,
                                     std::uint8_t FrameType) {
    return ProcessFrame(static_cast<const std::uint8_t*>(Data), static_cast<int>(Len), Timestamp, FrameType);
}

bool TH264StreamParser::ParseH264Stream(const std::uint8_t* Data, int Len, double Timestamp) {
    if (Len <= 0)
        return true;
    if (spsSeen_ && ppsSeen_)
        return ProcessData(Data, Len, Timestamp);
    if (static_cast<std::int64_t>(receive_.GetSize()) + Len > H264MaxPendingBytes) {
        receive_.ClearBuffer(rmReleaseMemory);
        searchedSize_ = 0;
        return true;
    }
    receive_.AppendBuffer(Data, Len, Timestamp);
    const int resetsBefore = resets_;
    const auto accepted = [](int Type) { return (Type >= 1 && Type <= 13) || Type == 19; };
    int pos = FindH264StartCode(receive_.Data(), receive_.GetSize(), 0);
    // The unit kept at the start was searched for its end before: a start code can only begin
    // in the last four bytes searched or after them.
    int searched = pos == 0 ? std::min(searchedSize_, receive_.GetSize()) : 0;
    searchedSize_ = 0;
    // Once both parameter sets have passed, the units behind them go on as they are, as do the
    // bytes of every later call: where the stream was cut into calls decides nothing.
    while (pos >= 0 && !(spsSeen_ && ppsSeen_)) {
        const int next =
            FindH264StartCode(receive_.Data(), receive_.GetSize(), std::max(pos + 3, searched - 4));
        searched = 0;
        if (next < 0)
            break;
        const std::uint8_t header = receive_.Data()[pos + 3];
        if (!referenceOnly_ || IsH264ReferenceNal(header)) {
            const int type = header & 0x1F;
            spsSeen_ = spsSeen_ || type == 7;
            ppsSeen_ = ppsSeen_ || type == 8;
            if (accepted(type)) {
                if (!ProcessReceived(pos, next))
                    return false;
                // A reset inside emptied the receive buffer; what was left of it is gone.
                if (resets_ != resetsBefore)
                    return true;
            }
        }
        pos = next;
    }
    if (spsSeen_ && ppsSeen_) {
        if (pos >= 0 && !ProcessReceived(pos, receive_.GetSize()))
            return false;
        receive_.ClearBuffer(rmReleaseMemory);
        return true;
    }
    // Without a start code only the last bytes can still begin one.
    receive_.DeleteBuffer(pos >= 0 ? pos : std::max(0, receive_.GetSize() - 4));
    searchedSize_ = pos >= 0 ? receive_.GetSize() : 0;
    return true;
}

bool TH264StreamParser::ProcessData(const std::uint8_t* Data, int Len, double Timestamp) {
    if (!parser_.AppendData(Data, static_cast<std::uint32_t>(Len), Timestamp)) {
        Reset();
        return true;
    }
    return DeliverFrames();
}

bool TH264StreamParser::ProcessReceived(int From, int To) {
    // Each stretch goes on with the time it was received at, as it would have gone on at once.
    const TBufferTimestampDataList& marks = receive_.Marks();
    int mark = 0;
    for (int start = From; start < To;) {
        while (mark < marks.Count() && marks.Item(mark).Position <= start)
            ++mark;
        const int end = mark < marks.Count() ? std::min(marks.Item(mark).Position, To) : To;
        if (!parser_.AppendData(receive_.Data() + start, static_cast<std::uint32_t>(end - start),
                                receive_.GetTimestamp(start))) {
            Reset();
            return true;
        }
        start = end;
    }
    return DeliverFrames();
}

bool TH264StreamParser::DeliverFrames() {
    TH264ParsedFrame frame;
    while (parser_.GetFrame(frame))
        if (!ProcessFrame(frame.Data, static_cast<int>(frame.Len), frame.Timestamp, frame.FrameType))
            return false;
    parser_.DeleteParsedData();
    return true;
}

bool TH264StreamParser::MayCodeFields() const {
    // Without a sequence parameter set a slice header cannot be read past its first fields (the
    // size of frame_num is unknown): nothing says that a picture is a field, so it goes out alone
    // and is not held back to be paired with a later picture.
    return sps_.IsReady() && !sps_.FrameMbsOnlyFlag;
}

int TH264StreamParser::GetFieldParity(const std::uint8_t* Data, int Len) const {
    if (!MayCodeFields())
        return 0;
    TH26XBitstreamReader reader;
    OpenNal(reader, Data, Len);
    reader.GetBits(8);
    reader.GetUE();
    reader.GetUE();
    reader.GetUE();
    reader.GetBits(sps_.Log2MaxFrameNum);
    const bool field = reader.GetBitBoolean();
    if (reader.Failed())
        return -1;
    if (!field)
        return 0;
    const bool bottom = reader.GetBitBoolean();
    if (reader.Failed())
        return -1;
    return bottom ? 2 : 1;
}

void TH264StreamParser::Emit(const std::uint8_t* Data, int Len, double Timestamp) {
    if (OnFrame)
        OnFrame(this, TVideoFrame{Data, Len, Timestamp, frameTypeCode_});
}

bool TH264StreamParser::ProcessFrame(const std::uint8_t* Data, int Len, double Timestamp,
                                     std::uint8_t FrameType) {
    if (Timestamp <= 0)
        Timestamp = Now();
    bool spsInUnit = false;
    bool ppsMayFollow = false;
    // The SPS units of this call whose bytes were new, not read yet: only the last of them that
    // reads whole sets the parameters, so they are read from the last one back when the parameters
    // are needed (at a slice, and before the call returns), and most of a run of them not at all.
    struct TUnread {
        int Pos;
        int Len;
    };
    std::array<TUnread, 16> unread;
    std::size_t unreadCount = 0;
    const auto readSps = [&] {
        for (std::size_t i = unreadCount; i > 0; --i) {
            TH264ParsingCoreSps sps;
            int id = 0;
            if (ParseH264Sps(Data + unread[i - 1].Pos, unread[i - 1].Len, sps, id) == H264StatusOk) {
                sps_ = sps;
                break;
            }
        }
        unreadCount = 0;
    };
    int pos = FindH264StartCode(Data, Len, 0);
    while (pos >= 0) {
        // The end of a unit is searched for only when it is needed: a picture's slice goes out
        // with the rest of the frame, unsearched.
        int next = -2;
        const auto nextStart = [&] {
            if (next == -2)
                next = FindH264StartCode(Data, Len, pos + 3);
            return next;
        };
        const auto unitEnd = [&] { return nextStart() < 0 ? Len : next; };
        const std::uint8_t header = Data[pos + 3];
        const int type = header & 0x1F;
        if (referenceOnly_ && !IsH264ReferenceNal(header)) {
            pos = nextStart();
            continue;
        }
        if (type == 7) {
            // A stream repeats its SPS in front of every IDR picture: the same bytes as the last
            // SPS read the same, so they are neither copied nor parsed again.
            const int length = unitEnd() - pos;
            if (spsBytes_.size() != length || std::memcmp(spsBytes_.constData(), Data + pos, length) != 0) {
                KeepBytes(spsBytes_, Data + pos, length);
                if (unreadCount == unread.size())
                    readSps();
                unread[unreadCount++] = {pos, length};
            }
            // Copied rather than shared, so that the next unit kept goes into the room of this one.
            KeepBytes(parameterSets_, reinterpret_cast<const std::uint8_t*>(spsBytes_.constData()),
                      static_cast<int>(spsBytes_.size()));
            spsInUnit = true;
            ppsMayFollow = true;
        } else if (type == 8) {
            if (ppsMayFollow) {
                KeepBytes(ppsBytes_, Data + pos, unitEnd() - pos);
                parameterSets_ += ppsBytes_;
            }
        } else if (type == 1 || type == 5) {
            readSps();
            ppsMayFollow = false;
            const int parity = MayCodeFields() ? GetFieldParity(Data + pos, unitEnd() - pos) : 0;
            if (parity < 0)
                return false;
            if (parity == 0 || pendingParity_ == 255) {
                static constexpr std::uint16_t Codes[3] = {300, 301, 302};
                frameTypeCode_ = FrameType < 3 ? Codes[FrameType] : 0;
            }
            // The stored parameter sets go in front of an IDR picture that lacks them; a field
            // already waiting for its partner keeps them in front of it.
            if (type == 5 && !spsInUnit && pendingParity_ == 255) {
                pendingField_.ClearBuffer(rmKeepMemory);
                pendingField_.AppendBuffer(parameterSets_);
            }
            if (parity == 0) {
                if (pendingField_.GetSize() == 0) {
                    Emit(Data, Len, Timestamp);
                } else {
                    pendingField_.AppendBuffer(Data, Len);
                    Emit(pendingField_.Data(), pendingField_.GetSize(), Timestamp);
                }
                pendingParity_ = 255;
                pendingField_.ClearBuffer(rmKeepMemory);
                return true;
            }
            if (pendingParity_ == 255) {
                pendingField_.AppendBuffer(Data, Len);
                pendingParity_ = static_cast<std::uint8_t>(parity);
            } else if (parity != pendingParity_) {
                pendingField_.AppendBuffer(Data, Len);
                Emit(pendingField_.Data(), pendingField_.GetSize(), Timestamp);
                pendingField_.ClearBuffer(rmKeepMemory);
                pendingParity_ = 255;
                return true;
            }
        }
        pos = nextStart();
    }
    readSps();
    return true;
}

// H.264 Annex B parsing: the NAL unit framing helpers, the parameter-set and slice-header holders,
// the access-unit splitter (TH264ParsingCore, TH264Parser) and TH264StreamParser, which turns a
// byte stream delivered in arbitrary chunks into whole pictures with the sequence and picture
// parameter sets in front of every IDR picture.
//
// Contract:
//  1. Every object is owned by its creator and used by one thread at a time; nothing locks.
//  2. The input is outside data: no operation reads outside the bytes it is given. Invalid
//     parameter sets and slice headers are skipped without a report; a stored parameter set is
//     replaced only by one that parses whole.
//  3. TH264StreamParser::OnFrame is called synchronously from inside AddH264Data or AddH264Frame,
//     once per finished picture; the frame points into the parser's buffers and is valid only
//     during the call.
//  4. Nothing raises for a damaged unit: a parameter set or slice header that breaks the syntax
//     or ends too soon is rejected by its status value. A slice header that ends before its field
//     parity stops AddH264Data or AddH264Frame there: the call answers false, leaving the rest of
//     the bytes it was given unprocessed and the pictures already finished delivered.
//  5. More than 5,242,880 bytes pending in either buffer drops the pending bytes; an overflow of
//     the splitter's buffer resets the stream parser, which then waits for new parameter sets.
//  6. Picture sizes are full-width integers; the cropping window counts in the units that the
//     chroma format and field coding give it, so a 1080-line interlaced picture is 1080 high.
//  7. The pictures of a stream, their bytes, types and times, do not depend on how the stream is
//     cut into AddH264Data calls (short of a call that answers false): the splitter goes on where
//     it stopped when more bytes arrive, and each byte keeps the time of the call that brought it.
//  8. Fields are paired only once a sequence parameter set has been read: before it nothing tells
//     a field from a frame, so every picture goes out alone, as it came.
#pragma once

#include "foundation/graphics/TimestampedBuffer.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TH26XBitstreamReader;

// Status values of the parsing layer.
enum : std::int16_t {
    H264StatusOk = 0,
    H264StatusInvalidStream = -882,
    H264StatusNoBuffer = -995,
    H264StatusNotEnoughData = -996,
    H264StatusOutOfRange = -999,
};

constexpr int H264MaxPendingBytes = 5242880;

// The first position P >= From (up to Len - 5) with 00 00 01 at P followed by a NAL unit type
// below 20; -1 when none.
int FindH264StartCode(const std::uint8_t* Data, int Len, int From);
// nal_unit_type, or 255 when it is 20 or above.
std::uint8_t GetH264NalType(std::uint8_t Header);
bool IsH264ReferenceNal(std::uint8_t Header);

// A cursor over a byte range.
class TH264MediaData {
public:
    TH264MediaData() = default;
    ~TH264MediaData();
    TH264MediaData(const TH264MediaData&) = delete;
    TH264MediaData& operator=(const TH264MediaData&) = delete;

    std::int16_t Create(std::uint32_t Length);
    std::int16_t SetBufferPointer(std::uint8_t* Ptr, std::uint32_t Size);
    std::int16_t SetDataSize(std::uint32_t N);
    std::int16_t MoveDataPointer(std::int64_t N);
    std::int16_t SetFrameType(std::uint8_t T);
    // Copies every field without taking ownership.
    void Assign(const TH264MediaData& From);

    std::uint8_t* BufferPointer() const { return buffer_; }
    std::uint8_t* DataPointer() const { return data_; }
    std::uint32_t DataSize() const { return dataSize_; }
    std::uint8_t FrameType() const { return frameType_; }

private:
    void Release();

    std::uint8_t* buffer_ = nullptr;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t dataSize_ = 0;
    std::uint8_t* data_ = nullptr;
    std::uint8_t frameType_ = 0;
    bool ownsBuffer_ = false;
};

// Moves the cursor to the next start code (a four-byte code taken whole) and returns the NAL unit
// type; 255 with the cursor on the last four bytes when none follows.
std::uint8_t NextH264Nal(TH264MediaData& Cursor);

class TH264ParsingCoreBaseNaluHeader {
public:
    void SetReady(bool Ready) { ready_ = Ready; }
    bool IsReady() const { return ready_; }

private:
    bool ready_ = false;
};

class TH264ParsingCoreSps : public TH264ParsingCoreBaseNaluHeader {
public:
    void Reset() { *this = TH264ParsingCoreSps(); }

    int GetWidth() const;
    int GetHeight() const;

    std::uint32_t TimeScale = 30;
    std::uint32_t NumUnitsInTick = 1;
    std::uint16_t SarWidth = 1;
    std::uint16_t SarHeight = 1;
    std::uint8_t ProfileIdc = 0;
    std::uint8_t LevelIdc = 0;
    std::uint8_t ChromaFormatIdc = 1;
    bool SeparateColourPlaneFlag = false;
    std::uint8_t Log2MaxPicOrderCntLsb = 0;
    std::uint8_t Log2MaxFrameNum = 0;
    bool FrameMbsOnlyFlag = false;
    std::uint8_t PicOrderCntType = 0;
    bool DeltaPicOrderAlwaysZeroFlag = false;
    int WidthInMbs = 0;
    int HeightInMapUnits = 0;
    int FrameCropLeftOffset = 0;
    int FrameCropRightOffset = 0;
    int FrameCropTopOffset = 0;
    int FrameCropBottomOffset = 0;
    // max_num_ref_frames.
    int MaxNumRefFrames = 0;
    // The VUI's bitstream restriction, when the SPS carries it whole: how many pictures may
    // precede a picture in decoding order and follow it in output order.
    bool BitstreamRestrictionFlag = false;
    int MaxNumReorderFrames = 0;
};

class TH264ParsingCorePps : public TH264ParsingCoreBaseNaluHeader {
public:
    int SpsSlot = 0;
    bool BottomFieldPicOrderInFramePresentFlag = false;
};

class TH264ParsingCoreSlice : public TH264ParsingCoreBaseNaluHeader {
public:
    void Reset() { *this = TH264ParsingCoreSlice(); }

    int PpsSlot = 0;
    std::uint16_t PicParameterSetId = 0;
    bool FieldPicFlag = false;
    bool BottomFieldFlag = false;
    std::uint32_t FrameNum = 0;
    std::uint32_t SliceType = 0;
    std::uint32_t PicOrderCntLsb = 0;
    std::int32_t DeltaPicOrderCntBottom = 0;
    std::int32_t DeltaPicOrderCnt[2] = {0, 0};
    std::uint8_t NalRefIdc = 0;
    bool Idr = false;
    std::uint32_t IdrPicId = 0;
    // pic_order_cnt_type of the slice's sequence parameter set, kept for the picture comparison.
    std::uint8_t PicOrderCntType = 0;
};

// Parses one SPS NAL unit (start code included) into Sps; a status value of the parsing layer.
std::int16_t ParseH264Sps(const std::uint8_t* Data, int Len, TH264ParsingCoreSps& Sps, int& SpsId);

enum TH264ParsingCoreResult { pcOk, pcOkPic, pcErrNeedSync, pcErrNeedData, pcErrInvalid };

class TH264ParsingCore {
public:
    TH264ParsingCore();
    TH264ParsingCoreResult Sync(TH264MediaData& Data, bool EOS);
    TH264ParsingCoreResult Construct(TH264MediaData& Data, bool EOS);
    void Reset();

private:
    std::int16_t ParseSps(const std::uint8_t* Data, int Len);
    std::int16_t ParsePps(const std::uint8_t* Data, int Len);
    std::int16_t ParseSlice(const std::uint8_t* Data, int Len);
    // Parses the slice at the cursor; the -996 of a header cut short becomes pcErrNeedData when no
    // further start code follows and -882 otherwise.
    bool ParseSliceAt(TH264MediaData& Data, std::int16_t& Status);
    void StartPicture();

    std::array<TH264ParsingCoreSps, 32> sps_;
    std::array<TH264ParsingCorePps, 256> pps_;
    TH264ParsingCoreSlice first_;
    TH264ParsingCoreSlice last_;
    bool synchronised_ = false;
    std::uint32_t pendingAdvance_ = 0;
    std::uint8_t frameType_ = 0;
    bool lastSetWasSps_ = false;
};

struct TH264ParsedFrame {
    const std::uint8_t* Data = nullptr;
    std::uint32_t Len = 0;
    std::uint8_t FrameType = 0;
    double Timestamp = 0;
};

class TH264Parser {
public:
    bool AppendData(const void* Data, std::uint32_t Len, double Timestamp);
    bool GetFrame(TH264ParsedFrame& Frame);
    void DeleteParsedData();
    void SoftReset();
    void Reset();

private:
    TTimestampedBuffer buffer_;
    int frameStart_ = 0;
    int parseOffset_ = 0;
    TH264ParsingCore core_;
};

class TH264StreamParser {
public:
    using TFrameEvent = std::function<void(TH264StreamParser* Sender, const TVideoFrame& Frame)>;

    TH264StreamParser();
    virtual ~TH264StreamParser() = default;

    // False when a slice header ended before its field parity (see the contract).
    bool AddH264Data(const void* Data, std::uint32_t Len, double Timestamp);
    // One complete access unit; FrameType is 0 I, 1 P, 2 B. False as AddH264Data.
    bool AddH264Frame(const void* Data, std::uint32_t Len, double Timestamp, std::uint8_t FrameType);
    virtual void Reset();
    // Off from creation: every picture goes out, also those no other picture refers to (B
    // pictures, shown like any other). On, pictures made only of non-reference slices are
    // dropped, for a user that needs only the pictures others are decoded from.
    void SetReferenceOnlyFilter(bool On) { referenceOnly_ = On; }

    // The picture size of the last sequence parameter set that parsed.
    int GetWidth() const { return sps_.GetWidth(); }
    int GetHeight() const { return sps_.GetHeight(); }
    const TH264ParsingCoreSps& Sps() const { return sps_; }
    // The last SPS and the PPS units that followed it, start codes included.
    const QByteArray& ParameterSetBytes() const { return parameterSets_; }
    const QByteArray& SpsBytes() const { return spsBytes_; }
    const QByteArray& PpsBytes() const { return ppsBytes_; }

    TFrameEvent OnFrame;

private:
    // Each false when a slice header ended before its field parity: the pass ends there.
    bool ParseH264Stream(const std::uint8_t* Data, int Len, double Timestamp);
    bool ProcessData(const std::uint8_t* Data, int Len, double Timestamp);
    // Passes on the received bytes From to To, each stretch with the time it was received at.
    bool ProcessReceived(int From, int To);
    // Hands the parser's finished pictures on and drops the bytes it is done with.
    bool DeliverFrames();
    bool ProcessFrame(const std::uint8_t* Data, int Len, double Timestamp, std::uint8_t FrameType);
    // Whether the stream's pictures may be fields: known only from a sequence parameter set.
    bool MayCodeFields() const;
    // 0 for a frame, 1 for a top field, 2 for a bottom field; -1 when the header ends before it.
    int GetFieldParity(const std::uint8_t* Data, int Len) const;
    void Emit(const std::uint8_t* Data, int Len, double Timestamp);

    TH264Parser parser_;
    TTimestampedBuffer receive_;
    TBuffer pendingField_;
    std::uint16_t frameTypeCode_ = 0;
    std::uint8_t pendingParity_ = 255;
    bool spsSeen_ = false;
    bool ppsSeen_ = false;
    bool referenceOnly_ = false;
    QByteArray parameterSets_;
    TH264ParsingCoreSps sps_;
    QByteArray spsBytes_;
    QByteArray ppsBytes_;
    // Counts resets, so that a walk over the receive buffer notices one made beneath it.
    int resets_ = 0;
    // The size of the receive buffer when it last kept an unfinished unit at its start: the unit
    // was searched for its end up to there, so data arriving in small pieces is searched once.
    int searchedSize_ = 0;
};

// TH265Parser: reads an H.265 Annex B byte stream, keeps every video, sequence and picture
// parameter set it meets in slots named by their ids, reads the beginning of each slice segment
// header and groups the NAL units into frames through TH265FrameBuilder, which puts the last
// parameter sets in front of every key frame.
//
// Contract:
//  1. One parser per owner, used by one thread at a time; nothing locks. The slots survive Reset.
//  2. The input is outside data: no read leaves the bytes given. A parameter set that breaks a
//     rule of the syntax is dropped, ends the current pass and leaves the slot as it was; a slice
//     segment whose picture parameter set was never seen is refused the same way. A dependent
//     slice segment goes with the frame of the segment before it.
//  3. Nothing raises for a damaged unit. A unit cut short (a read past its end, or a code too long
//     for any value) ends the pass as a rejection does, and AddH265Data answers false.
//  4. OnFrame is called synchronously inside AddH265Data for each completed frame; the frame
//     points into the builder's buffer and is valid only during the call.
//  5. More than 5,242,880 pending bytes empty the input buffer and AddH265Data answers false.
//  6. The frames do not depend on how the stream is cut into calls; only when they come out does:
//     the units after one that ended a pass wait for the next call, in whatever piece they came.
#pragma once

#include "foundation/graphics/TimestampedBuffer.h"
#include "media/frames/MediaFrame.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TBitstreamReader;

// Parameter-set slots indexed by id. A slot holds nothing until a set with its id is stored, and
// an empty slot reads as a record of zeros (a default record), so a parser costs little until a
// stream fills it.
template <typename T, std::size_t N>
class TH265ParameterSetSlots {
public:
    const T& operator[](std::size_t Id) const { return items_[Id] ? *items_[Id] : Empty(); }
    // A record given as a temporary is moved into the slot, its vectors with it.
    template <typename TRecord>
    void Store(std::size_t Id, TRecord&& Record) {
        if (items_[Id])
            *items_[Id] = std::forward<TRecord>(Record);
        else
            items_[Id] = std::make_unique<T>(std::forward<TRecord>(Record));
        stored_ = true;
    }
    // The stored record of `Id`; none for an empty slot.
    const T* Find(std::size_t Id) const { return items_[Id].get(); }
    bool AnyStored() const { return stored_; }
    static constexpr std::size_t size() { return N; }

private:
    static const T& Empty() {
        static const T empty{};
        return empty;
    }

    std::array<std::unique_ptr<T>, N> items_{};
    bool stored_ = false;
};

constexpr int H265MaxPendingBytes = 5242880;

// The first position P >= From (up to Len - 5) with 00 00 01 at P and a NAL unit type of at most
// 40; -1 when none.
int FindH265StartCode(const std::uint8_t* Data, int Len, int From);

enum class TH265PixelFormat : std::uint8_t {
    AV_PIX_FMT_GRAY8,
    AV_PIX_FMT_YUV420P,
    AV_PIX_FMT_YUV422P,
    AV_PIX_FMT_YUV444P,
    AV_PIX_FMT_GRAY16,
    AV_PIX_FMT_YUV420P9,
    AV_PIX_FMT_YUV422P9,
    AV_PIX_FMT_YUV444P9,
    AV_PIX_FMT_YUV420P10,
    AV_PIX_FMT_YUV422P10,
    AV_PIX_FMT_YUV444P10,
    AV_PIX_FMT_YUV420P12,
    AV_PIX_FMT_YUV422P12,
    AV_PIX_FMT_YUV444P12,
    AV_PIX_FMT_YUVJ420P,
    AV_PIX_FMT_GBRP,
    AV_PIX_FMT_GBRP10,
    AV_PIX_FMT_GBRP12,
};

struct TH265Window {
    std::uint32_t LeftOffset = 0;
    std::uint32_t RightOffset = 0;
    std::uint32_t TopOffset = 0;
    std::uint32_t BottomOffset = 0;
};

struct TAVRational {
    int Num = 0;
    int Den = 1;
};

struct TH265PTLCommon {
    std::uint8_t ProfileSpace = 0;
    bool TierFlag = false;
    std::uint8_t ProfileIDC = 0;
    std::array<bool, 32> ProfileCompatibilityFlag{};
    std::uint8_t LevelIDC = 0;
    bool ProgressiveSourceFlag = false;
    bool InterlacedSourceFlag = false;
    bool NonPackedConstraintFlag = false;
    bool FrameOnlyConstraintFlag = false;
};

struct TH265ProfileTierLevel {
    TH265PTLCommon General;
    std::array<TH265PTLCommon, 7> SubLayer{};
    std::array<bool, 7> SubLayerProfilePresentFlag{};
    std::array<bool, 7> SubLayerLevelPresentFlag{};
};

struct TH265VPS {
    bool Parsed = false;
    int VPSId = 0;
    int MaxLayers = 0;
    int MaxSubLayers = 0;
    bool TemporalIdNestingFlag = false;
    TH265ProfileTierLevel ProfileTierLevel;
    bool SubLayerOrderingInfoPresentFlag = false;
    std::array<int, 7> MaxDecPicBuffering{};
    std::array<int, 7> NumReorderPics{};
    std::array<int, 7> MaxLatencyIncrease{};
    int MaxLayerID = 0;
    int NumLayerSets = 0;
    bool TimingInfoPresentFlag = false;
    std::uint32_t NumUnitsInTick = 0;
    std::uint32_t TimeScale = 0;
    bool PocProportionalToTimingFlag = false;
    int NumTicksPocDiffOne = 0;
    int NumHrdParameters = 0;

    // Parses the payload after the two-byte NAL unit header; false (nothing kept) on a broken rule.
    bool Parse(TBitstreamReader& Reader);
};

struct TH265VUI {
    TAVRational Sar;
    bool VideoFullRangeFlag = false;
    int ColorPrimaries = 2;
    int TransferCharacteristic = 2;
    int MatrixCoeffs = 2;
    bool FieldSeqFlag = false;
    bool DefaultDisplayWindowFlag = false;
    TH265Window DefDispWin;
    bool VuiTimingInfoPresentFlag = false;
    std::uint32_t VuiNumUnitsInTick = 0;
    std::uint32_t VuiTimeScale = 0;
};

struct TH265ShortTermRps {
    int NumNegativePics = 0;
    int NumDeltaPocs = 0;
    std::array<int, 32> DeltaPoc{};
    std::array<bool, 32> Used{};
};

struct TH265SPS {
    bool Parsed = false;
    int VPSId = 0;
    int MaxSubLayers = 0;
    TH265ProfileTierLevel ProfileTierLevel;
    int SPSId = 0;
    int ChromaFormatIdc = 0;
    bool SeparateColourPlaneFlag = false;
    int Width = 0;
    int Height = 0;
    TH265Window PicConfWin;
    TH265Window OutputWindow;
    int OutputWidth = 0;
    int OutputHeight = 0;
    int BitDepth = 0;
    TH265PixelFormat PixelFormat = TH265PixelFormat::AV_PIX_FMT_GRAY8;
    int Log2MaxPocLsb = 0;
    int Log2MinCbSize = 0;
    int Log2DiffMaxMinCodingBlockSize = 0;
    int Log2MinTbSize = 0;
    int Log2MaxTrafoSize = 0;
    int Log2CtbSize = 0;
    int Log2MinPuSize = 0;
    int NbStRps = 0;
    // The NbStRps sets, held only as far as the stream has them: most streams carry a few.
    std::vector<TH265ShortTermRps> StRps;
    int NumLongTermRefPicsSps = 0;
    int CtbWidth = 0;
    int CtbHeight = 0;
    int CtbSize = 0;
    int TbMask = 0;
    bool VUIPresent = false;
    TH265VUI VUI;
    int QpBdOffset = 0;

    // Parses the payload after the NAL unit header against the VPS slots; with
    // ApplyDefDispWin the VUI default display window is read and then zeroed.
    bool Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265VPS, 16>& VPSList,
               bool ApplyDefDispWin);
};

struct TH265PPS {
    bool Parsed = false;
    int PPSId = 0;
    int SPSId = 0;
    bool DependentSliceSegmentsEnabledFlag = false;
    bool OutputFlagPresentFlag = false;
    int NumExtraSliceHeaderBits = 0;
    bool TilesEnabledFlag = false;
    int NumTileColumns = 1;
    int NumTileRows = 1;
    bool UniformSpacingFlag = true;
    bool LoopFilterAcrossTilesEnabledFlag = true;
    int BetaOffset = 0;
    int TcOffset = 0;
    int Log2ParallelMergeLevel = 0;
    int Log2MaxTransformSkipBlockSize = 2;

    bool Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265SPS, 32>& SPSList);
};

class TH265FrameBuilder {
public:
    using TFrameEvent = std::function<void(TH265FrameBuilder* Sender, const TVideoFrame& Frame)>;

    // A VPS, SPS or PPS unit (start code included); completes an open frame.
    void AddSettingsNAL(const std::uint8_t* Data, int Len);
    void AddSliceNAL(const std::uint8_t* Data, int Len, int SliceType, double Timestamp);
    void AddData(const std::uint8_t* Data, int Len, double Timestamp);
    // A dependent slice segment continues the open frame; without an open frame it is dropped.
    void AddDependentSliceNAL(const std::uint8_t* Data, int Len, double Timestamp);
    void FrameCompleted();

    const QByteArray& VPS() const { return vps_; }
    const QByteArray& SPS() const { return sps_; }
    const QByteArray& PPS() const { return pps_; }

    TFrameEvent OnFrame;

private:
    TTimestampedBuffer frame_;
    std::uint16_t frameType_ = 0;
    QByteArray vps_;
    QByteArray sps_;
    QByteArray pps_;
    bool frameOpen_ = false;
};

class TH265Parser {
public:
    using TFrameEvent = std::function<void(TH265Parser* Sender, const TVideoFrame& Frame)>;

    TH265Parser();
    virtual ~TH265Parser() = default;
    TH265Parser(const TH265Parser&) = delete;
    TH265Parser& operator=(const TH265Parser&) = delete;

    // False when the bytes overflowed the buffer (see the contract) or a unit was cut short.
    bool AddH265Data(const void* Data, std::uint32_t Len, double Timestamp, bool Parse);
    virtual void Reset();

    // The coded size of the sequence parameter set in use: the one the last slice read named, or
    // the one stored last when that came later; before either, the first slot whose size is
    // known. 0 when none is known.
    int GetWidth() const;
    int GetHeight() const;
    const TH265SPS& SPS(int Id) const { return sps_[static_cast<std::size_t>(Id)]; }

    TFrameEvent OnFrame;

private:
    // How the parse of a unit ended: anything but Parsed ends the pass.
    enum class TUnitParse : std::uint8_t { Parsed, Rejected, CutShort };

    // False when a unit was cut short.
    bool ParseNALUnits();
    TUnitParse ParseUnit(int Pos, int End);
    TUnitParse EnsureParameterSets();
    TUnitParse ParseSettings(int Type, const std::uint8_t* Data, int Len);
    const TH265SPS* SizedSps() const;

    // The payload of the parameter set of one kind that was stored last, and its id (-1 before any).
    struct TLastSet {
        QByteArray Bytes;
        int Id = -1;
        bool Matches(const std::uint8_t* Data, int Len) const;
        void Keep(const std::uint8_t* Data, int Len, int SetId);
    };

    TTimestampedBuffer buffer_;
    TH265ParameterSetSlots<TH265VPS, 16> vps_;
    TH265ParameterSetSlots<TH265SPS, 32> sps_;
    TH265ParameterSetSlots<TH265PPS, 256> pps_;
    // The SPS whose size GetWidth and GetHeight give; -1 before any.
    int sizeSpsId_ = -1;
    const TH265PPS* currentPps_ = nullptr;
    const TH265SPS* currentSps_ = nullptr;
    const TH265VPS* currentVps_ = nullptr;
    TH265FrameBuilder builder_;
    TLastSet lastVps_;
    TLastSet lastSps_;
    // Where, in the pending bytes, the search for the end of the open unit goes on.
    int resumeAt_ = 0;
};

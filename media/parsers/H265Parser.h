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
//  7. The records keep every syntax element of their sets that the records name (HRD parameters
//     and the extensions other than the range extensions are read and dropped). Each stored PPS
//     also holds its tile and scan tables, three 32-bit entries per coding tree block of its
//     picture and one per tile: about 400 KiB for a 4096x2160 picture of 16x16 blocks.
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

// The NAL unit type of the first slice segment of an H.265 frame (Annex B); -1 when it holds none.
int H265PictureUnitType(const std::uint8_t* Data, int Len);
// A random access skipped leading picture (RASL): it refers to pictures of the group before its
// key frame (a clean random access point of an open group), so a decoder that starts at that key
// frame skips it.
bool IsH265SkippedLeadingPicture(int UnitType);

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
    // vps_max_latency_increase_plus1 as coded: 0 sets no limit.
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

// Quantization scaling lists. Each list is kept as its matrix, row by row (the coefficient of
// column x and row y of a 4x4 list at 4 * y + x, of an 8x8 one at 8 * y + x), not in the diagonal
// order it is coded in. Size classes 0 to 3 are the 4x4, 8x8, 16x16 and 32x32 blocks, the last two
// coded as 8x8 matrices up-sampled with a DC value of their own in `SlDc` (row 0 for 16x16, row 1
// for 32x32); matrices 0 to 2 are intra Y, Cb, Cr and 3 to 5 inter Y, Cb, Cr.
struct TH265ScalingList {
    std::array<std::array<std::array<std::uint8_t, 64>, 6>, 4> Sl{};
    std::array<std::array<std::uint8_t, 6>, 2> SlDc{};

    // The default lists: flat 16 for 4x4 (a 4x4 list takes the first 16 bytes of its row), the
    // standard's default intra and inter matrices for the larger sizes, DC values 16.
    static const TH265ScalingList& Default();
};

struct TH265PCM {
    int BitDepth = 0;
    int BitDepthChroma = 0;
    int Log2MinPcmCbSize = 0;
    int Log2MaxPcmCbSize = 0;
    bool LoopFilterDisableFlag = false;
};

// Values of the VUI that the syntax bounds but the parser has always taken unchecked are kept as
// read, held at the most the field can take.
struct TH265VUI {
    TAVRational Sar;
    bool OverscanInfoPresentFlag = false;
    // overscan_appropriate_flag.
    bool OversanAppropriateFlag = false;
    bool VideoSignalTypePresentFlag = false;
    // 5 (unspecified) when absent.
    int VideoFormat = 5;
    bool VideoFullRangeFlag = false;
    bool ColorDescriptionPresentFlag = false;
    int ColorPrimaries = 2;
    int TransferCharacteristic = 2;
    int MatrixCoeffs = 2;
    bool ChromaLocInfoPresentFlag = false;
    int ChromaSampleLocTypeTopField = 0;
    int ChromaSampleLocTypeBottomField = 0;
    // neutral_chroma_indication_flag.
    bool NeutraChromaIndicationFlag = false;
    bool FieldSeqFlag = false;
    bool FrameFieldInfoPresentFlag = false;
    bool DefaultDisplayWindowFlag = false;
    TH265Window DefDispWin;
    bool VuiTimingInfoPresentFlag = false;
    std::uint32_t VuiNumUnitsInTick = 0;
    std::uint32_t VuiTimeScale = 0;
    bool VuiPocProportionalToTimingFlag = false;
    std::uint32_t VuiNumTicksPocDiffOneMinus1 = 0;
    bool VuiHrdParametersPresentFlag = false;
    bool BitstreamRestrictionFlag = false;
    bool TilesFixedStructureFlag = false;
    bool MotionVectorsOverPicBoundariesFlag = false;
    bool RestrictedRefPicListsFlag = false;
    int MinSpatialSegmentationIdc = 0;
    // max_bytes_per_pic_denom and max_bits_per_min_cu_denom.
    int MaxBytesPerPicDemon = 0;
    int MaxBitsPerMinCuDemon = 0;
    int Log2MaxMvLengthHorizontal = 0;
    int Log2MaxMvLengthVertical = 0;
};

struct TH265ShortTermRps {
    int NumNegativePics = 0;
    int NumDeltaPocs = 0;
    std::array<int, 32> DeltaPoc{};
    std::array<bool, 32> Used{};
};

// The picture buffering of one temporal sub-layer.
struct TH265TemporalLayer {
    // sps_max_dec_pic_buffering_minus1 + 1, raised to NumReorderPics + 1 where it is below that.
    int MaxDecPicBuffering = 0;
    int NumReorderPics = 0;
    // sps_max_latency_increase_plus1 as coded: 0 sets no limit.
    int MaxLatencyIncrease = 0;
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
    // One entry per sub-layer; without sub-layer ordering information the entry of the highest
    // sub-layer is copied to the lower ones.
    std::array<TH265TemporalLayer, 8> TemporalLayers{};
    int Log2MinCbSize = 0;
    int Log2DiffMaxMinCodingBlockSize = 0;
    int Log2MinTbSize = 0;
    int Log2MaxTrafoSize = 0;
    int Log2CtbSize = 0;
    int Log2MinPuSize = 0;
    int MaxTransformHierarchyDepthInter = 0;
    int MaxTransformHierarchyDepthIntra = 0;
    bool ScalingListEnableFlag = false;
    // With ScalingListEnableFlag, the coded lists or, without scaling list data, the default
    // ones; all zero when scaling lists are off.
    TH265ScalingList ScalingList;
    bool AmpEnabledFlag = false;
    bool SaoEnabled = false;
    bool PCMEnabledFlag = false;
    TH265PCM PCM;
    int NbStRps = 0;
    // The NbStRps sets, held only as far as the stream has them: most streams carry a few.
    std::vector<TH265ShortTermRps> StRps;
    bool LongTermRefPicsPresentFlag = false;
    std::array<std::uint16_t, 32> LtRefPicPocLsbSps{};
    std::array<bool, 32> UsedByCurrPicLtSpsFlag{};
    int NumLongTermRefPicsSps = 0;
    bool SpsTemporalMvpEnabledFlag = false;
    bool SpsStrongIntraSmoothingEnableFlag = false;
    // The range extension; all false without one.
    bool TransformSkipRotationEnabledFlag = false;
    bool TransformSkipContextEnabledFlag = false;
    bool ImplicitRdpcmEnabledFlag = false;
    bool ExplicitRdpcmEnabledFlag = false;
    bool IntraSmoothingDisabledFlag = false;
    bool PersistentRiceAdaptationEnabledFlag = false;
    int CtbWidth = 0;
    int CtbHeight = 0;
    // The number of coding tree blocks in the picture.
    int CtbSize = 0;
    int MinCbWidth = 0;
    int MinCbHeight = 0;
    int MinTbWidth = 0;
    int MinTbHeight = 0;
    int MinPuWidth = 0;
    int MinPuHeight = 0;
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
    bool SignDataHidingFlag = false;
    bool CabacInitPresentFlag = false;
    // num_ref_idx_l0_default_active_minus1 + 1.
    int NumRefIdx10DefaultActive = 0;
    int NumRefIdxL1DefaultActive = 0;
    int PicInitQpMinus26 = 0;
    bool ConstrainedIntraPredFlag = false;
    bool TransformSkipEnabledFlag = false;
    bool CuQpDeltaEnabledFlag = false;
    int DiffCuQpDeltaDepth = 0;
    int CbQpOffset = 0;
    int CrQpOffset = 0;
    // pps_slice_chroma_qp_offsets_present_flag.
    bool PicSliveLevelChromaQpOffsetsPresentFlag = false;
    bool WeightedPredFlag = false;
    bool WeightedBipredFlag = false;
    bool TransquantBypassEnableFlag = false;
    bool TilesEnabledFlag = false;
    bool EntropyCodingSyncEnabledFlag = false;
    int NumTileColumns = 1;
    int NumTileRows = 1;
    bool UniformSpacingFlag = true;
    bool LoopFilterAcrossTilesEnabledFlag = true;
    // pps_loop_filter_across_slices_enabled_flag.
    bool SeqLoopFilterAcrossSlicesEnabledFlag = false;
    bool DeblockingFilterControlPresentFlag = false;
    bool DeblockingFilterOverrideEnabledFlag = false;
    // pps_deblocking_filter_disabled_flag.
    bool DisableDbf = false;
    // Twice the coded pps_beta_offset_div2 and pps_tc_offset_div2.
    int BetaOffset = 0;
    int TcOffset = 0;
    bool ScalingListDataPresentFlag = false;
    // The coded lists with ScalingListDataPresentFlag; all zero without them (the SPS's lists
    // then hold).
    TH265ScalingList ScalingList;
    bool ListsModificationPresentFlag = false;
    int Log2ParallelMergeLevel = 0;
    bool SliceHeaderExtensionPresentFlag = false;
    // The range extension, read only under the format range extensions profile.
    int Log2MaxTransformSkipBlockSize = 2;
    bool CrossComponentPredictionEnabledFlag = false;
    bool ChromaQpOffsetListEnabledFlag = false;
    int DiffCuChromaQpOffsetDepth = 0;
    int ChromaQpOffsetListLenMinus1 = 0;
    std::array<int, 5> CbQpOffsetList{};
    std::array<int, 5> CrQpOffsetList{};
    int Log2SaoOffsetScaleLuma = 0;
    int Log2SaoOffsetScaleChroma = 0;

    // The tile and scan tables of the picture the PPS was parsed against, in coding tree blocks.
    // A later SPS of the same id with another size leaves them as they were until the PPS comes
    // again: a reader compares their sizes with the SPS's before it indexes them.
    //
    // The width of each tile column and the height of each tile row.
    std::vector<std::int32_t> ColumnWidth;
    std::vector<std::int32_t> RowHeight;
    // The first column (row) of each tile column (row), and one past the last as the final entry.
    std::vector<std::int32_t> ColBd;
    std::vector<std::int32_t> RowBd;
    // The tile column of each column of coding tree blocks.
    std::vector<std::int32_t> ColIdxX;
    // A block's address in tile scan by its raster address, and back.
    std::vector<std::int32_t> CtbAddrRsToTs;
    std::vector<std::int32_t> CtbAddrTsToRs;
    // The tile of each block, by its tile-scan address; tiles count in raster order from 0.
    std::vector<std::int32_t> TileId;
    // The raster address of the first block of each tile, tiles in raster order.
    std::vector<std::int32_t> TilePosRs;

    // Parses the payload after the NAL unit header against the SPS slots and derives the tables;
    // false (nothing kept) on a broken rule.
    bool Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265SPS, 32>& SPSList);
    // Derives the tables above for a picture of Sps's size from the tile layout (with explicit
    // spacing, from every column width and row height but the last). False, the tables left
    // empty, for a layout that does not fit the picture.
    bool Setup(const TH265SPS& Sps);
    // Returns the record to its state before parsing, its tables freed.
    void Clear();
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
    // The record of slot Id (0 to 15, 31 or 255); an empty slot gives a record of zeros.
    const TH265VPS& VPS(int Id) const { return vps_[static_cast<std::size_t>(Id)]; }
    const TH265SPS& SPS(int Id) const { return sps_[static_cast<std::size_t>(Id)]; }
    const TH265PPS& PPS(int Id) const { return pps_[static_cast<std::size_t>(Id)]; }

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

#include "media/parsers/H265Parser.h"

#include "media/parsers/BitstreamReader.h"
#include "media/parsers/ParserBuffers.h"
#include "media/parsers/StartCodeSearch.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <cstring>

namespace {

// A value that the syntax forbids rejects the unit: each read of a bounded value answers false for
// it, and the parse answers false at once. A rejection is routine in a damaged stream, so it is
// returned rather than raised; every function that can reject is [[nodiscard]], so that no caller
// reads on past one.

// An Exp-Golomb value of at most Max into Value; false, Value unchanged, for a larger one.
[[nodiscard]] bool UE(TBitstreamReader& Reader, std::uint64_t Max, int& Value) {
    const std::uint64_t value = Reader.GetUE();
    if (value > Max)
        return false;
    Value = static_cast<int>(value);
    return true;
}

// The same for a value that is only checked.
[[nodiscard]] bool UE(TBitstreamReader& Reader, std::uint64_t Max) {
    int value = 0;
    return UE(Reader, Max, value);
}

// A signed Exp-Golomb value from Min to Max into Value; false, Value unchanged, outside them.
[[nodiscard]] bool SE(TBitstreamReader& Reader, int Min, int Max, int& Value) {
    const std::int64_t value = Reader.GetSE();
    if (value < Min || value > Max)
        return false;
    Value = static_cast<int>(value);
    return true;
}

[[nodiscard]] bool SE(TBitstreamReader& Reader, int Min, int Max) {
    int value = 0;
    return SE(Reader, Min, Max, value);
}

constexpr std::uint64_t AnyValue = 1u << 30;

// Where the header of the NAL unit at Data lies (after a three- or four-byte start code).
int HeaderOffset(const std::uint8_t* Data) {
    return Data[0] == 0 && Data[1] == 0 && Data[2] == 1 ? 3 : 4;
}

[[nodiscard]] bool ReadPTLCommon(TBitstreamReader& Reader, TH265PTLCommon& Ptl) {
    if (Reader.GetBitsLeft() < 88)
        return false;
    Ptl.ProfileSpace = static_cast<std::uint8_t>(Reader.GetBits(2));
    Ptl.TierFlag = Reader.GetBitBoolean();
    Ptl.ProfileIDC = static_cast<std::uint8_t>(Reader.GetBits(5));
    for (bool& flag : Ptl.ProfileCompatibilityFlag)
        flag = Reader.GetBitBoolean();
    // A profile given only by its compatibility flags takes the first one set above 0.
    if (Ptl.ProfileIDC == 0)
        for (int i = 1; i < 32; ++i)
            if (Ptl.ProfileCompatibilityFlag[static_cast<std::size_t>(i)]) {
                Ptl.ProfileIDC = static_cast<std::uint8_t>(i);
                break;
            }
    Ptl.ProgressiveSourceFlag = Reader.GetBitBoolean();
    Ptl.InterlacedSourceFlag = Reader.GetBitBoolean();
    Ptl.NonPackedConstraintFlag = Reader.GetBitBoolean();
    Ptl.FrameOnlyConstraintFlag = Reader.GetBitBoolean();
    Reader.SkipBits(44);
    return true;
}

[[nodiscard]] bool ReadLevel(TBitstreamReader& Reader, TH265PTLCommon& Ptl) {
    if (Reader.GetBitsLeft() < 8)
        return false;
    Ptl.LevelIDC = static_cast<std::uint8_t>(Reader.GetBits(8));
    return true;
}

[[nodiscard]] bool ReadProfileTierLevel(TBitstreamReader& Reader, TH265ProfileTierLevel& Ptl,
                                        int MaxSubLayers) {
    if (!ReadPTLCommon(Reader, Ptl.General) || !ReadLevel(Reader, Ptl.General))
        return false;
    for (int i = 0; i < MaxSubLayers - 1; ++i) {
        Ptl.SubLayerProfilePresentFlag[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
        Ptl.SubLayerLevelPresentFlag[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
    }
    if (MaxSubLayers > 1)
        Reader.SkipBits(2 * (9 - MaxSubLayers));
    for (int i = 0; i < MaxSubLayers - 1; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (Ptl.SubLayerProfilePresentFlag[index] && !ReadPTLCommon(Reader, Ptl.SubLayer[index]))
            return false;
        if (Ptl.SubLayerLevelPresentFlag[index] && !ReadLevel(Reader, Ptl.SubLayer[index]))
            return false;
    }
    return true;
}

void SkipSubLayerHrd(TBitstreamReader& Reader, int CpbCount, bool SubPicParams) {
    for (int i = 0; i < CpbCount; ++i) {
        Reader.GetUE();
        Reader.GetUE();
        if (SubPicParams) {
            Reader.GetUE();
            Reader.GetUE();
        }
        Reader.GetBits(1);
    }
}

// Reads and drops HRD parameters; a cpb count above 32 ends the reading early without failing.
void SkipHrd(TBitstreamReader& Reader, bool CommonInfPresent, int MaxSubLayers) {
    bool nal = false;
    bool vcl = false;
    bool subPic = false;
    if (CommonInfPresent) {
        nal = Reader.GetBitBoolean();
        vcl = Reader.GetBitBoolean();
        if (nal || vcl) {
            subPic = Reader.GetBitBoolean();
            if (subPic)
                Reader.GetBits(19);
            Reader.GetBits(8);
            if (subPic)
                Reader.GetBits(4);
            Reader.GetBits(15);
        }
    }
    for (int i = 0; i < MaxSubLayers; ++i) {
        const bool general = Reader.GetBitBoolean();
        const bool withinCvs = general || Reader.GetBitBoolean();
        bool lowDelay = false;
        if (withinCvs)
            Reader.GetUE();
        else
            lowDelay = Reader.GetBitBoolean();
        int cpbCount = 1;
        if (!lowDelay) {
            const std::uint64_t count = Reader.GetUE() + 1;
            if (count > 32)
                return;
            cpbCount = static_cast<int>(count);
        }
        if (nal)
            SkipSubLayerHrd(Reader, cpbCount, subPic);
        if (vcl)
            SkipSubLayerHrd(Reader, cpbCount, subPic);
    }
}

[[nodiscard]] bool SkipScalingListData(TBitstreamReader& Reader) {
    for (int sizeId = 0; sizeId < 4; ++sizeId)
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (!Reader.GetBitBoolean()) {
                if (!UE(Reader, static_cast<std::uint64_t>(sizeId == 3 ? matrixId / 3 : matrixId)))
                    return false;
                continue;
            }
            const int coefficients = std::min(64, 1 << (4 + (sizeId << 1)));
            if (sizeId > 1 && !SE(Reader, -7, 247))
                return false;
            for (int i = 0; i < coefficients; ++i)
                if (!SE(Reader, -128, 127))
                    return false;
        }
    return true;
}

// Reads set number Index, appending it to the Index sets read before it.
[[nodiscard]] bool ReadShortTermRps(TBitstreamReader& Reader, int Index,
                                    std::vector<TH265ShortTermRps>& Sets) {
    TH265ShortTermRps& rps = Sets.emplace_back();
    const bool predicted = Index != 0 && Reader.GetBitBoolean();
    if (predicted) {
        const TH265ShortTermRps& ref = Sets[static_cast<std::size_t>(Index - 1)];
        const int sign = Reader.GetBit();
        int magnitude = 0;
        if (!UE(Reader, 32767, magnitude))
            return false;
        const int deltaRps = (1 - 2 * sign) * (magnitude + 1);
        std::array<bool, 33> useDelta{};
        std::array<bool, 33> usedByCurr{};
        for (int j = 0; j <= ref.NumDeltaPocs; ++j) {
            usedByCurr[static_cast<std::size_t>(j)] = Reader.GetBitBoolean();
            useDelta[static_cast<std::size_t>(j)] =
                usedByCurr[static_cast<std::size_t>(j)] || Reader.GetBitBoolean();
        }
        // Candidates in the order of the derivation: negative deltas nearest first, then positive.
        const int refNegative = ref.NumNegativePics;
        const int refPositive = ref.NumDeltaPocs - refNegative;
        int negatives[40];
        bool negativeUsed[40];
        int positives[40];
        bool positiveUsed[40];
        int n = 0;
        int p = 0;
        const auto refDelta = [&](int j) { return ref.DeltaPoc[static_cast<std::size_t>(j)]; };
        // False when the list is full already.
        const auto take = [&](int Delta, int Flag, int* Out, bool* Used, int& Count) {
            if (Count >= 16)
                return false;
            Out[Count] = Delta;
            Used[Count] = usedByCurr[static_cast<std::size_t>(Flag)];
            ++Count;
            return true;
        };
        for (int j = refPositive - 1; j >= 0; --j) {
            const int d = refDelta(refNegative + j) + deltaRps;
            if (d < 0 && useDelta[static_cast<std::size_t>(refNegative + j)] &&
                !take(d, refNegative + j, negatives, negativeUsed, n))
                return false;
        }
        if (deltaRps < 0 && useDelta[static_cast<std::size_t>(ref.NumDeltaPocs)] &&
            !take(deltaRps, ref.NumDeltaPocs, negatives, negativeUsed, n))
            return false;
        for (int j = 0; j < refNegative; ++j) {
            const int d = refDelta(j) + deltaRps;
            if (d < 0 && useDelta[static_cast<std::size_t>(j)] && !take(d, j, negatives, negativeUsed, n))
                return false;
        }
        for (int j = refNegative - 1; j >= 0; --j) {
            const int d = refDelta(j) + deltaRps;
            if (d > 0 && useDelta[static_cast<std::size_t>(j)] && !take(d, j, positives, positiveUsed, p))
                return false;
        }
        if (deltaRps > 0 && useDelta[static_cast<std::size_t>(ref.NumDeltaPocs)] &&
            !take(deltaRps, ref.NumDeltaPocs, positives, positiveUsed, p))
            return false;
        for (int j = 0; j < refPositive; ++j) {
            const int d = refDelta(refNegative + j) + deltaRps;
            if (d > 0 && useDelta[static_cast<std::size_t>(refNegative + j)] &&
                !take(d, refNegative + j, positives, positiveUsed, p))
                return false;
        }
        rps.NumNegativePics = n;
        rps.NumDeltaPocs = n + p;
        for (int i = 0; i < n; ++i) {
            rps.DeltaPoc[static_cast<std::size_t>(i)] = negatives[i];
            rps.Used[static_cast<std::size_t>(i)] = negativeUsed[i];
        }
        for (int i = 0; i < p; ++i) {
            rps.DeltaPoc[static_cast<std::size_t>(n + i)] = positives[i];
            rps.Used[static_cast<std::size_t>(n + i)] = positiveUsed[i];
        }
        return true;
    }
    int negative = 0;
    int positive = 0;
    if (!UE(Reader, 15, negative) || !UE(Reader, 15, positive))
        return false;
    rps.NumNegativePics = negative;
    rps.NumDeltaPocs = negative + positive;
    int poc = 0;
    for (int i = 0; i < negative; ++i) {
        int delta = 0;
        if (!UE(Reader, 32767, delta))
            return false;
        poc -= delta + 1;
        rps.DeltaPoc[static_cast<std::size_t>(i)] = poc;
        rps.Used[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
    }
    poc = 0;
    for (int i = 0; i < positive; ++i) {
        int delta = 0;
        if (!UE(Reader, 32767, delta))
            return false;
        poc += delta + 1;
        rps.DeltaPoc[static_cast<std::size_t>(negative + i)] = poc;
        rps.Used[static_cast<std::size_t>(negative + i)] = Reader.GetBitBoolean();
    }
    return true;
}

// SubWidthC and SubHeightC by chroma_format_idc.
constexpr int SubWidthC[4] = {1, 2, 2, 1};
constexpr int SubHeightC[4] = {1, 2, 1, 1};

bool IsValidPictureSize(std::uint64_t Width, std::uint64_t Height) {
    return Width > 0 && Height > 0 && (Width + 128) * (Height + 128) <= 268435455u;
}

bool MapPixelFormat(int BitDepth, int ChromaFormatIdc, TH265PixelFormat& Format) {
    using enum TH265PixelFormat;
    static constexpr TH265PixelFormat Formats[4][4] = {
        {AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P9, AV_PIX_FMT_YUV422P9, AV_PIX_FMT_YUV444P9},
        {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV444P10},
        {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV444P12},
    };
    int row = -1;
    if (BitDepth == 8)
        row = 0;
    else if (BitDepth == 9)
        row = 1;
    else if (BitDepth == 10)
        row = 2;
    else if (BitDepth == 12)
        row = 3;
    if (row < 0)
        return false;
    Format = Formats[row][ChromaFormatIdc];
    return true;
}

struct TSar {
    int Num;
    int Den;
};
constexpr TSar SarTable[17] = {{0, 1},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                               {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                               {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

[[nodiscard]] bool ReadWindow(TBitstreamReader& Reader, TH265Window& Window, int ChromaFormatIdc) {
    const auto h = static_cast<std::uint32_t>(SubWidthC[ChromaFormatIdc]);
    const auto v = static_cast<std::uint32_t>(SubHeightC[ChromaFormatIdc]);
    int offsets[4] = {};
    for (int& offset : offsets)
        if (!UE(Reader, AnyValue, offset))
            return false;
    Window.LeftOffset = static_cast<std::uint32_t>(offsets[0]) * h;
    Window.RightOffset = static_cast<std::uint32_t>(offsets[1]) * h;
    Window.TopOffset = static_cast<std::uint32_t>(offsets[2]) * v;
    Window.BottomOffset = static_cast<std::uint32_t>(offsets[3]) * v;
    return true;
}

[[nodiscard]] bool ReadVui(TBitstreamReader& Reader, TH265SPS& Sps) {
    using enum TH265PixelFormat;
    TH265VUI& vui = Sps.VUI;
    if (Reader.GetBitBoolean()) {
        const auto idc = static_cast<int>(Reader.GetBits(8));
        if (idc == 255) {
            vui.Sar.Num = static_cast<int>(Reader.GetBits(16));
            vui.Sar.Den = static_cast<int>(Reader.GetBits(16));
        } else {
            if (idc > 16)
                return false;
            vui.Sar.Num = SarTable[idc].Num;
            vui.Sar.Den = SarTable[idc].Den;
        }
    }
    if (Reader.GetBitBoolean())
        Reader.GetBits(1);
    if (Reader.GetBitBoolean()) {
        Reader.GetBits(3);
        vui.VideoFullRangeFlag = Reader.GetBitBoolean();
        if (Reader.GetBitBoolean()) {
            vui.ColorPrimaries = static_cast<int>(Reader.GetBits(8));
            vui.TransferCharacteristic = static_cast<int>(Reader.GetBits(8));
            vui.MatrixCoeffs = static_cast<int>(Reader.GetBits(8));
            if (vui.ColorPrimaries > 10)
                vui.ColorPrimaries = 2;
            if (vui.TransferCharacteristic > 18)
                vui.TransferCharacteristic = 2;
            if (vui.MatrixCoeffs > 10)
                vui.MatrixCoeffs = 2;
            if (vui.MatrixCoeffs == 0) {
                if (Sps.PixelFormat == AV_PIX_FMT_YUV444P)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP;
                else if (Sps.PixelFormat == AV_PIX_FMT_YUV444P10)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP10;
                else if (Sps.PixelFormat == AV_PIX_FMT_YUV444P12)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP12;
            }
        }
        if (vui.VideoFullRangeFlag && Sps.PixelFormat == AV_PIX_FMT_YUV420P)
            Sps.PixelFormat = AV_PIX_FMT_YUVJ420P;
    }
    if (Reader.GetBitBoolean()) {
        Reader.GetUE();
        Reader.GetUE();
    }
    Reader.GetBits(1);
    vui.FieldSeqFlag = Reader.GetBitBoolean();
    Reader.GetBits(1);
    // Some encoders wrote a display window that was never there: a 1 followed by twenty zeros.
    const bool bogusWindow = Reader.GetBitsLeft() >= 68 && Reader.ShowBits(21) == 0x100000;
    vui.DefaultDisplayWindowFlag = bogusWindow ? false : Reader.GetBitBoolean();
    // Saved with the escape state of an H.26x reader, so that going back cannot drop or keep an
    // emulation-prevention byte wrongly.
    TH26XBitstreamReader afterWindowFlag;
    afterWindowFlag.Assign(Reader);
    if (vui.DefaultDisplayWindowFlag && !ReadWindow(Reader, vui.DefDispWin, Sps.ChromaFormatIdc))
        return false;
    vui.VuiTimingInfoPresentFlag = Reader.GetBitBoolean();
    if (vui.VuiTimingInfoPresentFlag) {
        // A timing block too short to be real means the window flag was a misread timing flag.
        if (Reader.GetBitsLeft() < 66) {
            vui.DefaultDisplayWindowFlag = false;
            vui.DefDispWin = TH265Window();
            Reader.Assign(afterWindowFlag);
        }
        vui.VuiNumUnitsInTick = static_cast<std::uint32_t>(Reader.GetBits(32));
        vui.VuiTimeScale = static_cast<std::uint32_t>(Reader.GetBits(32));
        if (Reader.GetBitBoolean())
            Reader.GetUE();
        if (Reader.GetBitBoolean())
            SkipHrd(Reader, true, Sps.MaxSubLayers);
    }
    if (Reader.GetBitBoolean()) {
        Reader.GetBits(3);
        for (int i = 0; i < 5; ++i)
            Reader.GetUE();
    }
    return true;
}

} // namespace

int FindH265StartCode(const std::uint8_t* Data, int Len, int From) {
    // Both bytes of the unit's header must lie inside the data.
    return FindStartCode(Data, Len - 3, From, [&](int At) { return ((Data[At + 3] >> 1) & 0x3F) <= 40; });
}

bool TH265VPS::Parse(TBitstreamReader& Reader) {
    TH265VPS vps;
    const bool ok = [&] {
        vps.VPSId = static_cast<int>(Reader.GetBits(4));
        if (Reader.GetBits(2) != 3)
            return false;
        vps.MaxLayers = static_cast<int>(Reader.GetBits(6)) + 1;
        vps.MaxSubLayers = static_cast<int>(Reader.GetBits(3)) + 1;
        if (vps.MaxSubLayers > 7)
            return false;
        vps.TemporalIdNestingFlag = Reader.GetBitBoolean();
        Reader.GetBits(16);
        if (!ReadProfileTierLevel(Reader, vps.ProfileTierLevel, vps.MaxSubLayers))
            return false;
        vps.SubLayerOrderingInfoPresentFlag = Reader.GetBitBoolean();
        for (int i = vps.SubLayerOrderingInfoPresentFlag ? 0 : vps.MaxSubLayers - 1; i < vps.MaxSubLayers;
             ++i) {
            const auto index = static_cast<std::size_t>(i);
            int maxDec = 0;
            if (!UE(Reader, 15, maxDec) || !UE(Reader, AnyValue, vps.NumReorderPics[index]) ||
                !UE(Reader, AnyValue, vps.MaxLatencyIncrease[index]))
                return false;
            vps.MaxDecPicBuffering[index] = maxDec + 1;
            if (vps.NumReorderPics[index] >= vps.MaxDecPicBuffering[index])
                return false;
        }
        vps.MaxLayerID = static_cast<int>(Reader.GetBits(6));
        if (!UE(Reader, 1023, vps.NumLayerSets))
            return false;
        ++vps.NumLayerSets;
        const std::int64_t flagBits = std::int64_t{vps.NumLayerSets - 1} * (vps.MaxLayerID + 1);
        if (flagBits > Reader.GetBitsLeft())
            return false;
        for (std::int64_t skipped = 0; skipped < flagBits; skipped += 32)
            Reader.SkipBits(static_cast<int>(std::min<std::int64_t>(32, flagBits - skipped)));
        vps.TimingInfoPresentFlag = Reader.GetBitBoolean();
        if (vps.TimingInfoPresentFlag) {
            vps.NumUnitsInTick = static_cast<std::uint32_t>(Reader.GetBits(32));
            vps.TimeScale = static_cast<std::uint32_t>(Reader.GetBits(32));
            vps.PocProportionalToTimingFlag = Reader.GetBitBoolean();
            if (vps.PocProportionalToTimingFlag) {
                if (!UE(Reader, AnyValue, vps.NumTicksPocDiffOne))
                    return false;
                ++vps.NumTicksPocDiffOne;
            }
            if (!UE(Reader, static_cast<std::uint64_t>(vps.NumLayerSets), vps.NumHrdParameters))
                return false;
            for (int i = 0; i < vps.NumHrdParameters; ++i) {
                Reader.GetUE();
                const bool common = i == 0 || Reader.GetBitBoolean();
                SkipHrd(Reader, common, vps.MaxSubLayers);
            }
        }
        return true;
    }();
    if (!ok)
        return false;
    vps.Parsed = true;
    *this = vps;
    return true;
}

bool TH265SPS::Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265VPS, 16>& VPSList,
                     bool ApplyDefDispWin) {
    auto parsed = std::make_unique<TH265SPS>();
    TH265SPS& sps = *parsed;
    const bool ok = [&] {
        sps.VPSId = static_cast<int>(Reader.GetBits(4));
        if (VPSList[static_cast<std::size_t>(sps.VPSId)].VPSId != sps.VPSId)
            return false;
        sps.MaxSubLayers = static_cast<int>(Reader.GetBits(3)) + 1;
        if (sps.MaxSubLayers > 7)
            return false;
        Reader.GetBits(1);
        if (!ReadProfileTierLevel(Reader, sps.ProfileTierLevel, sps.MaxSubLayers) ||
            !UE(Reader, 31, sps.SPSId) || !UE(Reader, 3, sps.ChromaFormatIdc))
            return false;
        if (sps.ChromaFormatIdc == 3)
            sps.SeparateColourPlaneFlag = Reader.GetBitBoolean();
        if (sps.SeparateColourPlaneFlag)
            sps.ChromaFormatIdc = 0;
        const std::uint64_t width = Reader.GetUE();
        const std::uint64_t height = Reader.GetUE();
        if (!IsValidPictureSize(width, height))
            return false;
        sps.Width = static_cast<int>(width);
        sps.Height = static_cast<int>(height);
        if (Reader.GetBitBoolean() && !ReadWindow(Reader, sps.PicConfWin, sps.ChromaFormatIdc))
            return false;
        int chromaDepth = 0;
        if (!UE(Reader, 8, sps.BitDepth) || !UE(Reader, 8, chromaDepth))
            return false;
        sps.BitDepth += 8;
        chromaDepth += 8;
        if ((sps.ChromaFormatIdc != 0 && chromaDepth != sps.BitDepth) ||
            !MapPixelFormat(sps.BitDepth, sps.ChromaFormatIdc, sps.PixelFormat) ||
            !UE(Reader, 12, sps.Log2MaxPocLsb))
            return false;
        sps.Log2MaxPocLsb += 4;
        const bool orderingInfo = Reader.GetBitBoolean();
        for (int i = orderingInfo ? 0 : sps.MaxSubLayers - 1; i < sps.MaxSubLayers; ++i) {
            int maxDec = 0;
            int reorder = 0;
            if (!UE(Reader, 15, maxDec) || !UE(Reader, AnyValue, reorder) || !UE(Reader, AnyValue))
                return false;
            ++maxDec;
            if (reorder > maxDec - 1)
                maxDec = reorder + 1;
            if (maxDec > 16)
                return false;
        }
        if (!UE(Reader, 27, sps.Log2MinCbSize) || !UE(Reader, 30, sps.Log2DiffMaxMinCodingBlockSize) ||
            !UE(Reader, 28, sps.Log2MinTbSize))
            return false;
        sps.Log2MinCbSize += 3;
        sps.Log2MinTbSize += 2;
        if (sps.Log2MinTbSize >= sps.Log2MinCbSize)
            return false;
        int tbDiff = 0;
        int depthInter = 0;
        int depthIntra = 0;
        if (!UE(Reader, 30, tbDiff) || !UE(Reader, AnyValue, depthInter) || !UE(Reader, AnyValue, depthIntra))
            return false;
        if (Reader.GetBitBoolean() && Reader.GetBitBoolean() && !SkipScalingListData(Reader))
            return false;
        Reader.GetBits(2);
        if (Reader.GetBitBoolean()) {
            const int pcmDepth = static_cast<int>(Reader.GetBits(4)) + 1;
            Reader.GetBits(4);
            if (!UE(Reader, AnyValue) || !UE(Reader, AnyValue))
                return false;
            Reader.GetBits(1);
            if (pcmDepth > sps.BitDepth)
                return false;
        }
        if (!UE(Reader, 64, sps.NbStRps))
            return false;
        // Only the sets read are filled: a set that breaks a rule drops the whole SPS.
        sps.StRps.reserve(static_cast<std::size_t>(sps.NbStRps));
        for (int i = 0; i < sps.NbStRps; ++i)
            if (!ReadShortTermRps(Reader, i, sps.StRps))
                return false;
        if (Reader.GetBitBoolean()) {
            if (!UE(Reader, 31, sps.NumLongTermRefPicsSps))
                return false;
            for (int i = 0; i < sps.NumLongTermRefPicsSps; ++i)
                Reader.GetBits(sps.Log2MaxPocLsb + 1);
        }
        Reader.GetBits(2);
        sps.VUIPresent = Reader.GetBitBoolean();
        if (sps.VUIPresent) {
            if (!ReadVui(Reader, sps))
                return false;
            if (ApplyDefDispWin)
                sps.VUI.DefDispWin = TH265Window();
        }
        sps.Log2CtbSize = sps.Log2MinCbSize + sps.Log2DiffMaxMinCodingBlockSize;
        sps.Log2MaxTrafoSize = sps.Log2MinTbSize + tbDiff;
        return sps.Log2CtbSize >= 4 && sps.Log2CtbSize <= 6 &&
               depthInter <= sps.Log2CtbSize - sps.Log2MinTbSize &&
               depthIntra <= sps.Log2CtbSize - sps.Log2MinTbSize &&
               sps.Log2MaxTrafoSize <= std::min(sps.Log2CtbSize, 5);
    }();
    if (!ok)
        return false;
    sps.OutputWindow = sps.PicConfWin;
    const std::int64_t outWidth =
        std::int64_t{sps.Width} - sps.OutputWindow.LeftOffset - sps.OutputWindow.RightOffset;
    const std::int64_t outHeight =
        std::int64_t{sps.Height} - sps.OutputWindow.TopOffset - sps.OutputWindow.BottomOffset;
    if (outWidth <= 0 || outHeight <= 0) {
        sps.OutputWindow = TH265Window();
        sps.PicConfWin = TH265Window();
        sps.OutputWidth = sps.Width;
        sps.OutputHeight = sps.Height;
    } else {
        sps.OutputWidth = static_cast<int>(outWidth);
        sps.OutputHeight = static_cast<int>(outHeight);
    }
    const int ctb = 1 << sps.Log2CtbSize;
    sps.CtbWidth = (sps.Width + ctb - 1) / ctb;
    sps.CtbHeight = (sps.Height + ctb - 1) / ctb;
    sps.CtbSize = sps.CtbWidth * sps.CtbHeight;
    sps.Log2MinPuSize = sps.Log2MinCbSize - 1;
    sps.TbMask = (1 << (sps.Log2CtbSize - sps.Log2MinTbSize)) - 1;
    sps.QpBdOffset = 6 * (sps.BitDepth - 8);
    sps.Parsed = true;
    *this = std::move(sps);
    return true;
}

bool TH265PPS::Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265SPS, 32>& SPSList) {
    TH265PPS pps;
    const bool ok = [&] {
        if (!UE(Reader, 255, pps.PPSId) || !UE(Reader, 31, pps.SPSId))
            return false;
        const TH265SPS& sps = SPSList[static_cast<std::size_t>(pps.SPSId)];
        if (sps.SPSId != pps.SPSId)
            return false;
        pps.DependentSliceSegmentsEnabledFlag = Reader.GetBitBoolean();
        pps.OutputFlagPresentFlag = Reader.GetBitBoolean();
        pps.NumExtraSliceHeaderBits = static_cast<int>(Reader.GetBits(3));
        Reader.GetBits(2);
        if (!UE(Reader, AnyValue) || !UE(Reader, AnyValue) || !SE(Reader, -(1 << 20), 1 << 20))
            return false;
        Reader.GetBits(1);
        const bool transformSkip = Reader.GetBitBoolean();
        if (Reader.GetBitBoolean() &&
            !UE(Reader, static_cast<std::uint64_t>(sps.Log2DiffMaxMinCodingBlockSize)))
            return false;
        if (!SE(Reader, -12, 12) || !SE(Reader, -12, 12))
            return false;
        Reader.GetBits(4);
        pps.TilesEnabledFlag = Reader.GetBitBoolean();
        Reader.GetBits(1);
        if (pps.TilesEnabledFlag) {
            if (!UE(Reader, AnyValue, pps.NumTileColumns) || !UE(Reader, AnyValue, pps.NumTileRows))
                return false;
            ++pps.NumTileColumns;
            ++pps.NumTileRows;
            if (pps.NumTileColumns >= sps.Width || pps.NumTileRows >= sps.Height)
                return false;
            pps.UniformSpacingFlag = Reader.GetBitBoolean();
            if (!pps.UniformSpacingFlag) {
                // The widths of every column but the last, then the heights of every row but the last.
                const auto spans = [&](int Count, int Limit) {
                    std::int64_t sum = 0;
                    for (int i = 0; i < Count - 1; ++i) {
                        int span = 0;
                        if (!UE(Reader, AnyValue, span))
                            return false;
                        sum += span + 1;
                    }
                    return sum < Limit;
                };
                if (!spans(pps.NumTileColumns, sps.CtbWidth) || !spans(pps.NumTileRows, sps.CtbHeight))
                    return false;
            }
            pps.LoopFilterAcrossTilesEnabledFlag = Reader.GetBitBoolean();
        }
        Reader.GetBits(1);
        if (Reader.GetBitBoolean()) {
            Reader.GetBits(1);
            if (!Reader.GetBitBoolean()) {
                if (!SE(Reader, -6, 6, pps.BetaOffset) || !SE(Reader, -6, 6, pps.TcOffset))
                    return false;
                pps.BetaOffset *= 2;
                pps.TcOffset *= 2;
            }
        }
        if (Reader.GetBitBoolean() && !SkipScalingListData(Reader))
            return false;
        Reader.GetBits(1);
        if (!UE(Reader, AnyValue, pps.Log2ParallelMergeLevel))
            return false;
        pps.Log2ParallelMergeLevel += 2;
        if (pps.Log2ParallelMergeLevel > sps.Log2CtbSize)
            return false;
        Reader.GetBits(1);
        if (!Reader.GetBitBoolean())
            return true;
        const bool rangeExtension = Reader.GetBitBoolean();
        Reader.GetBits(7);
        // The range extension belongs to the format range extensions profile only.
        if (!rangeExtension || sps.ProfileTierLevel.General.ProfileIDC != 4)
            return true;
        if (transformSkip) {
            if (!UE(Reader, 30, pps.Log2MaxTransformSkipBlockSize))
                return false;
            pps.Log2MaxTransformSkipBlockSize += 2;
        }
        Reader.GetBits(1);
        if (Reader.GetBitBoolean()) {
            int entries = 0;
            if (!UE(Reader, AnyValue) || !UE(Reader, 4, entries))
                return false;
            for (int i = 0; i <= entries; ++i)
                if (!SE(Reader, -12, 12) || !SE(Reader, -12, 12))
                    return false;
        }
        return UE(Reader, AnyValue) && UE(Reader, AnyValue);
    }();
    if (!ok)
        return false;
    pps.Parsed = true;
    *this = pps;
    return true;
}

void TH265FrameBuilder::AddSettingsNAL(const std::uint8_t* Data, int Len) {
    const int header = HeaderOffset(Data);
    const int type = (Data[header] >> 1) & 0x3F;
    if (type == 32)
        KeepBytes(vps_, Data, Len);
    else if (type == 33)
        KeepBytes(sps_, Data, Len);
    else if (type == 34)
        KeepBytes(pps_, Data, Len);
    if (frameOpen_)
        FrameCompleted();
}

void TH265FrameBuilder::AddSliceNAL(const std::uint8_t* Data, int Len, int SliceType, double Timestamp) {
    const int header = HeaderOffset(Data);
    const bool firstSegment = Len > header + 2 && (Data[header + 2] & 0x80) != 0;
    if (frameOpen_ && firstSegment)
        FrameCompleted();
    static constexpr std::uint16_t Codes[3] = {402, 401, 400};
    frameType_ = Codes[SliceType];
    AddData(Data, Len, Timestamp);
    frameOpen_ = true;
}

void TH265FrameBuilder::AddData(const std::uint8_t* Data, int Len, double Timestamp) {
    frame_.MakeRoom(Len);
    frame_.AppendBuffer(Data, Len, Timestamp);
}

void TH265FrameBuilder::AddDependentSliceNAL(const std::uint8_t* Data, int Len, double Timestamp) {
    if (frameOpen_)
        AddData(Data, Len, Timestamp);
}

void TH265FrameBuilder::FrameCompleted() {
    if (vps_.isEmpty() || sps_.isEmpty() || pps_.isEmpty()) {
        frame_.ClearBuffer(rmKeepMemory);
        return;
    }
    if (frame_.GetSize() == 0 || !frameOpen_ || frameType_ < 400 || frameType_ > 402)
        return;
    if (frameType_ == 400) {
        const QByteArray sets = vps_ + sps_ + pps_;
        frame_.MakeRoom(static_cast<int>(sets.size()));
        frame_.AddBuffer(sets.constData(), 0, static_cast<int>(sets.size()), frame_.GetTimestamp(0));
    }
    if (OnFrame)
        OnFrame(this, TVideoFrame{frame_.Data(), frame_.GetSize(), frame_.GetTimestamp(0), frameType_});
    frame_.ClearBuffer(rmKeepMemory);
    frameOpen_ = false;
    frameType_ = 0;
}

TH265Parser::TH265Parser() {
    builder_.OnFrame = [this](TH265FrameBuilder*, const TVideoFrame& Frame) {
        if (OnFrame)
            OnFrame(this, Frame);
    };
}

void TH265Parser::Reset() {
    buffer_.ClearBuffer(rmKeepMemory);
    resumeAt_ = 0;
    currentPps_ = nullptr;
    currentSps_ = nullptr;
    currentVps_ = nullptr;
}

const TH265SPS* TH265Parser::SizedSps() const {
    const auto sized = [](const TH265SPS* Sps) { return Sps && Sps->Width > 0 && Sps->Height > 0; };
    if (sizeSpsId_ >= 0 && sized(sps_.Find(static_cast<std::size_t>(sizeSpsId_))))
        return sps_.Find(static_cast<std::size_t>(sizeSpsId_));
    for (std::size_t id = 0; id < sps_.size(); ++id)
        if (sized(sps_.Find(id)))
            return sps_.Find(id);
    return nullptr;
}

int TH265Parser::GetWidth() const {
    const TH265SPS* sps = SizedSps();
    return sps ? sps->Width : 0;
}

int TH265Parser::GetHeight() const {
    const TH265SPS* sps = SizedSps();
    return sps ? sps->Height : 0;
}

bool TH265Parser::AddH265Data(const void* Data, std::uint32_t Len, double Timestamp, bool Parse) {
    if (static_cast<std::int64_t>(buffer_.GetSize()) + Len > H265MaxPendingBytes) {
        buffer_.ClearBuffer(rmReleaseMemory);
        resumeAt_ = 0;
        return false;
    }
    if (Timestamp <= 0)
        Timestamp = Now();
    buffer_.MakeRoom(static_cast<int>(Len));
    buffer_.AppendBuffer(Data, static_cast<int>(Len), Timestamp);
    return !Parse || ParseNALUnits();
}

TH265Parser::TUnitParse TH265Parser::ParseSettings(int Type, const std::uint8_t* Data, int Len) {
    // The payload follows the start code and the two-byte NAL unit header.
    const int header = HeaderOffset(Data);
    const std::uint8_t* payload = Data + header + 2;
    const int payloadLen = Len - header - 2;
    TH26XBitstreamReader reader;
    reader.SetRaising(false);
    const auto open = [&] { reader.Init(payload, static_cast<std::uint32_t>(payloadLen)); };
    // A read past the payload's end marks the reader failed and reads zeros, on which a parse
    // goes on to an end of its own: the failure outranks whatever the parse answered.
    const auto outcome = [&reader](bool Parsed) {
        if (reader.Failed())
            return TUnitParse::CutShort;
        return Parsed ? TUnitParse::Parsed : TUnitParse::Rejected;
    };
    // A stream repeats its VPS and SPS in front of every key frame. The bytes of the set stored last
    // give the record its slot still holds (a VPS depends on nothing, an SPS only on whether a VPS
    // slot was ever filled, which stays so), so they are not parsed again.
    if (Type == 32) {
        if (lastVps_.Matches(payload, payloadLen))
            return TUnitParse::Parsed;
        open();
        TH265VPS vps;
        const TUnitParse parse = outcome(vps.Parse(reader));
        if (parse != TUnitParse::Parsed)
            return parse;
        vps_.Store(static_cast<std::size_t>(vps.VPSId), vps);
        lastVps_.Keep(payload, payloadLen, vps.VPSId);
        return parse;
    }
    if (Type == 33) {
        if (lastSps_.Matches(payload, payloadLen)) {
            sizeSpsId_ = lastSps_.Id;
            return TUnitParse::Parsed;
        }
        open();
        auto sps = std::make_unique<TH265SPS>();
        const TUnitParse parse = outcome(sps->Parse(reader, vps_, true));
        if (parse != TUnitParse::Parsed)
            return parse;
        const int id = sps->SPSId;
        sps_.Store(static_cast<std::size_t>(id), std::move(*sps));
        sizeSpsId_ = id;
        lastSps_.Keep(payload, payloadLen, id);
        return parse;
    }
    open();
    TH265PPS pps;
    const TUnitParse parse = outcome(pps.Parse(reader, sps_));
    if (parse == TUnitParse::Parsed)
        pps_.Store(static_cast<std::size_t>(pps.PPSId), pps);
    return parse;
}

TH265Parser::TUnitParse TH265Parser::EnsureParameterSets() {
    // Only parsed sets are ever stored.
    const auto present = [this] { return vps_.AnyStored() && sps_.AnyStored() && pps_.AnyStored(); };
    if (present())
        return TUnitParse::Parsed;
    const std::pair<int, const QByteArray*> copies[3] = {
        {32, &builder_.VPS()}, {33, &builder_.SPS()}, {34, &builder_.PPS()}};
    // A copy that the slots refuse is passed over; one cut short ends the pass.
    for (const auto& [type, bytes] : copies)
        if (bytes->size() > 6 &&
            ParseSettings(type, reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                          static_cast<int>(bytes->size())) == TUnitParse::CutShort)
            return TUnitParse::CutShort;
    return present() ? TUnitParse::Parsed : TUnitParse::Rejected;
}

TH265Parser::TUnitParse TH265Parser::ParseUnit(int Pos, int End) {
    const std::uint8_t* data = buffer_.Data() + Pos;
    const int len = End - Pos;
    const int header = 3;
    const int type = (data[header] >> 1) & 0x3F;
    if (type >= 32 && type <= 34) {
        const TUnitParse parse = ParseSettings(type, data, len);
        if (parse == TUnitParse::Parsed)
            builder_.AddSettingsNAL(data, len);
        return parse;
    }
    if (type <= 9 || (type >= 16 && type <= 21)) {
        if (const TUnitParse parse = EnsureParameterSets(); parse != TUnitParse::Parsed)
            return parse;
        TH26XBitstreamReader reader;
        reader.SetRaising(false);
        reader.Init(data + header + 2, static_cast<std::uint32_t>(len - header - 2));
        const bool first = reader.GetBitBoolean();
        if (type >= 16 && type <= 23)
            reader.GetBits(1);
        const std::uint64_t ppsId = reader.GetUE();
        if (reader.Failed())
            return TUnitParse::CutShort;
        // A slice may only name a picture parameter set that was seen.
        if (ppsId >= 256 || !pps_[ppsId].Parsed || pps_[ppsId].PPSId != static_cast<int>(ppsId))
            return TUnitParse::Rejected;
        currentPps_ = &pps_[ppsId];
        currentSps_ = &sps_[static_cast<std::size_t>(currentPps_->SPSId)];
        currentVps_ = &vps_[static_cast<std::size_t>(currentSps_->VPSId)];
        if (!currentSps_->Parsed)
            return TUnitParse::Rejected;
        sizeSpsId_ = currentPps_->SPSId;
        if (!first) {
            const bool dependent = currentPps_->DependentSliceSegmentsEnabledFlag && reader.GetBitBoolean();
            int bits = 0;
            while ((1 << bits) < currentSps_->CtbSize)
                ++bits;
            const std::uint64_t address = reader.GetBits(bits);
            if (reader.Failed())
                return TUnitParse::CutShort;
            if (address >= static_cast<std::uint64_t>(currentSps_->CtbSize))
                return TUnitParse::Rejected;
            // A dependent segment takes its slice header, slice type included, from the segment
            // before it, so it belongs to that segment's frame; dropping it would leave the
            // picture with a hole.
            if (dependent) {
                builder_.AddDependentSliceNAL(data, len, buffer_.GetTimestamp(Pos));
                return TUnitParse::Parsed;
            }
        }
        reader.SkipBits(currentPps_->NumExtraSliceHeaderBits);
        const std::uint64_t sliceType = reader.GetUE();
        if (reader.Failed())
            return TUnitParse::CutShort;
        if (sliceType >= 3)
            return TUnitParse::Rejected;
        builder_.AddSliceNAL(data, len, static_cast<int>(sliceType), buffer_.GetTimestamp(Pos));
        return TUnitParse::Parsed;
    }
    if (type == 39 || type == 40)
        builder_.AddData(data, len, buffer_.GetTimestamp(Pos));
    return TUnitParse::Parsed;
}

bool TH265Parser::TLastSet::Matches(const std::uint8_t* Data, int Len) const {
    return Id >= 0 && Bytes.size() == Len &&
           std::memcmp(Bytes.constData(), Data, static_cast<std::size_t>(Len)) == 0;
}

void TH265Parser::TLastSet::Keep(const std::uint8_t* Data, int Len, int SetId) {
    KeepBytes(Bytes, Data, Len);
    Id = SetId;
}

bool TH265Parser::ParseNALUnits() {
    const int size = buffer_.GetSize();
    int pos = FindH265StartCode(buffer_.Data(), size, 0);
    int cut = 0;
    // The open unit's bytes that an earlier pass searched hold no start code: its end is looked
    // for from where that search stopped.
    int from = resumeAt_;
    resumeAt_ = 0;
    bool whole = true;
    while (pos >= 0) {
        const int next = FindH265StartCode(buffer_.Data(), size, std::max(pos + 3, from));
        from = 0;
        if (next < 0) {
            // A start code whose header has not arrived whole begins at one of the last four bytes.
            resumeAt_ = std::max(pos + 3, size - 4) - cut;
            break;
        }
        cut = next;
        // A unit with nothing beyond its two header bytes is passed over.
        if (next - pos > 5) {
            const TUnitParse parse = ParseUnit(pos, next);
            if (parse != TUnitParse::Parsed) {
                whole = parse != TUnitParse::CutShort;
                break;
            }
        }
        pos = next;
    }
    buffer_.DeleteBuffer(cut);
    return whole;
}

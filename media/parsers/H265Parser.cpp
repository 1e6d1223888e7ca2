/*
 * Splits a buffered H.265 byte stream into NAL units, decodes parameter sets and the start of
 * slice headers, and hands finished frames to a callback. Bytes enter through AddH265Data,
 * ParseNALUnits cuts them at start codes, and ParseUnit either stores a parameter set in its slot
 * or passes a slice to the frame builder. The sets depend on each other in order: an SPS is parsed
 * against the VPS slots, a PPS against the SPS slots, and a slice is read through the PPS it
 * names. Each parameter set is parsed into a fresh object that replaces the target only on
 * success, so a rejected unit leaves the earlier state in place. The frame builder keeps the raw
 * bytes of the last accepted sets and puts them in front of every frame whose type code is 400.
 */
#include "media/parsers/H265Parser.h"

#include "media/parsers/BitstreamReader.h"
#include "media/parsers/ParserBuffers.h"
#include "media/parsers/StartCodeSearch.h"
#include "platform/base/DateTime.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A value that the syntax forbids rejects the unit: each read of a bounded value answers false for
// it, and the parse answers false at once. A rejection is routine in a damaged stream, so it is
// returned rather than raised; every function that can reject is [[nodiscard]], so that no caller
// reads on past one.

// An Exp-Golomb value of at most Max into Value; false, Value unchanged, for a larger one.
[[nodiscard]] bool UE(TBitstreamReader& Reader, std::uint64_t Max, int& Value) {
    // The comparison is made in 64 bits before the value is narrowed, so a huge code cannot wrap
    // into the allowed range. Max itself must fit an int, or the cast below would lose bits.
    const std::uint64_t value = Reader.GetUE();
    if (value > Max)
        return false;
    Value = static_cast<int>(value);
    return true;
}

// A signed Exp-Golomb value from Min to Max into Value; false, Value unchanged, outside them.
[[nodiscard]] bool SE(TBitstreamReader& Reader, int Min, int Max, int& Value) {
    // Compared as a 64-bit value for the same reason as in UE; Min and Max are both allowed
    // values.
    const std::int64_t value = Reader.GetSE();
    if (value < Min || value > Max)
        return false;
    Value = static_cast<int>(value);
    return true;
}

// A ceiling for values that have no tighter limit here. At 2^30 there is still room in an int for
// the small constants that callers add afterwards, such as + 1 or + 3, and doubling a window
// offset still fits 32 unsigned bits.
constexpr std::uint64_t AnyValue = 1u << 30;

// A value that the syntax bounds but the parser has always taken unchecked, held at the most the
// field's type can take.
template <typename T>
T Held(std::uint64_t Value) {
    // Clamps instead of rejecting: with T = int, a coded 4000000000 becomes 2147483647 rather than
    // a negative number.
    return static_cast<T>(
        std::min<std::uint64_t>(Value, static_cast<std::uint64_t>(std::numeric_limits<T>::max())));
}

// Where the header of the NAL unit at Data lies (after a three- or four-byte start code).
int HeaderOffset(const std::uint8_t* Data) {
    // Anything that is not 00 00 01 is taken as a four-byte start code without further checking,
    // so Data must begin at a start code and hold at least three bytes.
    return Data[0] == 0 && Data[1] == 0 && Data[2] == 1 ? 3 : 4;
}

// Reads the part of profile_tier_level that the general entry and the sub-layer entries share,
// without the level. The order of the reads is the bit layout, so no field can be moved.
[[nodiscard]] bool ReadPTLCommon(TBitstreamReader& Reader, TH265PTLCommon& Ptl) {
    // The block has a fixed size: 2 + 1 + 5 bits of profile, 32 compatibility flags, 4 source
    // flags and 44 bits skipped make 88. Checking once up front means a short payload is refused
    // before a field is written.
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
                // The lowest set flag wins, so flags 2 and 4 together give profile 2. With no flag
                // set above 0 the profile stays 0.
                break;
            }
    Ptl.ProgressiveSourceFlag = Reader.GetBitBoolean();
    Ptl.InterlacedSourceFlag = Reader.GetBitBoolean();
    Ptl.NonPackedConstraintFlag = Reader.GetBitBoolean();
    Ptl.FrameOnlyConstraintFlag = Reader.GetBitBoolean();
    Reader.SkipBits(44);
    return true;
}

// The level is read apart from the common block because a sub-layer may carry one without the
// other.
[[nodiscard]] bool ReadLevel(TBitstreamReader& Reader, TH265PTLCommon& Ptl) {
    if (Reader.GetBitsLeft() < 8)
        return false;
    Ptl.LevelIDC = static_cast<std::uint8_t>(Reader.GetBits(8));
    return true;
}

// Needs MaxSubLayers from 1 to 7, which both callers check first. The general entry always comes
// with a level; the highest sub-layer has no entry of its own, hence the loops up to MaxSubLayers
// - 1.
[[nodiscard]] bool ReadProfileTierLevel(TBitstreamReader& Reader, TH265ProfileTierLevel& Ptl,
                                        int MaxSubLayers) {
    if (!ReadPTLCommon(Reader, Ptl.General) || !ReadLevel(Reader, Ptl.General))
        return false;
    // The presence flags of all sub-layers come before the data of any of them, so they have to be
    // collected in a loop of their own.
    for (int i = 0; i < MaxSubLayers - 1; ++i) {
        Ptl.SubLayerProfilePresentFlag[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
        Ptl.SubLayerLevelPresentFlag[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
    }
    // With more than one sub-layer the flag pairs are padded to eight. For MaxSubLayers = 3, two
    // pairs were read and 2 * (9 - 3) = 12 bits are skipped, 16 bits in all; with a single
    // sub-layer there is no padding.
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

// Each entry is a bit rate and a buffer size, a second such pair when sub-picture parameters are
// present, and one flag. Nothing is kept, but each code has to be read because its length is only
// known by decoding it.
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
    // These three stay false when the common part is absent, and the per-sub-layer loop then skips
    // no buffer entries at all.
    bool nal = false;
    bool vcl = false;
    bool subPic = false;
    if (CommonInfPresent) {
        nal = Reader.GetBitBoolean();
        vcl = Reader.GetBitBoolean();
        if (nal || vcl) {
            subPic = Reader.GetBitBoolean();
            // The sub-picture flag adds fields in two places, 19 bits here and 4 bits after the
            // two scale fields, so it has to be remembered and tested twice.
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
        // A rate fixed in general is also fixed within the sequence, so the second flag is only
        // present in the stream, and only read, when the first is 0.
        const bool withinCvs = general || Reader.GetBitBoolean();
        bool lowDelay = false;
        if (withinCvs)
            Reader.GetUE();
        else
            lowDelay = Reader.GetBitBoolean();
        // One buffer entry is assumed when the low-delay flag is set, since the count is then not
        // coded.
        int cpbCount = 1;
        if (!lowDelay) {
            // The count is coded minus 1, so 31 is the largest code accepted. The limit also
            // bounds the work in SkipSubLayerHrd when the bits are damaged.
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

// The positions, row by row, of the coefficients of an N x N block in up-right diagonal order:
// the diagonals from the top-left corner on, each from its bottom-left end to its top-right end.
template <int N>
constexpr std::array<std::uint8_t, N * N> DiagonalScan() {
    std::array<std::uint8_t, N * N> scan{};
    std::size_t i = 0;
    // An N x N block has 2N - 1 diagonals, and the test on x and y drops the points of a diagonal
    // that fall outside it. For N = 4 the scan starts 0, 4, 1, 8, 5, 2: diagonal 1 visits row 1,
    // column 0 before row 0, column 1.
    for (int diagonal = 0; diagonal < 2 * N - 1; ++diagonal)
        for (int x = 0; x <= diagonal; ++x)
            if (const int y = diagonal - x; x < N && y < N)
                scan[i++] = static_cast<std::uint8_t>(y * N + x);
    return scan;
}

// Computed at compile time. ReadScalingListData and the default lists both use these to turn a
// coded index into a row-by-row position.
constexpr std::array<std::uint8_t, 16> Scan4x4 = DiagonalScan<4>();
constexpr std::array<std::uint8_t, 64> Scan8x8 = DiagonalScan<8>();

// The default 8x8 intra and inter lists, in coded (diagonal) order.
constexpr std::uint8_t DefaultIntraList[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
constexpr std::uint8_t DefaultInterList[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};

// Reads scaling_list_data over the default lists. A list predicted from matrix 0 back (delta 0)
// is the default one; any other delta copies an earlier list of the same size class, with its DC
// value. Under 4:4:4 the 32x32 chroma lists are those of 16x16, which the syntax does not code.
[[nodiscard]] bool ReadScalingListData(TBitstreamReader& Reader, TH265ScalingList& List,
                                       int ChromaFormatIdc) {
    // Starting from the defaults means a list that is predicted with delta 0 needs no work below,
    // its DC value included.
    List = TH265ScalingList::Default();
    for (std::size_t sizeId = 0; sizeId < 4; ++sizeId) {
        // For 32x32 only matrices 0 and 3 are coded, one intra and one inter, so the index moves
        // in steps of 3.
        const std::size_t step = sizeId == 3 ? 3 : 1;
        for (std::size_t matrixId = 0; matrixId < 6; matrixId += step) {
            std::array<std::uint8_t, 64>& matrix = List.Sl[sizeId][matrixId];
            if (!Reader.GetBitBoolean()) {
                int delta = 0;
                // Bounding delta by the number of lists already read in this size class keeps the
                // reference index from going below 0.
                if (!UE(Reader, matrixId / step, delta))
                    return false;
                if (delta != 0) {
                    // Delta counts coded lists, not matrix indexes: for sizeId 3 and matrixId 3, a
                    // delta of 1 refers to matrix 3 - 1 * 3 = 0.
                    const std::size_t ref = matrixId - static_cast<std::size_t>(delta) * step;
                    matrix = List.Sl[sizeId][ref];
                    if (sizeId > 1)
                        List.SlDc[sizeId - 2][matrixId] = List.SlDc[sizeId - 2][ref];
                }
                continue;
            }
            // The first coefficient is coded as a difference from 8, or from the DC value when the
            // size class has one.
            int next = 8;
            if (sizeId > 1) {
                // The DC value is coded minus 8, so the range -7 to 247 gives 1 to 255: it fits
                // the byte and is never 0.
                if (!SE(Reader, -7, 247, next))
                    return false;
                next += 8;
                List.SlDc[sizeId - 2][matrixId] = static_cast<std::uint8_t>(next);
            }
            const std::uint8_t* scan = sizeId == 0 ? Scan4x4.data() : Scan8x8.data();
            // A 4x4 list fills only the first 16 of the 64 entries. The larger classes all code an
            // 8x8 list, which is why they share one scan.
            const int coefficients = sizeId == 0 ? 16 : 64;
            for (int i = 0; i < coefficients; ++i) {
                int delta = 0;
                if (!SE(Reader, -128, 127, delta))
                    return false;
                // Coefficients wrap modulo 256. Adding 256 first keeps the left operand positive:
                // from 8, a delta of -20 gives (8 - 20 + 256) % 256 = 244, where a plain % in C++
                // would give -12.
                next = (next + delta + 256) % 256;
                matrix[scan[i]] = static_cast<std::uint8_t>(next);
            }
        }
    }
    // Runs after every list is read because it copies the final 16x16 chroma lists, predicted or
    // explicit, with their DC values. Matrices 0 and 3 are left out since they were coded for
    // 32x32 themselves.
    if (ChromaFormatIdc == 3)
        for (const std::size_t matrixId : {1, 2, 4, 5}) {
            List.Sl[3][matrixId] = List.Sl[2][matrixId];
            List.SlDc[1][matrixId] = List.SlDc[0][matrixId];
        }
    return true;
}

// Reads set number Index, appending it to the Index sets read before it.
[[nodiscard]] bool ReadShortTermRps(TBitstreamReader& Reader, int Index,
                                    std::vector<TH265ShortTermRps>& Sets) {
    // The new set is appended before any reference to an earlier one is taken, since growing the
    // vector could move its elements. On failure the half-filled set stays in Sets, so the caller
    // must discard the whole vector, as the SPS parse does.
    TH265ShortTermRps& rps = Sets.emplace_back();
    // The first set has nothing to be predicted from, so its prediction flag is not in the stream
    // and must not be read.
    const bool predicted = Index != 0 && Reader.GetBitBoolean();
    if (predicted) {
        // In an SPS the reference is the set directly before this one.
        const TH265ShortTermRps& ref = Sets[static_cast<std::size_t>(Index - 1)];
        const int sign = Reader.GetBit();
        int magnitude = 0;
        if (!UE(Reader, 32767, magnitude))
            return false;
        // Magnitude is coded minus 1, so the shift is never 0: sign 1 with magnitude 2 gives -3.
        const int deltaRps = (1 - 2 * sign) * (magnitude + 1);
        std::array<bool, 33> useDelta{};
        std::array<bool, 33> usedByCurr{};
        // There is one more flag entry than the reference has pictures. The extra one, at index
        // NumDeltaPocs, stands for the reference set's own picture, whose distance is deltaRps
        // itself. With at most 16 pictures on each side the index reaches 32, which the 33 entries
        // cover.
        for (int j = 0; j <= ref.NumDeltaPocs; ++j) {
            usedByCurr[static_cast<std::size_t>(j)] = Reader.GetBitBoolean();
            // The second flag is only in the stream when the first is 0; a picture used by the
            // current one is kept without asking.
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
            // Each side holds at most 16 pictures, so a stored set has 32 at most, and the flag
            // arrays of a set predicted from it stay large enough.
            if (Count >= 16)
                return false;
            Out[Count] = Delta;
            Used[Count] = usedByCurr[static_cast<std::size_t>(Flag)];
            ++Count;
            return true;
        };
        // Walking the reference's positive deltas from far to near, then deltaRps, then its
        // negatives gives the new negatives nearest first without sorting. Take reference {-1, -3,
        // 2}, shift -3 and all flags set: 2 gives -1, the shift gives -3, and -1 and -3 give -4
        // and -6.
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
        // The mirror image for positive deltas. With reference {-1, -3, 2} and shift 2, -3 becomes
        // -1 and went to the negatives above; here -1 gives 1, the shift itself gives 2, and 2
        // gives 4. A delta that lands on 0 would be the current picture and enters neither list.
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
        // The set is written only once both lists are complete, with the negatives first and the
        // positives from index n on. Later predictions rely on that layout when they index by
        // refNegative + j.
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
    // Without prediction, each side is coded as distances from the neighbour before it. Both
    // counts are read before any distance, and each may be 15 at most.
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
        // Distances are coded minus 1 and add up, so codes 0 and 1 give -1 and then -3. This keeps
        // the deltas strictly falling, with no duplicates.
        poc -= delta + 1;
        rps.DeltaPoc[static_cast<std::size_t>(i)] = poc;
        rps.Used[static_cast<std::size_t>(i)] = Reader.GetBitBoolean();
    }
    // The positive side starts again from the current picture, not from the last negative.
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

// Rows are bit depths and columns chroma_format_idc, which must be 0 to 3. A depth without a row,
// such as 11, is refused, and the SPS with it. Monochrome above 8 bits maps to 16-bit gray
// whatever the exact depth.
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
// Sample aspect ratios indexed by aspect_ratio_idc; entry 0 means unspecified. ReadVui refuses
// codes from 17 to 254 before it indexes here.
constexpr TSar SarTable[17] = {{0, 1},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                               {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                               {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

// Offsets are coded in chroma units, in the order left, right, top, bottom, and stored in luma
// samples. In 4:2:0 a coded bottom offset of 4 becomes 8 rows. ChromaFormatIdc must already be
// final, since it picks the unit.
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

// May change Sps.PixelFormat as well as the VUI, so it has to run after the bit depth and chroma
// format have chosen a format, and it needs MaxSubLayers to skip the HRD part.
[[nodiscard]] bool ReadVui(TBitstreamReader& Reader, TH265SPS& Sps) {
    using enum TH265PixelFormat;
    TH265VUI& vui = Sps.VUI;
    if (Reader.GetBitBoolean()) {
        const auto idc = static_cast<int>(Reader.GetBits(8));
        // Code 255 means that the ratio itself follows as two 16-bit numbers.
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
    vui.OverscanInfoPresentFlag = Reader.GetBitBoolean();
    if (vui.OverscanInfoPresentFlag)
        vui.OversanAppropriateFlag = Reader.GetBitBoolean();
    vui.VideoSignalTypePresentFlag = Reader.GetBitBoolean();
    if (vui.VideoSignalTypePresentFlag) {
        vui.VideoFormat = static_cast<int>(Reader.GetBits(3));
        vui.VideoFullRangeFlag = Reader.GetBitBoolean();
        vui.ColorDescriptionPresentFlag = Reader.GetBitBoolean();
        if (vui.ColorDescriptionPresentFlag) {
            vui.ColorPrimaries = static_cast<int>(Reader.GetBits(8));
            vui.TransferCharacteristic = static_cast<int>(Reader.GetBits(8));
            vui.MatrixCoeffs = static_cast<int>(Reader.GetBits(8));
            // Codes above the known range become 2, which means unspecified, so an unknown colour
            // code does not cost the whole SPS.
            if (vui.ColorPrimaries > 10)
                vui.ColorPrimaries = 2;
            if (vui.TransferCharacteristic > 18)
                vui.TransferCharacteristic = 2;
            if (vui.MatrixCoeffs > 10)
                vui.MatrixCoeffs = 2;
            // Matrix 0 means that the three planes hold G, B and R rather than luma and chroma.
            // That only makes sense without subsampling, hence only 4:4:4 formats are exchanged.
            if (vui.MatrixCoeffs == 0) {
                if (Sps.PixelFormat == AV_PIX_FMT_YUV444P)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP;
                else if (Sps.PixelFormat == AV_PIX_FMT_YUV444P10)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP10;
                else if (Sps.PixelFormat == AV_PIX_FMT_YUV444P12)
                    Sps.PixelFormat = AV_PIX_FMT_GBRP12;
            }
        }
        // The full-range variant is chosen only for 8-bit 4:2:0; for other formats the range is
        // kept in VideoFullRangeFlag alone.
        if (vui.VideoFullRangeFlag && Sps.PixelFormat == AV_PIX_FMT_YUV420P)
            Sps.PixelFormat = AV_PIX_FMT_YUVJ420P;
    }
    vui.ChromaLocInfoPresentFlag = Reader.GetBitBoolean();
    if (vui.ChromaLocInfoPresentFlag) {
        vui.ChromaSampleLocTypeTopField = Held<int>(Reader.GetUE());
        vui.ChromaSampleLocTypeBottomField = Held<int>(Reader.GetUE());
    }
    vui.NeutraChromaIndicationFlag = Reader.GetBitBoolean();
    vui.FieldSeqFlag = Reader.GetBitBoolean();
    vui.FrameFieldInfoPresentFlag = Reader.GetBitBoolean();
    // Some encoders wrote a display window that was never there: a 1 followed by twenty zeros.
    const bool bogusWindow = Reader.GetBitsLeft() >= 68 && Reader.ShowBits(21) == 0x100000;
    // For the bogus pattern the 1 bit is looked at but not consumed. It is then read below as the
    // timing flag, and the zeros after it become the top bits of the 32-bit tick count.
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
            // The saved position lies directly behind the window flag, so that bit takes the place
            // of the timing flag and the two 32-bit values are read from there at once. The window
            // that was read from these same bits is reset first.
            Reader.Assign(afterWindowFlag);
        }
        vui.VuiNumUnitsInTick = static_cast<std::uint32_t>(Reader.GetBits(32));
        vui.VuiTimeScale = static_cast<std::uint32_t>(Reader.GetBits(32));
        vui.VuiPocProportionalToTimingFlag = Reader.GetBitBoolean();
        if (vui.VuiPocProportionalToTimingFlag)
            vui.VuiNumTicksPocDiffOneMinus1 = Held<std::uint32_t>(Reader.GetUE());
        vui.VuiHrdParametersPresentFlag = Reader.GetBitBoolean();
        // The values are dropped, but their length varies, so they must be walked through to reach
        // the bitstream restriction flag.
        if (vui.VuiHrdParametersPresentFlag)
            SkipHrd(Reader, true, Sps.MaxSubLayers);
    }
    vui.BitstreamRestrictionFlag = Reader.GetBitBoolean();
    if (vui.BitstreamRestrictionFlag) {
        vui.TilesFixedStructureFlag = Reader.GetBitBoolean();
        vui.MotionVectorsOverPicBoundariesFlag = Reader.GetBitBoolean();
        vui.RestrictedRefPicListsFlag = Reader.GetBitBoolean();
        vui.MinSpatialSegmentationIdc = Held<int>(Reader.GetUE());
        vui.MaxBytesPerPicDemon = Held<int>(Reader.GetUE());
        vui.MaxBitsPerMinCuDemon = Held<int>(Reader.GetUE());
        vui.Log2MaxMvLengthHorizontal = Held<int>(Reader.GetUE());
        vui.Log2MaxMvLengthVertical = Held<int>(Reader.GetUE());
    }
    return true;
}

// Reads the SPS extension flags and the range extension. The parser has always taken an SPS that
// ends after its VUI, so they are read on a copy of the reader, and an extension cut short reads
// as none.
void ReadSpsRangeExtension(const TBitstreamReader& Reader, TH265SPS& Sps) {
    TH26XBitstreamReader extension;
    extension.SetRaising(false);
    extension.Assign(Reader);
    if (!extension.GetBitBoolean())
        return;
    // Past the end a reader gives zeros, so an SPS without these bits ends here as having no
    // extension, with the range flags left as they were.
    const bool range = extension.GetBitBoolean();
    // The multilayer, 3D and screen content extension flags and four reserved bits.
    extension.SkipBits(7);
    if (!range)
        return;
    const auto flags = extension.GetBits(9);
    // Checked before any flag is stored, so a range extension that is cut short sets none of them
    // instead of some.
    if (extension.Failed())
        return;
    // Bit 0 is the first one read and so the highest of the nine: flags = 0x100 means only flag(0)
    // is set.
    const auto flag = [flags](int Bit) { return ((flags >> (8 - Bit)) & 1) != 0; };
    Sps.TransformSkipRotationEnabledFlag = flag(0);
    Sps.TransformSkipContextEnabledFlag = flag(1);
    Sps.ImplicitRdpcmEnabledFlag = flag(2);
    Sps.ExplicitRdpcmEnabledFlag = flag(3);
    // Bit 4 is extended_precision_processing_flag.
    Sps.IntraSmoothingDisabledFlag = flag(5);
    // Bit 6 is high_precision_offsets_enabled_flag.
    Sps.PersistentRiceAdaptationEnabledFlag = flag(7);
    // Bit 8 is cabac_bypass_alignment_enabled_flag.
}

} // namespace

// Built once, on first use, and shared from then on; C++ makes the initialisation of a local
// static run once even with several threads. The 4x4 lists are flat 16, the larger sizes take the
// intra table for matrices 0 to 2 and the inter table for 3 to 5, and the DC values are 16.
const TH265ScalingList& TH265ScalingList::Default() {
    static const TH265ScalingList defaults = [] {
        TH265ScalingList list;
        for (std::array<std::uint8_t, 64>& matrix : list.Sl[0])
            std::fill_n(matrix.begin(), 16, std::uint8_t{16});
        for (std::size_t sizeId = 1; sizeId < 4; ++sizeId)
            for (std::size_t matrixId = 0; matrixId < 6; ++matrixId)
                for (std::size_t i = 0; i < 64; ++i)
                    list.Sl[sizeId][matrixId][Scan8x8[i]] =
                        (matrixId < 3 ? DefaultIntraList : DefaultInterList)[i];
        for (std::array<std::uint8_t, 6>& row : list.SlDc)
            row.fill(16);
        return list;
    }();
    return defaults;
}

// Returns where a three-byte start code begins, or a negative number. The unit type is bits 1 to 6
// of the first header byte, so 0x40 is type 32, 0x42 is 33 and 0x44 is 34. A start code followed
// by a type above 40 does not count as a hit, so its bytes stay part of the unit before it.
int FindH265StartCode(const std::uint8_t* Data, int Len, int From) {
    // Both bytes of the unit's header must lie inside the data.
    return FindStartCode(Data, Len - 3, From, [&](int At) { return ((Data[At + 3] >> 1) & 0x3F) <= 40; });
}

// Walks the units until the first slice segment and answers its type, or -1 when the data holds
// none. Each search resumes three bytes on, behind the start code just found.
int H265PictureUnitType(const std::uint8_t* Data, int Len) {
    for (int at = FindH265StartCode(Data, Len, 0); at >= 0; at = FindH265StartCode(Data, Len, at + 3)) {
        const int type = (Data[at + 3] >> 1) & 0x3F;
        // Types below 32 are slice segments; parameter sets, delimiters and SEI come before them.
        if (type < 32)
            return type;
    }
    return -1;
}

bool IsH265SkippedLeadingPicture(int UnitType) {
    // RASL_N and RASL_R.
    return UnitType == 8 || UnitType == 9;
}

// Fills a local object and copies it over this one only at the end, so a rejected VPS leaves the
// object unchanged. It does not notice a read past the end by itself: the caller has to ask the
// reader whether it failed.
bool TH265VPS::Parse(TBitstreamReader& Reader) {
    TH265VPS vps;
    const bool ok = [&] {
        vps.VPSId = static_cast<int>(Reader.GetBits(4));
        if (Reader.GetBits(2) != 3)
            return false;
        vps.MaxLayers = static_cast<int>(Reader.GetBits(6)) + 1;
        vps.MaxSubLayers = static_cast<int>(Reader.GetBits(3)) + 1;
        // The field has three bits and could give 8; the limit of 7 is what ReadProfileTierLevel
        // and the per-layer arrays count on.
        if (vps.MaxSubLayers > 7)
            return false;
        vps.TemporalIdNestingFlag = Reader.GetBitBoolean();
        Reader.GetBits(16);
        if (!ReadProfileTierLevel(Reader, vps.ProfileTierLevel, vps.MaxSubLayers))
            return false;
        vps.SubLayerOrderingInfoPresentFlag = Reader.GetBitBoolean();
        // Without the flag only the highest sub-layer is coded, so the loop starts at the last
        // index; the entries below it are not filled in here.
        for (int i = vps.SubLayerOrderingInfoPresentFlag ? 0 : vps.MaxSubLayers - 1; i < vps.MaxSubLayers;
             ++i) {
            const auto index = static_cast<std::size_t>(i);
            int maxDec = 0;
            if (!UE(Reader, 15, maxDec) || !UE(Reader, AnyValue, vps.NumReorderPics[index]) ||
                !UE(Reader, AnyValue, vps.MaxLatencyIncrease[index]))
                return false;
            vps.MaxDecPicBuffering[index] = maxDec + 1;
            // A decoder cannot hold back more pictures than it can store besides the current one,
            // so a reorder count of 4 needs a buffer of at least 5. An SPS with the same conflict
            // is treated more mildly: its buffer size is raised.
            if (vps.NumReorderPics[index] >= vps.MaxDecPicBuffering[index])
                return false;
        }
        vps.MaxLayerID = static_cast<int>(Reader.GetBits(6));
        if (!UE(Reader, 1023, vps.NumLayerSets))
            return false;
        ++vps.NumLayerSets;
        // Layer set 0 is implied and has no flags; each other set has one flag per layer id. With
        // 3 sets and a highest id of 7 that is 2 * 8 = 16 bits. The length is checked against the
        // payload before anything is skipped.
        const std::int64_t flagBits = std::int64_t{vps.NumLayerSets - 1} * (vps.MaxLayerID + 1);
        if (flagBits > Reader.GetBitsLeft())
            return false;
        // Skips in steps of at most 32 bits, the last one shorter: 70 bits go as 32, 32 and 6.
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
                // The first HRD structure always carries the common part; later ones say with a
                // flag whether they do.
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

// Parses into a separate object and moves it over this one only after every check and derived
// value is done. The syntax is read first, in stream order, and the picture geometry is computed
// afterwards from values known to be in range.
bool TH265SPS::Parse(TBitstreamReader& Reader, const TH265ParameterSetSlots<TH265VPS, 16>& VPSList,
                     bool ApplyDefDispWin) {
    auto parsed = std::make_unique<TH265SPS>();
    TH265SPS& sps = *parsed;
    const bool ok = [&] {
        sps.VPSId = static_cast<int>(Reader.GetBits(4));
        // The slot of the VPS named here must hold that same id. Nothing else is taken from the
        // VPS, which is why ParseSettings can skip a repeated SPS even when the VPS has changed.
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
        // Three separately coded colour planes are each decoded like a monochrome picture. Setting
        // the format to 0 before the window, depth and pixel format are handled makes all of them
        // follow that.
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
        // Luma and chroma must have the same depth, because one pixel format describes both; for
        // monochrome the chroma depth is read but not compared. The limit of 12 keeps the POC
        // field at 4 to 16 bits, so a long-term entry below fits its 16-bit field.
        if ((sps.ChromaFormatIdc != 0 && chromaDepth != sps.BitDepth) ||
            !MapPixelFormat(sps.BitDepth, sps.ChromaFormatIdc, sps.PixelFormat) ||
            !UE(Reader, 12, sps.Log2MaxPocLsb))
            return false;
        sps.Log2MaxPocLsb += 4;
        const bool orderingInfo = Reader.GetBitBoolean();
        const auto highest = static_cast<std::size_t>(sps.MaxSubLayers - 1);
        for (std::size_t i = orderingInfo ? 0 : highest; i <= highest; ++i) {
            TH265TemporalLayer& layer = sps.TemporalLayers[i];
            if (!UE(Reader, 15, layer.MaxDecPicBuffering) || !UE(Reader, AnyValue, layer.NumReorderPics) ||
                !UE(Reader, AnyValue, layer.MaxLatencyIncrease))
                return false;
            // Raises a buffer size that is too small for the reorder count: a coded size of 2 with
            // 4 reordered pictures gives max(3, 5) = 5. Only a result above 16 rejects the SPS.
            layer.MaxDecPicBuffering = std::max(layer.MaxDecPicBuffering + 1, layer.NumReorderPics + 1);
            if (layer.MaxDecPicBuffering > 16)
                return false;
        }
        // When only the highest sub-layer was coded, its values also hold for all lower ones.
        if (!orderingInfo)
            std::fill_n(sps.TemporalLayers.begin(), highest, sps.TemporalLayers[highest]);
        // These bounds are loose and only keep the sums below from overflowing an int. The real
        // limits on the block sizes are checked after the whole SPS is read.
        if (!UE(Reader, 27, sps.Log2MinCbSize) || !UE(Reader, 30, sps.Log2DiffMaxMinCodingBlockSize) ||
            !UE(Reader, 28, sps.Log2MinTbSize))
            return false;
        sps.Log2MinCbSize += 3;
        sps.Log2MinTbSize += 2;
        // The smallest transform block must be smaller than the smallest coding block, so
        // Log2MinCbSize - 1 is at least 2 when the prediction unit size is derived.
        if (sps.Log2MinTbSize >= sps.Log2MinCbSize)
            return false;
        int tbDiff = 0;
        if (!UE(Reader, 30, tbDiff) || !UE(Reader, AnyValue, sps.MaxTransformHierarchyDepthInter) ||
            !UE(Reader, AnyValue, sps.MaxTransformHierarchyDepthIntra))
            return false;
        sps.ScalingListEnableFlag = Reader.GetBitBoolean();
        if (sps.ScalingListEnableFlag) {
            // An SPS can enable scaling lists without sending any, and the default lists then
            // apply.
            sps.ScalingList = TH265ScalingList::Default();
            if (Reader.GetBitBoolean() && !ReadScalingListData(Reader, sps.ScalingList, sps.ChromaFormatIdc))
                return false;
        }
        sps.AmpEnabledFlag = Reader.GetBitBoolean();
        sps.SaoEnabled = Reader.GetBitBoolean();
        sps.PCMEnabledFlag = Reader.GetBitBoolean();
        if (sps.PCMEnabledFlag) {
            TH265PCM& pcm = sps.PCM;
            pcm.BitDepth = static_cast<int>(Reader.GetBits(4)) + 1;
            pcm.BitDepthChroma = static_cast<int>(Reader.GetBits(4)) + 1;
            int sizeDiff = 0;
            if (!UE(Reader, AnyValue, pcm.Log2MinPcmCbSize) || !UE(Reader, AnyValue, sizeDiff))
                return false;
            pcm.Log2MinPcmCbSize += 3;
            // Added in 64 bits and then clamped, because both parts may be close to 2^30 and their
            // sum can exceed an int.
            pcm.Log2MaxPcmCbSize = Held<int>(static_cast<std::uint64_t>(pcm.Log2MinPcmCbSize) +
                                             static_cast<std::uint64_t>(sizeDiff));
            pcm.LoopFilterDisableFlag = Reader.GetBitBoolean();
            if (pcm.BitDepth > sps.BitDepth)
                return false;
        }
        // Allows 64 sets; each set that is read may be predicted from the one before it, so they
        // have to be parsed in order.
        if (!UE(Reader, 64, sps.NbStRps))
            return false;
        // Only the sets read are filled: a set that breaks a rule drops the whole SPS.
        sps.StRps.reserve(static_cast<std::size_t>(sps.NbStRps));
        for (int i = 0; i < sps.NbStRps; ++i)
            if (!ReadShortTermRps(Reader, i, sps.StRps))
                return false;
        sps.LongTermRefPicsPresentFlag = Reader.GetBitBoolean();
        if (sps.LongTermRefPicsPresentFlag) {
            if (!UE(Reader, 31, sps.NumLongTermRefPicsSps))
                return false;
            // The width of each entry is Log2MaxPocLsb, so this part depends on the field read
            // much earlier in the SPS.
            for (std::size_t i = 0; i < static_cast<std::size_t>(sps.NumLongTermRefPicsSps); ++i) {
                sps.LtRefPicPocLsbSps[i] = static_cast<std::uint16_t>(Reader.GetBits(sps.Log2MaxPocLsb));
                sps.UsedByCurrPicLtSpsFlag[i] = Reader.GetBitBoolean();
            }
        }
        sps.SpsTemporalMvpEnabledFlag = Reader.GetBitBoolean();
        sps.SpsStrongIntraSmoothingEnableFlag = Reader.GetBitBoolean();
        sps.VUIPresent = Reader.GetBitBoolean();
        if (sps.VUIPresent) {
            if (!ReadVui(Reader, sps))
                return false;
            if (ApplyDefDispWin)
                sps.VUI.DefDispWin = TH265Window();
        }
        ReadSpsRangeExtension(Reader, sps);
        sps.Log2CtbSize = sps.Log2MinCbSize + sps.Log2DiffMaxMinCodingBlockSize;
        sps.Log2MaxTrafoSize = sps.Log2MinTbSize + tbDiff;
        // The last test of the syntax: coding tree blocks of 16 to 64 samples, transform blocks of
        // at most 32, and a transform depth that fits between the two sizes. Sizes 3 + 3 = 6 pass,
        // while 3 + 4 = 7 is refused. The shifts below rely on these limits.
        return sps.Log2CtbSize >= 4 && sps.Log2CtbSize <= 6 &&
               sps.MaxTransformHierarchyDepthInter <= sps.Log2CtbSize - sps.Log2MinTbSize &&
               sps.MaxTransformHierarchyDepthIntra <= sps.Log2CtbSize - sps.Log2MinTbSize &&
               sps.Log2MaxTrafoSize <= std::min(sps.Log2CtbSize, 5);
    }();
    if (!ok)
        return false;
    sps.OutputWindow = sps.PicConfWin;
    // Computed in 64 bits because each offset may be as large as 2^31. For a height of 1088 with a
    // bottom offset of 8, the output height is 1080.
    const std::int64_t outWidth =
        std::int64_t{sps.Width} - sps.OutputWindow.LeftOffset - sps.OutputWindow.RightOffset;
    const std::int64_t outHeight =
        std::int64_t{sps.Height} - sps.OutputWindow.TopOffset - sps.OutputWindow.BottomOffset;
    // A window that crops everything away is dropped and the coded size is used, so the stream
    // stays playable instead of losing its SPS.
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
    // Rounded up, since blocks at the right and bottom edges may be only partly covered: with
    // 64-sample blocks, 1920 x 1088 gives 30 x 17, so CtbSize is 510. That is the number of blocks
    // in the picture, not the size of one.
    sps.CtbWidth = (sps.Width + ctb - 1) / ctb;
    sps.CtbHeight = (sps.Height + ctb - 1) / ctb;
    sps.CtbSize = sps.CtbWidth * sps.CtbHeight;
    sps.Log2MinPuSize = sps.Log2MinCbSize - 1;
    sps.MinCbWidth = sps.Width >> sps.Log2MinCbSize;
    sps.MinCbHeight = sps.Height >> sps.Log2MinCbSize;
    sps.MinTbWidth = sps.Width >> sps.Log2MinTbSize;
    sps.MinTbHeight = sps.Height >> sps.Log2MinTbSize;
    sps.MinPuWidth = sps.Width >> sps.Log2MinPuSize;
    sps.MinPuHeight = sps.Height >> sps.Log2MinPuSize;
    // A mask for the position of a transform block inside its coding tree block: with sizes 6 and
    // 2 it is (1 << 4) - 1 = 15.
    sps.TbMask = (1 << (sps.Log2CtbSize - sps.Log2MinTbSize)) - 1;
    // The QP range grows by 6 for each bit of depth above 8, so 10-bit video gives 12.
    sps.QpBdOffset = 6 * (sps.BitDepth - 8);
    sps.Parsed = true;
    *this = std::move(sps);
    return true;
}

// Needs the SPS that the PPS names, because block counts, block sizes and the chroma format bound
// or shape several fields. The tile tables that Setup derives are tied to that SPS as well.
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
        pps.SignDataHidingFlag = Reader.GetBitBoolean();
        pps.CabacInitPresentFlag = Reader.GetBitBoolean();
        if (!UE(Reader, AnyValue, pps.NumRefIdx10DefaultActive) ||
            !UE(Reader, AnyValue, pps.NumRefIdxL1DefaultActive) ||
            !SE(Reader, -(1 << 20), 1 << 20, pps.PicInitQpMinus26))
            return false;
        ++pps.NumRefIdx10DefaultActive;
        ++pps.NumRefIdxL1DefaultActive;
        pps.ConstrainedIntraPredFlag = Reader.GetBitBoolean();
        pps.TransformSkipEnabledFlag = Reader.GetBitBoolean();
        pps.CuQpDeltaEnabledFlag = Reader.GetBitBoolean();
        // The depth may not exceed the number of times a coding tree block can be split, which
        // only the SPS knows.
        if (pps.CuQpDeltaEnabledFlag &&
            !UE(Reader, static_cast<std::uint64_t>(sps.Log2DiffMaxMinCodingBlockSize),
                pps.DiffCuQpDeltaDepth))
            return false;
        if (!SE(Reader, -12, 12, pps.CbQpOffset) || !SE(Reader, -12, 12, pps.CrQpOffset))
            return false;
        pps.PicSliveLevelChromaQpOffsetsPresentFlag = Reader.GetBitBoolean();
        pps.WeightedPredFlag = Reader.GetBitBoolean();
        pps.WeightedBipredFlag = Reader.GetBitBoolean();
        pps.TransquantBypassEnableFlag = Reader.GetBitBoolean();
        pps.TilesEnabledFlag = Reader.GetBitBoolean();
        pps.EntropyCodingSyncEnabledFlag = Reader.GetBitBoolean();
        if (pps.TilesEnabledFlag) {
            if (!UE(Reader, AnyValue, pps.NumTileColumns) || !UE(Reader, AnyValue, pps.NumTileRows))
                return false;
            ++pps.NumTileColumns;
            ++pps.NumTileRows;
            // Beyond the limits in luma samples, a tile is at least one coding tree block wide and
            // high: more tiles than blocks would make empty tiles and tables larger than the picture.
            if (pps.NumTileColumns >= sps.Width || pps.NumTileRows >= sps.Height ||
                pps.NumTileColumns > sps.CtbWidth || pps.NumTileRows > sps.CtbHeight)
                return false;
            pps.UniformSpacingFlag = Reader.GetBitBoolean();
            if (!pps.UniformSpacingFlag) {
                // The widths of every column but the last, then the heights of every row but the
                // last; the last takes the rest, so the others must leave it some.
                const auto spans = [&](int Count, int Limit, std::vector<std::int32_t>& Spans) {
                    std::int64_t sum = 0;
                    Spans.resize(static_cast<std::size_t>(Count - 1));
                    for (std::int32_t& span : Spans) {
                        if (!UE(Reader, AnyValue, span))
                            return false;
                        // The value is coded minus 1, so it is raised before it is added, and
                        // every span is at least 1. The sum is kept in 64 bits because many large
                        // spans could overflow an int.
                        sum += ++span;
                    }
                    return sum < Limit;
                };
                if (!spans(pps.NumTileColumns, sps.CtbWidth, pps.ColumnWidth) ||
                    !spans(pps.NumTileRows, sps.CtbHeight, pps.RowHeight))
                    return false;
            }
            pps.LoopFilterAcrossTilesEnabledFlag = Reader.GetBitBoolean();
        }
        pps.SeqLoopFilterAcrossSlicesEnabledFlag = Reader.GetBitBoolean();
        pps.DeblockingFilterControlPresentFlag = Reader.GetBitBoolean();
        if (pps.DeblockingFilterControlPresentFlag) {
            pps.DeblockingFilterOverrideEnabledFlag = Reader.GetBitBoolean();
            pps.DisableDbf = Reader.GetBitBoolean();
            if (!pps.DisableDbf) {
                if (!SE(Reader, -6, 6, pps.BetaOffset) || !SE(Reader, -6, 6, pps.TcOffset))
                    return false;
                // Both offsets are coded in halves, so they end up in the range -12 to 12.
                pps.BetaOffset *= 2;
                pps.TcOffset *= 2;
            }
        }
        pps.ScalingListDataPresentFlag = Reader.GetBitBoolean();
        if (pps.ScalingListDataPresentFlag &&
            !ReadScalingListData(Reader, pps.ScalingList, sps.ChromaFormatIdc))
            return false;
        pps.ListsModificationPresentFlag = Reader.GetBitBoolean();
        if (!UE(Reader, AnyValue, pps.Log2ParallelMergeLevel))
            return false;
        pps.Log2ParallelMergeLevel += 2;
        // The merge level is a block size as a power of two and may not be larger than the coding
        // tree block.
        if (pps.Log2ParallelMergeLevel > sps.Log2CtbSize)
            return false;
        pps.SliceHeaderExtensionPresentFlag = Reader.GetBitBoolean();
        // No extension follows in this case. The return leaves only the lambda; the tile tables
        // are still built by Setup below.
        if (!Reader.GetBitBoolean())
            return true;
        const bool rangeExtension = Reader.GetBitBoolean();
        Reader.GetBits(7);
        // The range extension belongs to the format range extensions profile only.
        if (!rangeExtension || sps.ProfileTierLevel.General.ProfileIDC != 4)
            return true;
        if (pps.TransformSkipEnabledFlag) {
            if (!UE(Reader, 30, pps.Log2MaxTransformSkipBlockSize))
                return false;
            pps.Log2MaxTransformSkipBlockSize += 2;
        }
        pps.CrossComponentPredictionEnabledFlag = Reader.GetBitBoolean();
        pps.ChromaQpOffsetListEnabledFlag = Reader.GetBitBoolean();
        if (pps.ChromaQpOffsetListEnabledFlag) {
            if (!UE(Reader, AnyValue, pps.DiffCuChromaQpOffsetDepth) ||
                !UE(Reader, 4, pps.ChromaQpOffsetListLenMinus1))
                return false;
            // The length is coded minus 1, so the loop includes its upper bound: a coded 0 still
            // reads one pair.
            for (std::size_t i = 0; i <= static_cast<std::size_t>(pps.ChromaQpOffsetListLenMinus1); ++i)
                if (!SE(Reader, -12, 12, pps.CbQpOffsetList[i]) ||
                    !SE(Reader, -12, 12, pps.CrQpOffsetList[i]))
                    return false;
        }
        return UE(Reader, AnyValue, pps.Log2SaoOffsetScaleLuma) &&
               UE(Reader, AnyValue, pps.Log2SaoOffsetScaleChroma);
    }();
    // Setup runs only after a successful parse, which also guarantees that SPSId is a valid index
    // and that its slot was checked.
    if (!ok || !pps.Setup(SPSList[static_cast<std::size_t>(pps.SPSId)]))
        return false;
    pps.Parsed = true;
    *this = std::move(pps);
    return true;
}

// Turns the tile layout into lookup tables for one picture size. It can be called again on the
// same PPS, because the spans are recomputed from the total of the SPS passed in.
bool TH265PPS::Setup(const TH265SPS& Sps) {
    const int width = Sps.CtbWidth;
    const int height = Sps.CtbHeight;
    // Uniform spans split Total as evenly as integers allow; explicit ones give every span but the
    // last, which takes the rest.
    const auto spans = [this](std::vector<std::int32_t>& Spans, int Count, int Total) {
        if (Count < 1 || Count > Total)
            return false;
        const auto count = static_cast<std::size_t>(Count);
        if (UniformSpacingFlag) {
            Spans.resize(count);
            // Each span is the difference of two rounded-down boundaries, so the spans add up to
            // Total exactly: 10 blocks in 3 tiles give boundaries 3, 6 and 10 and spans 3, 3 and
            // 4.
            for (std::size_t i = 0; i < count; ++i)
                Spans[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(i + 1) * Total / Count -
                                                     static_cast<std::int64_t>(i) * Total / Count);
            return true;
        }
        if (Spans.size() < count - 1)
            return false;
        // Cuts off a last span left by an earlier call before a new one is appended, so calling
        // again does not add a tile.
        Spans.resize(count - 1);
        std::int64_t sum = 0;
        for (const std::int32_t span : Spans) {
            if (span < 1)
                return false;
            sum += span;
        }
        if (sum >= Total)
            return false;
        // The last span is what the others leave. It is at least 1 because a sum that reaches
        // Total was refused above.
        Spans.push_back(static_cast<std::int32_t>(Total - sum));
        return true;
    };
    // Running sums with a leading 0: spans 3, 3 and 4 become 0, 3, 6 and 10. Tile i covers the
    // blocks from Bounds[i] up to, but not including, Bounds[i + 1].
    const auto bounds = [](const std::vector<std::int32_t>& Spans, std::vector<std::int32_t>& Bounds) {
        Bounds.assign(Spans.size() + 1, 0);
        for (std::size_t i = 0; i < Spans.size(); ++i)
            Bounds[i + 1] = Bounds[i] + Spans[i];
    };
    if (!spans(ColumnWidth, NumTileColumns, width) || !spans(RowHeight, NumTileRows, height)) {
        // Swapping with an empty vector gives the memory back, which clear() would not do. All
        // tables are emptied together, so none is left describing an older layout.
        for (std::vector<std::int32_t>* table : {&ColumnWidth, &RowHeight, &ColBd, &RowBd, &ColIdxX,
                                                 &CtbAddrRsToTs, &CtbAddrTsToRs, &TileId, &TilePosRs})
            std::vector<std::int32_t>().swap(*table);
        return false;
    }
    bounds(ColumnWidth, ColBd);
    bounds(RowHeight, RowBd);
    const auto columns = static_cast<std::size_t>(NumTileColumns);
    const auto rows = static_cast<std::size_t>(NumTileRows);
    // Maps a block column straight to its tile column, so no search through ColBd is needed.
    ColIdxX.resize(static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < columns; ++i)
        std::fill(ColIdxX.begin() + ColBd[i], ColIdxX.begin() + ColBd[i + 1], static_cast<std::int32_t>(i));
    const auto blocks = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    CtbAddrRsToTs.resize(blocks);
    CtbAddrTsToRs.resize(blocks);
    TileId.resize(blocks);
    TilePosRs.resize(columns * rows);
    // Tile scan takes the tiles in raster order and the blocks of each tile in raster order, so
    // walking them so numbers every block by its tile-scan address.
    std::int32_t ts = 0;
    std::int32_t tile = 0;
    for (std::size_t j = 0; j < rows; ++j)
        for (std::size_t i = 0; i < columns; ++i, ++tile) {
            TilePosRs[static_cast<std::size_t>(tile)] = RowBd[j] * width + ColBd[i];
            for (std::int32_t y = RowBd[j]; y < RowBd[j + 1]; ++y)
                for (std::int32_t x = ColBd[i]; x < ColBd[i + 1]; ++x, ++ts) {
                    // With a picture of 4 x 2 blocks and two tile columns of 2, tile 0 covers
                    // raster addresses 0, 1, 4 and 5 as tile-scan 0 to 3, and tile 1 covers 2, 3,
                    // 6 and 7 as 4 to 7. TileId is indexed by the tile-scan address, not the
                    // raster one.
                    const std::int32_t rs = y * width + x;
                    CtbAddrRsToTs[static_cast<std::size_t>(rs)] = ts;
                    CtbAddrTsToRs[static_cast<std::size_t>(ts)] = rs;
                    TileId[static_cast<std::size_t>(ts)] = tile;
                }
        }
    return true;
}

void TH265PPS::Clear() {
    *this = TH265PPS();
}

// Keeps the raw bytes, start code included, so that FrameCompleted can join the three sets as they
// are. A new set replaces the one of its kind.
void TH265FrameBuilder::AddSettingsNAL(const std::uint8_t* Data, int Len) {
    const int header = HeaderOffset(Data);
    const int type = (Data[header] >> 1) & 0x3F;
    if (type == 32)
        KeepBytes(vps_, Data, Len);
    else if (type == 33)
        KeepBytes(sps_, Data, Len);
    else if (type == 34)
        KeepBytes(pps_, Data, Len);
    // Parameter sets stand in front of the picture they apply to, so one arriving means that the
    // open frame has received its last slice.
    if (frameOpen_)
        FrameCompleted();
}

void TH265FrameBuilder::AddSliceNAL(const std::uint8_t* Data, int Len, int SliceType, double Timestamp) {
    const int header = HeaderOffset(Data);
    // The first payload bit after the two header bytes tells whether this segment starts a
    // picture. It is the only sign of a new picture used here; a segment without it joins the open
    // frame.
    const bool firstSegment = Len > header + 2 && (Data[header + 2] & 0x80) != 0;
    if (frameOpen_ && firstSegment)
        FrameCompleted();
    // Indexed by the coded slice type, where 0 is B, 1 is P and 2 is I. The caller must have
    // refused larger values, since there is no check here. Each independent slice sets the type
    // again.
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
    // Without an open frame, the segment that this one takes its header from is missing, so there
    // is nothing to attach it to.
    if (frameOpen_)
        AddData(Data, Len, Timestamp);
}

// Sends the collected slices out as one frame. The frame points into the builder's own buffer,
// which is cleared right after the callback returns, so a receiver that needs the bytes for longer
// must copy them.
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
    // The parser's OnFrame is looked up when a frame arrives, so it may be set or changed after
    // construction. The lambda holds this object's address, so the parser must stay where it is
    // while the builder can call it.
    builder_.OnFrame = [this](TH265FrameBuilder*, const TVideoFrame& Frame) {
        if (OnFrame)
            OnFrame(this, Frame);
    };
}

// Drops the pending bytes and the links to the current sets. The stored parameter sets and the
// builder are not touched, so slices that follow can still be read through the sets seen before.
void TH265Parser::Reset() {
    buffer_.ClearBuffer(rmKeepMemory);
    // This is an offset into the buffer just emptied; kept, it would make the next search start
    // too far in.
    resumeAt_ = 0;
    currentPps_ = nullptr;
    currentSps_ = nullptr;
    currentVps_ = nullptr;
}

// Picks the SPS that gives the stream its size: the one last parsed or last used by a slice, else
// the first stored one with a real size. Null means that no size is known yet, and the getters
// then answer 0.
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
    // Added in 64 bits, so a large Len cannot wrap past the limit. Too much pending data drops
    // everything, the new bytes included, and parsing starts afresh with the next call.
    if (static_cast<std::int64_t>(buffer_.GetSize()) + Len > H265MaxPendingBytes) {
        buffer_.ClearBuffer(rmReleaseMemory);
        resumeAt_ = 0;
        return false;
    }
    // A caller without a timestamp passes 0 or less, and the data is stamped with the current
    // time.
    if (Timestamp <= 0)
        Timestamp = Now();
    buffer_.MakeRoom(static_cast<int>(Len));
    buffer_.AppendBuffer(Data, static_cast<int>(Len), Timestamp);
    // With Parse false the bytes are only collected and the answer is true; a later call with
    // Parse set works through them.
    return !Parse || ParseNALUnits();
}

TH265Parser::TUnitParse TH265Parser::ParseSettings(int Type, const std::uint8_t* Data, int Len) {
    // The payload follows the start code and the two-byte NAL unit header.
    const int header = HeaderOffset(Data);
    const std::uint8_t* payload = Data + header + 2;
    // Callers only pass units that are longer than start code and header together, so this length
    // is at least 1.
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
        // Kept only after the set is in its slot, so a later match always refers to a set that was
        // accepted.
        lastVps_.Keep(payload, payloadLen, vps.VPSId);
        return parse;
    }
    if (Type == 33) {
        if (lastSps_.Matches(payload, payloadLen)) {
            // A repeated SPS is not parsed again, but it still becomes the one that gives the
            // size, as a newly parsed one would.
            sizeSpsId_ = lastSps_.Id;
            return TUnitParse::Parsed;
        }
        open();
        auto sps = std::make_unique<TH265SPS>();
        const TUnitParse parse = outcome(sps->Parse(reader, vps_, true));
        if (parse != TUnitParse::Parsed)
            return parse;
        // The id is read before the object is moved into its slot.
        const int id = sps->SPSId;
        sps_.Store(static_cast<std::size_t>(id), std::move(*sps));
        sizeSpsId_ = id;
        lastSps_.Keep(payload, payloadLen, id);
        return parse;
    }
    // A PPS is parsed every time, even when its bytes repeat. Its tile tables and limits come from
    // the SPS, so the same bytes can give another result once the SPS has changed.
    open();
    TH265PPS pps;
    const TUnitParse parse = outcome(pps.Parse(reader, sps_));
    if (parse == TUnitParse::Parsed)
        pps_.Store(static_cast<std::size_t>(pps.PPSId), std::move(pps));
    return parse;
}

// Called before a slice is read. When a slot table is still empty, it tries the raw copies held by
// the builder and answers Rejected if one kind is missing afterwards.
TH265Parser::TUnitParse TH265Parser::EnsureParameterSets() {
    // Only parsed sets are ever stored.
    const auto present = [this] { return vps_.AnyStored() && sps_.AnyStored() && pps_.AnyStored(); };
    if (present())
        return TUnitParse::Parsed;
    // The order matters: an SPS is checked against the VPS slots and a PPS against the SPS slots,
    // so each must be stored before the next is parsed.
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

// Handles one unit from Pos up to End. Pos must be a position given by FindH265StartCode, where
// the header lies exactly three bytes on, and the unit must be longer than five bytes.
TH265Parser::TUnitParse TH265Parser::ParseUnit(int Pos, int End) {
    const std::uint8_t* data = buffer_.Data() + Pos;
    const int len = End - Pos;
    const int header = 3;
    const int type = (data[header] >> 1) & 0x3F;
    if (type >= 32 && type <= 34) {
        // Parsed before it reaches the builder, so the copies put in front of key frames are only
        // of accepted sets. A repeated set also counts as parsed and so still closes the open
        // frame.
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
        // Random access pictures carry one more flag before the PPS id; without skipping it the id
        // would be read one bit off.
        if (type >= 16 && type <= 23)
            reader.GetBits(1);
        // The header can be understood only as far as this id: all later field sizes come from the
        // PPS and the SPS behind it.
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
        // The size now follows the SPS that pictures really use, even if another was parsed more
        // recently.
        sizeSpsId_ = currentPps_->SPSId;
        if (!first) {
            // The dependent flag is only present when the PPS allows such segments. The first
            // segment of a picture is never dependent and has no address, which is why this whole
            // block is skipped for it.
            const bool dependent = currentPps_->DependentSliceSegmentsEnabledFlag && reader.GetBitBoolean();
            int bits = 0;
            // Finds the fewest bits that can hold any block address: for 510 blocks that is 9,
            // since 1 << 8 = 256 is too small, and for a single block it is 0.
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
        // Also keeps the index into the builder's table of frame codes within its three entries.
        if (sliceType >= 3)
            return TUnitParse::Rejected;
        builder_.AddSliceNAL(data, len, static_cast<int>(sliceType), buffer_.GetTimestamp(Pos));
        return TUnitParse::Parsed;
    }
    // SEI units, prefix and suffix, are added to the frame's bytes unread. Other types, such as
    // delimiters, are accepted but left out of the frame.
    if (type == 39 || type == 40)
        builder_.AddData(data, len, buffer_.GetTimestamp(Pos));
    return TUnitParse::Parsed;
}

// Id is negative until a set has been kept, so an empty record never matches. Comparing the sizes
// first keeps memcmp within both buffers.
bool TH265Parser::TLastSet::Matches(const std::uint8_t* Data, int Len) const {
    return Id >= 0 && Bytes.size() == Len &&
           std::memcmp(Bytes.constData(), Data, static_cast<std::size_t>(Len)) == 0;
}

void TH265Parser::TLastSet::Keep(const std::uint8_t* Data, int Len, int SetId) {
    KeepBytes(Bytes, Data, Len);
    Id = SetId;
}

// Parses every unit whose end is known, then removes the parsed bytes. The last unit has no start
// code behind it and stays in the buffer for a later call. False means that a unit was cut short;
// a rejected unit stops the pass too but still answers true.
bool TH265Parser::ParseNALUnits() {
    const int size = buffer_.GetSize();
    int pos = FindH265StartCode(buffer_.Data(), size, 0);
    // End of the bytes that are finished with. They are removed in one go after the loop, since
    // the positions and size used inside it would be wrong if the buffer moved earlier.
    int cut = 0;
    // The open unit's bytes that an earlier pass searched hold no start code: its end is looked
    // for from where that search stopped.
    int from = resumeAt_;
    resumeAt_ = 0;
    bool whole = true;
    while (pos >= 0) {
        // Searching from pos + 3 avoids finding the unit's own start code again. The saved
        // position applies only to the first unit, the one left open by the earlier pass, and is
        // then cleared.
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
                // The bad unit has already been counted in cut, so it is removed and the next call
                // goes on behind it instead of failing on it again.
                whole = parse != TUnitParse::CutShort;
                break;
            }
        }
        pos = next;
    }
    buffer_.DeleteBuffer(cut);
    return whole;
}

#include "media/parsers/H265Parser.h"

#include <cstddef>
#include <cstdint>

// Seeds: tests/fixtures/parsers

namespace {

// Whether the tables of a stored picture parameter set number every block of its picture once in
// each scan and every tile by its first block.
bool TablesAgree(const TH265PPS& Pps) {
    const std::size_t blocks = Pps.CtbAddrRsToTs.size();
    if (Pps.CtbAddrTsToRs.size() != blocks || Pps.TileId.size() != blocks || Pps.ColBd.empty() ||
        Pps.RowBd.empty() || static_cast<std::size_t>(Pps.ColBd.back()) != Pps.ColIdxX.size() ||
        Pps.TilePosRs.size() !=
            static_cast<std::size_t>(Pps.NumTileColumns) * static_cast<std::size_t>(Pps.NumTileRows))
        return false;
    for (std::size_t rs = 0; rs < blocks; ++rs) {
        const auto ts = static_cast<std::size_t>(Pps.CtbAddrRsToTs[rs]);
        if (ts >= blocks || static_cast<std::size_t>(Pps.CtbAddrTsToRs[ts]) != rs)
            return false;
    }
    for (const std::int32_t first : Pps.TilePosRs)
        if (first < 0 || static_cast<std::size_t>(first) >= blocks)
            return false;
    return true;
}

} // namespace

// Feeds the input in two chunks. Nothing may raise: a damaged or cut-short unit ends the pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TH265Parser parser;
    std::size_t bytes = 0;
    parser.OnFrame = [&](TH265Parser*, const TVideoFrame& frame) {
        bytes += static_cast<std::size_t>(frame.Len);
    };
    const std::size_t half = size / 2;
    parser.AddH265Data(data, static_cast<std::uint32_t>(half), 1.0, true);
    parser.AddH265Data(data + half, static_cast<std::uint32_t>(size - half), 2.0, true);
    for (int id = 0; id < 256; ++id)
        if (parser.PPS(id).Parsed && !TablesAgree(parser.PPS(id)))
            __builtin_trap();
    return parser.GetWidth() < 0 ? 1 : 0;
}

#include "media/parsers/BitstreamReader.h"

#include <bit>
#include <cstring>

namespace {

[[noreturn]] void RaiseNotEnoughData() {
    throw EBitstreamNotEnoughData(QStringLiteral("Not enough data in buffer to read the bitstream"));
}

} // namespace

TBitstreamReader::TBitstreamReader(const void* Stream, std::uint32_t Len) {
    Init(Stream, Len);
}

void TBitstreamReader::Init(const void* Stream, std::uint32_t Len) {
    next_ = static_cast<const std::uint8_t*>(Stream);
    end_ = next_ + Len;
    cache_ = 0;
    bitsInCache_ = 0;
    zeroRun_ = 0;
    failed_ = false;
    FillCache();
}

void TBitstreamReader::Assign(const TBitstreamReader& Source) {
    next_ = Source.next_;
    end_ = Source.end_;
    cache_ = Source.cache_;
    bitsInCache_ = Source.bitsInCache_;
    failed_ = Source.failed_;
    if (escaped_ && Source.escaped_)
        zeroRun_ = Source.zeroRun_;
}

void TBitstreamReader::FailNotEnoughData() {
    if (raising_)
        RaiseNotEnoughData();
    failed_ = true;
}

void TBitstreamReader::FillCacheByte() {
    if (next_ >= end_) {
        FailNotEnoughData();
        // A reader that does not raise reads zero bits past the end.
        cache_ <<= 8;
        bitsInCache_ += 8;
        return;
    }
    cache_ = (cache_ << 8) | *next_++;
    bitsInCache_ += 8;
}

void TBitstreamReader::FillCache() {
    if (escaped_)
        FillEscapedCache();
    else
        FillPlainCache();
}

void TBitstreamReader::FillPlainCache() {
    // As many whole bytes as the cache has room for are taken at once while eight or more are
    // left, which spares a call per byte; the last bytes go one at a time, so that only a read
    // past the end fails.
    const int take = (64 - bitsInCache_) / 8;
    if (take > 0 && end_ - next_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        cache_ = take == 8 ? word : (cache_ << (8 * take)) | (word >> (64 - 8 * take));
        bitsInCache_ += 8 * take;
        next_ += take;
        return;
    }
    FillCacheByte();
}

bool TBitstreamReader::CheckRange(int Num) {
    if (Num >= 0 && Num <= MaxBits)
        return true;
    if (raising_)
        throw EBitstreamInvalidRange(
            QStringLiteral("Invalid number value (Range from 0 to %1)").arg(MaxBits));
    failed_ = true;
    return false;
}

std::uint64_t TBitstreamReader::ShowBits(int Num) {
    if (!CheckRange(Num) || Num == 0)
        return 0;
    while (bitsInCache_ < Num)
        FillCache();
    return (cache_ >> (bitsInCache_ - Num)) & ((std::uint64_t{1} << Num) - 1);
}

std::uint64_t TBitstreamReader::GetBits(int Num) {
    // Most reads are short and lie in the cache already: they are taken at once. A count of 0 or
    // less wraps to a large unsigned value and fails the first test.
    if (static_cast<unsigned>(Num) - 1 < static_cast<unsigned>(bitsInCache_) && Num <= MaxBits) {
        bitsInCache_ -= Num;
        return (cache_ >> bitsInCache_) & ((std::uint64_t{1} << Num) - 1);
    }
    const std::uint64_t value = ShowBits(Num);
    if (Num > 0 && Num <= MaxBits)
        bitsInCache_ -= Num;
    return value;
}

int TBitstreamReader::ShowBit() {
    return static_cast<int>(ShowBits(1));
}

void TBitstreamReader::SkipBits(int Num) {
    if (Num < 0) {
        CheckRange(Num);
        return;
    }
    if (escaped_) {
        for (; Num > 0; Num -= 32)
            GetBits(Num < 32 ? Num : 32);
        return;
    }
    if (Num <= bitsInCache_) {
        bitsInCache_ -= Num;
        return;
    }
    const int rest = Num - bitsInCache_;
    // Whole bytes are stepped over raw; a skip past the end fails like the read it replaces.
    if (rest / 8 > end_ - next_) {
        FailNotEnoughData();
        next_ = end_;
        bitsInCache_ = 0;
        return;
    }
    next_ += rest / 8;
    bitsInCache_ = 0;
    FillCache();
    bitsInCache_ -= rest % 8;
}

int TBitstreamReader::CountLeadingZeroBits() {
    // The zeros are counted a cache at a time rather than bit by bit: codes in damaged streams
    // are long runs of zeros, and every header field is such a code.
    int zeros = 0;
    for (;;) {
        if (bitsInCache_ == 0)
            FillCache();
        const std::uint64_t valid =
            bitsInCache_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bitsInCache_) - 1;
        const std::uint64_t bits = cache_ & valid;
        const int run = bits == 0 ? bitsInCache_ : std::countl_zero(bits) - (64 - bitsInCache_);
        zeros += run;
        bitsInCache_ -= run;
        if (bits == 0 && zeros < MaxBits && next_ >= end_) {
            // Past the end each fill fails and gives eight zero bits: the run reaches the length
            // those fills would give it at once.
            FailNotEnoughData();
            zeros += (MaxBits - zeros + 7) / 8 * 8;
        }
        // A run this long can only end in a value that no read accepts.
        if (zeros >= MaxBits) {
            CheckRange(zeros + 1);
            return zeros;
        }
        if (bits != 0)
            return zeros;
    }
}

std::uint64_t TBitstreamReader::TakeCachedCode() {
    // The cache's bits at the top of a word, the bits above them that were read dropped. An empty
    // cache shifts by 0 instead of 64: whatever the word then holds, no code of it fits in no bits.
    const std::uint64_t bits = cache_ << ((64 - bitsInCache_) & 63);
    if (bits == 0)
        return 0;
    const int length = 2 * std::countl_zero(bits) + 1;
    if (length > bitsInCache_)
        return 0;
    bitsInCache_ -= length;
    return bits >> (64 - length);
}

std::uint64_t TBitstreamReader::GetUE() {
    // Most codes are short and lie whole in the cache: they are read at once.
    if (const std::uint64_t code = TakeCachedCode())
        return code - 1;
    const int zeros = CountLeadingZeroBits();
    return GetBits(zeros + 1) - 1;
}

std::int64_t TBitstreamReader::GetSE() {
    if (const std::uint64_t code = TakeCachedCode()) {
        // The bits after the zeros: the magnitude, then its sign.
        const auto magnitude = static_cast<std::uint32_t>(code >> 1);
        return static_cast<std::int32_t>((code & 1) != 0 ? 0u - magnitude : magnitude);
    }
    const int zeros = CountLeadingZeroBits();
    // The value is taken in 32 bits, as the header syntaxes define it, then widened with its sign.
    const auto magnitude = static_cast<std::uint32_t>(GetBits(zeros));
    const int sign = GetBit();
    return static_cast<std::int32_t>(sign ? 0u - magnitude : magnitude);
}

TH26XBitstreamReader::TH26XBitstreamReader(const void* Stream, std::uint32_t Len) : TBitstreamReader(true) {
    Init(Stream, Len);
}

void TBitstreamReader::FillEscapedCache() {
    // The common cases at once, for the bytes that fill the cache when the last of the range is
    // not among them: none of them can be an emulation-prevention byte when they hold no 0x00 and
    // follow fewer than two 0x00, or when they hold no 0x03 at all (the runs of zeros of a damaged
    // unit).
    const int take = (64 - bitsInCache_) / 8;
    if (take > 0 && end_ - next_ > 8) {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        const int unused = 64 - 8 * take;
        const std::uint64_t bytes = unused == 0 ? word : word >> unused;
        // The bytes not taken read as 0xFF: neither 0x00 nor 0x03.
        const std::uint64_t padded = unused == 0 ? bytes : bytes | (~std::uint64_t{0} << (8 * take));
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto hasZeroByte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
        if ((zeroRun_ < 2 && !hasZeroByte(padded)) || !hasZeroByte(padded ^ (ones * 0x03))) {
            cache_ = unused == 0 ? bytes : (cache_ << (8 * take)) | bytes;
            bitsInCache_ += 8 * take;
            next_ += take;
            // The zeros that end the bytes taken, after those before them when all are zeros.
            zeroRun_ = bytes == 0 ? zeroRun_ + take : std::countr_zero(bytes) / 8;
            return;
        }
    }
    for (bool took = false; bitsInCache_ <= 56; took = true) {
        if (end_ - next_ <= 1) {
            // The last byte is read unchanged. A fill that took bytes and dropped an escape just
            // before the end has none left: it ends there, and only a fill that can take nothing
            // fails.
            if (next_ < end_ || !took)
                FillCacheByte();
            return;
        }
        if (zeroRun_ >= 2 && next_[0] == 0x03 && next_[1] < 0x04) {
            ++next_;
            zeroRun_ = 0;
        }
        // At least one byte is left here, even after an escape was dropped.
        zeroRun_ = *next_ == 0x00 ? zeroRun_ + 1 : 0;
        cache_ = (cache_ << 8) | *next_++;
        bitsInCache_ += 8;
    }
}

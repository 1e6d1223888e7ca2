#include "media/parsers/BitstreamReader.h"

#include <bit>

namespace {

[[noreturn]] void RaiseNotEnoughData() {
    throw EBitstreamNotEnoughData(QStringLiteral("Not enough data in buffer to read the bitstream"));
}

} // namespace

TBitstreamReader::TBitstreamReader(const void* Stream, std::uint32_t Len) {
    TBitstreamReader::Init(Stream, Len);
}

void TBitstreamReader::Init(const void* Stream, std::uint32_t Len) {
    next_ = static_cast<const std::uint8_t*>(Stream);
    end_ = next_ + Len;
    cache_ = 0;
    bitsInCache_ = 0;
    failed_ = false;
    FillCache();
}

void TBitstreamReader::Assign(const TBitstreamReader& Source) {
    next_ = Source.next_;
    end_ = Source.end_;
    cache_ = Source.cache_;
    bitsInCache_ = Source.bitsInCache_;
    failed_ = Source.failed_;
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
    const std::uint64_t value = ShowBits(Num);
    if (Num > 0 && Num <= MaxBits)
        bitsInCache_ -= Num;
    return value;
}

int TBitstreamReader::ShowBit() {
    return static_cast<int>(ShowBits(1));
}

int TBitstreamReader::GetBit() {
    return static_cast<int>(GetBits(1));
}

void TBitstreamReader::SkipBits(int Num) {
    if (Num < 0) {
        CheckRange(Num);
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
        // A run this long can only end in a value that no read accepts.
        if (zeros >= MaxBits) {
            CheckRange(zeros + 1);
            return zeros;
        }
        if (bits != 0)
            return zeros;
    }
}

std::uint64_t TBitstreamReader::GetUE() {
    const int zeros = CountLeadingZeroBits();
    return GetBits(zeros + 1) - 1;
}

std::int64_t TBitstreamReader::GetSE() {
    const int zeros = CountLeadingZeroBits();
    // The value is taken in 32 bits, as the header syntaxes define it, then widened with its sign.
    const auto magnitude = static_cast<std::uint32_t>(GetBits(zeros));
    const int sign = GetBit();
    return static_cast<std::int32_t>(sign ? 0u - magnitude : magnitude);
}

TH26XBitstreamReader::TH26XBitstreamReader(const void* Stream, std::uint32_t Len) {
    TH26XBitstreamReader::Init(Stream, Len);
}

void TH26XBitstreamReader::Init(const void* Stream, std::uint32_t Len) {
    zeroRun_ = 0;
    TBitstreamReader::Init(Stream, Len);
}

void TH26XBitstreamReader::Assign(const TBitstreamReader& Source) {
    TBitstreamReader::Assign(Source);
    if (const auto* h26x = dynamic_cast<const TH26XBitstreamReader*>(&Source))
        zeroRun_ = h26x->zeroRun_;
}

void TH26XBitstreamReader::SkipBits(int Num) {
    if (Num < 0) {
        TBitstreamReader::SkipBits(Num);
        return;
    }
    for (; Num > 0; Num -= 32)
        GetBits(Num < 32 ? Num : 32);
}

void TH26XBitstreamReader::FillCache() {
    while (bitsInCache_ <= 56) {
        if (end_ - next_ <= 1) {
            FillCacheByte();
            return;
        }
        if (zeroRun_ >= 2 && next_[0] == 0x03 && next_[1] < 0x04) {
            ++next_;
            zeroRun_ = 0;
        }
        zeroRun_ = *next_ == 0x00 ? zeroRun_ + 1 : 0;
        FillCacheByte();
    }
}

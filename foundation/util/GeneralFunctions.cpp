/*
 * Supplies stateless helpers for times, numbers, texts, bytes, compression, ticks and paths.
 * Date-time functions go through one split into days and milliseconds, so they round alike.
 * Compressed texts pass from UTF-8 through zlib to Base64 and back the same way, with a failure at
 * any stage ending as an empty result. ASCII comparison and hashing share one folding, which lets
 * equal names hash equally. Tick differences rely on unsigned wrap-around, and the two FPU
 * functions are meant to be called as a pair.
 */
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/AsciiWords.h"
#include "foundation/util/DecompressBounded.h"
#include "platform/base/AnsiText.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <zlib.h>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

// A date-time split the way the calendar functions split it: whole days (truncated towards
// zero) and milliseconds of the day, after rounding to the millisecond.
struct TimeStamp {
    int64_t Date;
    int64_t Time;
};

// The milliseconds a value may span and still be split in integers: far beyond the calendar's
// years 1 to 9999. Values beyond it, and NaN, are held at its bounds (NaN at the lower one).
constexpr double kMaxMSecs = 1e17;

// The time part is a magnitude even before day 0: -1.25 becomes -108000000 ms, which splits into
// Date -1 and Time 21600000, that is 06:00. Callers that need a signed position must apply the
// sign themselves.
TimeStamp ToTimeStamp(TDateTime value) {
    double scaled = value * double(kMSecsPerDay);
    // The test is negated so that NaN enters the branch too; llround has no defined result for NaN
    // or for values outside its integer type.
    if (!(std::fabs(scaled) <= kMaxMSecs))
        scaled = scaled > 0 ? kMaxMSecs : -kMaxMSecs;
    const int64_t ms = std::llround(scaled);
    return {ms / kMSecsPerDay, (ms < 0 ? -ms : ms) % kMSecsPerDay};
}

bool IsBlank(QChar c) {
    return c.unicode() <= u' ';
}

// Accepts ASCII digits alone, whereas QChar::isDigit also takes the digits of other scripts.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

QString FormatTimeHHMMSS(TDateTime value) {
    // Written as a negated comparison because NaN fails value >= 0 as well.
    if (!(value >= 0))
        return QStringLiteral("-1");
    // The day number is dropped and the milliseconds are cut off after rounding: 1.5 gives
    // "12:00:00".
    const int64_t seconds = ToTimeStamp(value).Time / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString FloatToStrWithSeparators(QChar decimalSeparator, QChar /*thousandsSeparator*/, double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 15 significant digits; the exponent form is used only when the plain form would need
    // more digits than that or more than four leading zeros, written as "1E20" or "1.5E-10".
    QString text = QString::number(value, 'g', 15);
    // Qt writes the exponent with a sign and at least two digits. For 1e-05 the sign is noted and
    // removed, the leading zero is stripped, and the result is "1E-5"; a plus sign is not written
    // back.
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = text.left(e) + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    text.replace(u'.', decimalSeparator);
    return text;
}

// Scans sign, digits, fraction and exponent in that order while copying them into a normalised
// text, then lets Qt convert it. With "," grouping and "." as decimal, "-1,234.5" is rebuilt as
// "-1234.5". The caller's value is assigned only on success.
bool TryStrToFloatWithSeparators(const QString& text, double& value, QChar decimalSeparator,
                                 QChar thousandsSeparator) {
    const QString trimmed = TrimBlanks(text);
    // Rebuilt in the C locale's form, which QLocale::c() then reads exactly.
    QString plain;
    plain.reserve(trimmed.size());
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
        plain.append(trimmed[i++]);
    bool digits = false;
    // Group sizes are not checked, so "1,2,3" reads as 123. A separator with no digit after it
    // ends the loop, which makes "1," fail at the final length test. If both separators are the
    // same character, it counts as the decimal one.
    while (i < trimmed.size()) {
        const QChar c = trimmed[i];
        if (IsDigit(c)) {
            plain.append(c);
            digits = true;
        } else if (c == thousandsSeparator && c != decimalSeparator && digits && i + 1 < trimmed.size() &&
                   IsDigit(trimmed[i + 1])) {
            // A grouping separator between digits is skipped.
        } else {
            break;
        }
        ++i;
    }
    if (i < trimmed.size() && trimmed[i] == decimalSeparator) {
        plain.append(u'.');
        ++i;
        while (i < trimmed.size() && IsDigit(trimmed[i])) {
            plain.append(trimmed[i++]);
            digits = true;
        }
    }
    // Digits on one side of the decimal separator are enough for this test, but a lone sign or
    // separator is refused.
    if (!digits)
        return false;
    if (i < trimmed.size() && (trimmed[i] == u'e' || trimmed[i] == u'E')) {
        plain.append(u'e');
        ++i;
        if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
            plain.append(trimmed[i++]);
        // An exponent mark must be followed by digits: "1e" and "1e+" fail instead of being read
        // as 1.
        if (i >= trimmed.size() || !IsDigit(trimmed[i]))
            return false;
        while (i < trimmed.size() && IsDigit(trimmed[i]))
            plain.append(trimmed[i++]);
    }
    // Characters left over, such as the "x" in "12x", make the whole text invalid.
    if (i != trimmed.size())
        return false;
    bool ok = false;
    const double parsed = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

double StrToFloatDefPoint(const QString& text, double defaultValue) {
    double value = 0;
    return TryStrToFloatWithSeparators(text, value, u'.', u',') ? value : defaultValue;
}

int64_t MegabytesToBytes(int32_t megabytes) {
    // Widened before multiplying, since 2048 megabytes already exceed a 32-bit signed result.
    return int64_t(megabytes) * 1024 * 1024;
}

uint32_t AbsoluteDifference(int32_t a, int32_t b) {
    // The subtraction runs in 64 bits because the extremes of int32_t lie 4294967295 apart, which
    // fits the unsigned result but not int32_t.
    return uint32_t(a > b ? int64_t(a) - b : int64_t(b) - a);
}

double MapValueToRange(TRangeCheck check, double fromMin, double fromMax, double value, double toMin,
                       double toMax) {
    // The negated condition also gives 0 when a compared argument is NaN. Without the check, a
    // value outside the source range is extrapolated: 15 from 0..10 to 0..100 gives 150. The
    // source bounds must then differ, as their difference is the divisor.
    if (check == rcCheck && !(fromMin < fromMax && toMin < toMax && fromMin <= value && value <= fromMax))
        return 0;
    return toMin + (toMax - toMin) * (value - fromMin) / (fromMax - fromMin);
}

int32_t ClampInteger(int32_t value, int32_t min, int32_t max) {
    // The lower bound is tested first, so with min above max a value below min gives min and other
    // values give max.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

bool SameDateTimeToSecond(TDateTime a, TDateTime b) {
    const TimeStamp sa = ToTimeStamp(a);
    const TimeStamp sb = ToTimeStamp(b);
    // Compares whole seconds within the same day, so 10.2 s and 10.9 s match while 10.9 s and 11.0
    // s do not. The values -0.25 and 0.25 match too, both being day 0 at 06:00.
    return sa.Date == sb.Date && sa.Time / 1000 == sb.Time / 1000;
}

int64_t WholeSecondsBetween(TDateTime a, TDateTime b) {
    // Seconds on the scale of the stored values, so the answer is their plain difference: for
    // dates before 1899-12-30 the time of day is stored below the day number and counts backwards.
    const auto seconds = [](TDateTime value) {
        const TimeStamp s = ToTimeStamp(value);
        // The time part carries no sign and takes that of the value: -1.25 gives -86400 - 21600 =
        // -108000, which is 108000 seconds from 0. Milliseconds are dropped before the
        // subtraction, so 10.9 s and 11.1 s are 1 second apart.
        return s.Date * 86400 + (value < 0 ? -1 : 1) * (s.Time / 1000);
    };
    const int64_t diff = seconds(a) - seconds(b);
    return diff < 0 ? -diff : diff;
}

// The result points into the caller's characters and must not outlive them. Each loop stops where
// the other bound stands, so a text of blanks alone gives an empty view.
QStringView TrimBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

QString TrimBlanks(const QString& text) {
    // The explicit QStringView selects the other overload; passing the QString itself would call
    // this function again without end.
    const QStringView trimmed = TrimBlanks(QStringView(text));
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

int CompareTextNoCase(const QString& a, const QString& b) {
    // One collator per thread, freed with the thread: the one QString keeps behind
    // localeAwareCompare is never freed.
    thread_local const QCollator collator;
    // Orders by the collator's locale rules after lowercasing both texts; the result is negative,
    // zero or positive. This is not the same test as SameTextNoCase, which uses Qt's
    // locale-independent case folding.
    return collator.compare(a.toLower(), b.toLower());
}

bool SameTextNoCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The comparisons and the hash take four code units at a time (AsciiWords.h): under coverage
// instrumentation every comparison of a character loop is a call, and names are compared and
// hashed on every parameter lookup.
bool SameTextAscii(QStringView a, QStringView b) {
    // Equal lengths are needed before the loops, which use one count to index both texts.
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    const std::size_t count = std::size_t(a.size());
    std::size_t i = 0;
    // Since i never passes count, the unsigned difference cannot wrap. Ten units are handled as
    // two words of four, leaving two for the loop below.
    for (; count - i >= 4; i += 4) {
        if (ascii_words::FoldUnits(ascii_words::LoadWord(pa + i)) !=
            ascii_words::FoldUnits(ascii_words::LoadWord(pb + i)))
            return false;
    }
    std::uint64_t differ = 0;
    for (; i < count; ++i)
        differ |= std::uint64_t(FoldAscii(pa[i]) ^ FoldAscii(pb[i]));
    return differ == 0;
}

bool SameTextAscii(std::string_view a, QStringView b) {
    if (qsizetype(a.size()) != b.size())
        return false;
    const char* pa = a.data();
    const char16_t* pb = b.utf16();
    const std::size_t count = a.size();
    std::size_t i = 0;
    for (; count - i >= 4; i += 4) {
        std::uint32_t bytes;
        // Copying through memcpy allows the four bytes to start at any address; they are then
        // widened to four code units to line up with the other text.
        std::memcpy(&bytes, pa + i, sizeof bytes);
        if (ascii_words::FoldUnits(ascii_words::WidenBytes(bytes)) !=
            ascii_words::FoldUnits(ascii_words::LoadWord(pb + i)))
            return false;
    }
    std::uint64_t differ = 0;
    // The cast through uint8_t keeps byte 0xE9 as 0x00E9. Where char is signed, a direct
    // conversion would extend the sign to 0xFFE9 and miss the matching code unit.
    for (; i < count; ++i)
        differ |= std::uint64_t(FoldAscii(char16_t(std::uint8_t(pa[i]))) ^ FoldAscii(pb[i]));
    return differ == 0;
}

// Mixes in one folded code unit at a time, so the blocks of four and the tail loop must keep to
// the same step. "A" and "a" both give (1 xor 97) * 16777619 = 1610651424, and an empty text gives
// 0. The folding must stay the same as in SameTextAscii, or names that compare equal would hash
// differently.
uint32_t HashTextNoCase(QStringView text) {
    constexpr uint32_t kPrime = 16777619u;
    uint32_t h = uint32_t(text.size());
    const char16_t* units = text.utf16();
    const std::size_t count = std::size_t(text.size());
    std::size_t i = 0;
    for (; count - i >= 4; i += 4) {
        const std::uint64_t folded = ascii_words::FoldUnits(ascii_words::LoadWord(units + i));
        h = (h ^ uint32_t(folded & 0xFFFFu)) * kPrime;
        h = (h ^ uint32_t((folded >> 16) & 0xFFFFu)) * kPrime;
        h = (h ^ uint32_t((folded >> 32) & 0xFFFFu)) * kPrime;
        h = (h ^ uint32_t(folded >> 48)) * kPrime;
    }
    for (; i < count; ++i)
        h = (h ^ FoldAscii(units[i])) * kPrime;
    return h;
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    return a == b;
}

bool SameMemory(const void* a, const void* b, size_t count) {
    // A zero count returns before memcmp, which may not be given null pointers even for no bytes.
    // The copy and fill functions keep the same rule.
    return count == 0 || std::memcmp(a, b, count) == 0;
}

QByteArray ReverseBytes(const QByteArray& bytes) {
    QByteArray result(bytes);
    // The non-const iterators detach the copy, so the caller's array keeps its order.
    std::reverse(result.begin(), result.end());
    return result;
}

void CopyMemory(void* dest, const void* source, size_t count) {
    // Uses memmove, so source and destination may overlap.
    if (count != 0)
        std::memmove(dest, source, count);
}

void FillMemory(void* dest, size_t count, uint8_t value) {
    if (count != 0)
        std::memset(dest, value, count);
}

QByteArray ConcatBytes(const QList<QByteArray>& parts) {
    qsizetype total = 0;
    for (const QByteArray& part : parts)
        total += part.size();
    QByteArray result;
    result.reserve(total);
    for (const QByteArray& part : parts)
        result.append(part);
    return result;
}

QByteArray BytesFromMemory(const void* data, qsizetype count) {
    // QByteArray takes a negative length as a request to measure a zero-terminated string, so such
    // a count must not reach it.
    if (count <= 0)
        return {};
    return QByteArray(static_cast<const char*>(data), count);
}

QByteArray AnsiStringToBytes(const AnsiString& text) {
    return text;
}

QString AnsiToBase64(const AnsiString& text) {
    return BytesToBase64(text);
}

QString BytesToBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64ToBytes(const QString& text) {
    // The length test makes padding compulsory: "QQ==" decodes to the single byte "A", but "QQ" is
    // refused. An empty result can mean either an empty text or a failure.
    if (text.size() % 4 != 0)
        return {};
    for (const QChar c : text) {
        // Refused before toLatin1, which cannot represent characters above U+00FF.
        if (c.unicode() > 0x7F)
            return {};
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return decoded.decoded;
}

QByteArray Base64ToUtf8Ansi(const QString& text) {
    return Base64ToBytes(text);
}

QByteArray CompressBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    // compressBound gives the worst-case size, so one compress2 call has enough room. That call
    // then overwrites size with the length actually produced, which the array is cut to.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

namespace {

// A zlib stream opens with two bytes: method 8 (deflate) with a window of at most 32 KiB, no preset
// dictionary, and a check that makes the pair a multiple of 31. Bytes without them fail at once,
// before a decompressor (tens of KiB of state) is set up for them.
bool HasZlibHeader(const QByteArray& bytes) {
    if (bytes.size() < 2)
        return false;
    const unsigned cmf = static_cast<unsigned char>(bytes[0]);
    const unsigned flg = static_cast<unsigned char>(bytes[1]);
    // For the bytes 0x78 0x9C the low half of the first is 8, the high half is 7, the dictionary
    // bit is clear, and 120 * 256 + 156 = 30876 = 31 * 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

} // namespace

QByteArray DecompressBytes(const QByteArray& bytes) {
    return DecompressBytesBounded(bytes, kMaxInflatedSize);
}

// Inflates piece by piece into a growing array, never sizing it beyond maxSize. The result is kept
// only if zlib reports the end of the stream; a damaged, cut-off or oversized stream gives an
// empty array, with no partial output.
QByteArray DecompressBytesBounded(const QByteArray& bytes, qsizetype maxSize) {
    if (!HasZlibHeader(bytes))
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray out;
    int status = Z_OK;
    // The first piece is sized after the input, then the output doubles: small blobs (most of
    // those the player reads) must not each cost a 64 KiB buffer.
    constexpr qsizetype kChunk = 64 * 1024;
    // An input of 100 bytes starts with 1024 bytes of output, one of 10000 with 40000, and one of
    // 100000 with the full 65536.
    const qsizetype first = std::clamp<qsizetype>(bytes.size() * 4, 1024, kChunk);
    while (status == Z_OK) {
        if (out.size() >= maxSize) {
            status = Z_MEM_ERROR;
            break;
        }
        const qsizetype used = out.size();
        // Growing by the amount already used doubles the array: 1024, 2048, 4096. The last step is
        // shortened so that the size stops at maxSize.
        const qsizetype grow = std::min<qsizetype>(std::max(first, used), maxSize - used);
        out.resize(used + grow);
        // Resizing may move the array, so the output pointer is set again in each round.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(grow);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the part inflate did not fill, so that the size equals the bytes produced and
        // the next round continues right behind them.
        out.resize(used + grow - qsizetype(stream.avail_out));
        // No progress with no input left means the stream is cut short; the status stays an error
        // and the result is empty. With input remaining, the status is reset so the loop can offer
        // more room.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    // The loop is left by break or by its condition, so this releases zlib's state on success and
    // failure alike.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    return out;
}

QString CompressTextToBase64(const QString& text) {
    return BytesToBase64(CompressBytes(text.toUtf8()));
}

QString DecompressTextFromBase64(const QString& text) {
    return QString::fromUtf8(DecompressBytes(Base64ToBytes(text)));
}

uint32_t GetTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

uint32_t TickDifference(uint32_t start, uint32_t now) {
    // Unsigned subtraction stays right across one wrap: from 4294967290 to 10 gives 16. Spans of
    // 2^32 ms or more cannot be told from shorter ones.
    return now - start;
}

uint32_t GetElapsedTicks(uint32_t start) {
    return TickDifference(start, GetTicks());
}

bool HasPerformanceCounter() {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 &&
           (resolution.tv_sec != 0 || resolution.tv_nsec != 0);
}

// The control word belongs to the calling thread, so the matching restore must run on the same
// thread.
void MaskFPUExceptions() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word = 0x133F;
    _FPU_SETCW(word);
#endif
}

void RestoreFPUControlWord() {
#if defined(__i386__) || defined(__x86_64__)
    // Loads the default rather than the word in force before masking, so the restore of an inner
    // pair also undoes the setting of an outer one.
    fpu_control_t word = _FPU_DEFAULT;
    _FPU_SETCW(word);
#endif
}

QString AddPathDelimiter(const QString& path) {
    const QString trimmed = TrimBlanks(path);
    // A blank path comes back unchanged; adding "/" would turn it into the root. Otherwise the
    // trimmed path is used, so " dir " becomes "dir/".
    if (trimmed.isEmpty())
        return path;
    return trimmed.endsWith(u'/') ? trimmed : trimmed + u'/';
}

QString RemovePathDelimiter(const QString& path) {
    QString trimmed = TrimBlanks(path);
    // Removes a single delimiter: "a//" becomes "a/", and "/" becomes empty.
    if (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed;
}

// Skips a drive prefix or one leading delimiter and returns neither: "C:\data\x.txt" gives first
// "data" and rest "x.txt". Without a further delimiter rest is empty, and "//a" gives an empty
// first with rest "a".
void SplitFirstPathComponent(const QString& path, QString& rest, QString& first) {
    const auto isDelimiter = [](QChar c) { return c == u'/' || c == u'\\'; };
    qsizetype start = 0;
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
        start = 2;
        if (start < path.size() && isDelimiter(path[start]))
            ++start;
    } else if (!path.isEmpty() && isDelimiter(path[0])) {
        start = 1;
    }
    qsizetype end = start;
    while (end < path.size() && !isDelimiter(path[end]))
        ++end;
    // The path is read again after first is written, so the two must not be the same object.
    // Passing one variable as both path and rest works, because rest is assigned last.
    first = path.mid(start, end - start);
    rest = end < path.size() ? path.mid(end + 1) : QString();
}

// Name and mask are split at their last dot and the halves compared separately, ignoring case. A
// "*" counts as a wildcard only when it is a whole half, so "rep*.txt" matches just that literal
// name. "*.*" also matches names without a dot, while "*" alone needs an empty extension.
bool FileNameMatchesMask(const QString& fileName, const QString& mask) {
    const auto split = [](const QString& name, QString& base, QString& extension) {
        const qsizetype dot = name.lastIndexOf(u'.');
        base = dot < 0 ? name : name.left(dot);
        extension = dot < 0 ? QString() : name.mid(dot + 1);
    };
    QString nameBase, nameExt, maskBase, maskExt;
    split(fileName, nameBase, nameExt);
    split(mask, maskBase, maskExt);
    return (maskBase == u"*" || SameTextNoCase(nameBase, maskBase)) &&
           (maskExt == u"*" || SameTextNoCase(nameExt, maskExt));
}

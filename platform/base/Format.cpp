#include "platform/base/Format.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Widths and precisions above this are refused: a pattern is data, and a forged one must not be
// able to ask for gigabytes of padding.
constexpr int kMaxNumber = 65535;
// Decimals of %f beyond this add nothing a double holds.
constexpr int kMaxDecimals = 18;

// One argument as text before its padding: the characters of a text argument, or ASCII made here
// (a "-", leading zeros, then the digits or the fixed-point number).
struct Piece {
    QStringView text;
    bool negative = false;
    qsizetype zeros = 0;
    // The longest fixed-point text of a double: 309 integer digits, ".", 18 decimals, and one
    // digit more while a half is rounded.
    char ascii[400];
    qsizetype asciiLength = 0;

    qsizetype Length() const { return text.size() + (negative ? 1 : 0) + zeros + asciiLength; }

    QChar* Write(QChar* out) const {
        if (!text.isEmpty()) {
            std::memcpy(static_cast<void*>(out), text.data(), std::size_t(text.size()) * sizeof(QChar));
            return out + text.size();
        }
        if (negative)
            *out++ = u'-';
        out = std::fill_n(out, zeros, QChar(u'0'));
        for (qsizetype i = 0; i < asciiLength; ++i)
            *out++ = QChar(char16_t(ascii[i]));
        return out;
    }
};

// Sums the lengths of what a pattern makes.
class Measure {
public:
    void Literal(QStringView text) { length_ += text.size(); }
    void Padded(const Piece& piece, int width, bool) {
        length_ += std::max<qsizetype>(width, piece.Length());
    }
    qsizetype Length() const { return length_; }

private:
    qsizetype length_ = 0;
};

// Writes what a pattern makes into storage of the measured length.
class Write {
public:
    explicit Write(QChar* out) : out_(out) {}
    void Literal(QStringView text) {
        std::memcpy(static_cast<void*>(out_), text.data(), std::size_t(text.size()) * sizeof(QChar));
        out_ += text.size();
    }
    void Padded(const Piece& piece, int width, bool leftJustify) {
        const qsizetype padding = std::max<qsizetype>(width - piece.Length(), 0);
        if (!leftJustify)
            out_ = std::fill_n(out_, padding, QChar(u' '));
        out_ = piece.Write(out_);
        if (leftJustify)
            out_ = std::fill_n(out_, padding, QChar(u' '));
    }

private:
    QChar* out_;
};

// The pattern is read twice: first to check every specifier against its argument and to measure
// the text, so that a bad pattern raises before anything is built, then to write the text into
// storage of that length.
class Formatter {
public:
    Formatter(const QString& pattern, std::initializer_list<FormatArg> args)
        : pattern_(pattern), chars_(reinterpret_cast<const char16_t*>(pattern.constData())),
          size_(pattern.size()), args_(args) {}

    QString Run() {
        Measure measure;
        if (!Walk(measure))
            return pattern_;
        QString out(measure.Length(), Qt::Uninitialized);
        pos_ = 0;
        next_ = 0;
        Write write(out.data());
        Walk(write);
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError(ErrorText(u"Format '", u"' invalid or incompatible with argument"));
    }

    [[noreturn]] void Missing() const { throw EConvertError(ErrorText(u"No argument for format '", u"'")); }

    // The pattern between two fixed parts, made in one string.
    QString ErrorText(QStringView before, QStringView after) const {
        QString text(before.size() + size_ + after.size(), Qt::Uninitialized);
        QChar* out = std::copy(before.begin(), before.end(), text.data());
        out = std::copy(pattern_.begin(), pattern_.end(), out);
        std::copy(after.begin(), after.end(), out);
        return text;
    }

    // Hands the literal runs and the padded arguments to `sink` in order; false when the pattern
    // has no "%", which then is its own text.
    template <typename Sink>
    bool Walk(Sink& sink) {
        const char16_t* const begin = chars_;
        const char16_t* const end = chars_ + size_;
        const char16_t* percent = std::find(begin, end, u'%');
        if (percent == end)
            return false;
        while (percent != end) {
            sink.Literal(QStringView(begin + pos_, percent));
            pos_ = percent - begin + 1;
            Specifier(sink);
            percent = std::find(begin + pos_, end, u'%');
        }
        sink.Literal(QStringView(begin + pos_, end));
        return true;
    }

    char16_t Peek() const { return pos_ < size_ ? chars_[pos_] : u'\0'; }

    // QChar's test, for any script's decimal digits.
    static bool IsDigit(char16_t c) { return c < 0x80 ? c >= u'0' && c <= u'9' : QChar(c).isDigit(); }
    static int DigitValue(char16_t c) { return c < 0x80 ? c - u'0' : QChar(c).digitValue(); }

    const FormatArg& NextArg() {
        if (next_ < 0 || static_cast<std::size_t>(next_) >= args_.size())
            Missing();
        return args_.begin()[next_++];
    }

    // Reads a decimal number or "*" (the next argument, an integer); false when neither is there.
    bool ReadNumber(int& value) {
        if (Peek() == u'*') {
            ++pos_;
            const FormatArg& arg = NextArg();
            if (arg.ArgKind() != FormatArg::Kind::Integer && arg.ArgKind() != FormatArg::Kind::Int64)
                Invalid();
            if (arg.Integer() > kMaxNumber)
                Invalid();
            value = static_cast<int>(arg.Integer() < 0 ? 0 : arg.Integer());
            return true;
        }
        if (!IsDigit(Peek()))
            return false;
        value = 0;
        for (char16_t c; IsDigit(c = Peek()); ++pos_) {
            value = value * 10 + DigitValue(c);
            if (value > kMaxNumber)
                Invalid();
        }
        return true;
    }

    template <typename Sink>
    void Specifier(Sink& sink) {
        if (Peek() == u'%') {
            ++pos_;
            sink.Literal(u"%");
            return;
        }
        bool leftJustify = false;
        int width = 0;
        int precision = -1;
        int number = 0;
        bool widthRead = false;
        if (ReadNumber(number)) {
            if (Peek() == u':') {
                ++pos_;
                next_ = number;
            } else {
                width = number;
                widthRead = true;
            }
        }
        if (!widthRead) {
            if (Peek() == u'-') {
                ++pos_;
                leftJustify = true;
            }
            ReadNumber(width);
        }
        if (Peek() == u'.') {
            ++pos_;
            precision = 0;
            ReadNumber(precision);
        }
        if (pos_ >= size_)
            Invalid();
        const char16_t type = QChar(chars_[pos_++]).toLower().unicode();
        Piece piece;
        Convert(type, NextArg(), precision, piece);
        sink.Padded(piece, width, leftJustify);
    }

    void Convert(char16_t type, const FormatArg& arg, int precision, Piece& piece) const {
        const bool integer =
            arg.ArgKind() == FormatArg::Kind::Integer || arg.ArgKind() == FormatArg::Kind::Int64;
        switch (type) {
        case u'd':
            if (!integer)
                Invalid();
            return IntegerText(arg.Integer(), precision, piece);
        case u'u':
        case u'x':
            if (!integer)
                Invalid();
            return UnsignedText(arg, type == u'x' ? 16 : 10, precision, piece);
        case u's':
            if (arg.ArgKind() != FormatArg::Kind::Text)
                Invalid();
            piece.text = precision >= 0 ? QStringView(arg.Text()).left(precision) : QStringView(arg.Text());
            return;
        case u'f':
            if (arg.ArgKind() != FormatArg::Kind::Float)
                Invalid();
            return FixedText(arg.Float(), precision < 0 ? 2 : std::min(precision, kMaxDecimals), piece);
        default:
            Invalid();
        }
    }

    // The digits of `magnitude` (capital hexadecimal letters) after a "-" when `negative`, with
    // leading zeros up to `precision` digits.
    static void DigitsText(std::uint64_t magnitude, int base, int precision, bool negative, Piece& piece) {
        char* const end = std::to_chars(piece.ascii, piece.ascii + 64, magnitude, base).ptr;
        for (char* digit = piece.ascii; digit != end; ++digit) {
            if (*digit >= 'a')
                *digit = char(*digit - 'a' + 'A');
        }
        piece.asciiLength = end - piece.ascii;
        piece.zeros = std::max<qsizetype>(precision - piece.asciiLength, 0);
        piece.negative = negative;
    }

    static void IntegerText(std::int64_t value, int precision, Piece& piece) {
        // The magnitude is taken as unsigned so the smallest 64-bit value keeps its digits.
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
        DigitsText(magnitude, 10, precision, value < 0, piece);
    }

    static void UnsignedText(const FormatArg& arg, int base, int precision, Piece& piece) {
        // A 32-bit argument is read as its 32 bits, so -1 is FFFFFFFF and 4294967295.
        const std::uint64_t bits = arg.ArgKind() == FormatArg::Kind::Integer
                                       ? static_cast<std::uint32_t>(arg.Integer())
                                       : static_cast<std::uint64_t>(arg.Integer());
        DigitsText(bits, base, precision, false, piece);
    }

    // Adds one unit in the last digit of the decimal text of digits and at most one "." in
    // text[1, length], text[0] being free for a carry out of the first digit; returns where the
    // text begins.
    static char* IncrementLastDigit(char* text, qsizetype length) {
        for (char* it = text + length; it != text; --it) {
            if (*it == '.')
                continue;
            if (*it != '9') {
                ++*it;
                return text + 1;
            }
            *it = '0';
        }
        *text = '1';
        return text;
    }

    static void Ascii(Piece& piece, const char* text, qsizetype length) {
        std::memmove(piece.ascii, text, std::size_t(length));
        piece.asciiLength = length;
    }

    static void FixedText(double value, int decimals, Piece& piece) {
        if (std::isnan(value))
            return Ascii(piece, "NAN", 3);
        if (std::isinf(value)) {
            piece.negative = value < 0;
            return Ascii(piece, "INF", 3);
        }
        const double magnitude = std::fabs(value);
        // Written from the second place, which leaves the first for a carry.
        char* const buffer = piece.ascii + 1;
        char* const bufferEnd = piece.ascii + sizeof piece.ascii;
        // The standard conversion rounds halves to even. A true half can only occur when the value
        // has at most decimals + 1 binary fraction digits; then the text with one more decimal is
        // exact, ends in 5, and is rounded away from zero here.
        const double scaled = std::ldexp(magnitude, decimals + 1);
        if (magnitude != std::trunc(magnitude) && scaled == std::trunc(scaled)) {
            const auto r =
                std::to_chars(buffer, bufferEnd, magnitude, std::chars_format::fixed, decimals + 1);
            if (r.ptr[-1] == '5') {
                const qsizetype length = r.ptr - (decimals == 0 ? 2 : 1) - buffer;
                const char* const text = IncrementLastDigit(piece.ascii, length);
                return SignedFixed(value, text, buffer + length - text, piece);
            }
        }
        const auto r = std::to_chars(buffer, bufferEnd, magnitude, std::chars_format::fixed, decimals);
        SignedFixed(value, buffer, r.ptr - buffer, piece);
    }

    static void SignedFixed(double value, const char* text, qsizetype length, Piece& piece) {
        // A value that rounds to zero shows no sign.
        piece.negative =
            value < 0 && std::any_of(text, text + length, [](char c) { return c >= '1' && c <= '9'; });
        Ascii(piece, text, length);
    }

    const QString& pattern_;
    const char16_t* chars_;
    qsizetype size_;
    std::initializer_list<FormatArg> args_;
    qsizetype pos_ = 0;
    int next_ = 0;
};

} // namespace

QString Format(const QString& pattern, std::initializer_list<FormatArg> args) {
    return Formatter(pattern, args).Run();
}

#include "platform/base/Format.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Widths and precisions above this are refused: a pattern is data, and a forged one must not be
// able to ask for gigabytes of padding.
constexpr int kMaxNumber = 65535;
// Decimals of %f beyond this add nothing a double holds.
constexpr int kMaxDecimals = 18;

class Formatter {
public:
    Formatter(const QString& pattern, std::initializer_list<FormatArg> args)
        : pattern_(pattern), args_(args) {}

    QString Run() {
        QString out;
        out.reserve(pattern_.size() + 16);
        const qsizetype n = pattern_.size();
        while (pos_ < n) {
            const qsizetype percent = pattern_.indexOf(u'%', pos_);
            if (percent < 0) {
                out.append(QStringView(pattern_).mid(pos_));
                break;
            }
            out.append(QStringView(pattern_).mid(pos_, percent - pos_));
            pos_ = percent + 1;
            AppendSpecifier(out);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError(QStringLiteral("Format '") + pattern_ +
                            QStringLiteral("' invalid or incompatible with argument"));
    }

    [[noreturn]] void Missing() const {
        throw EConvertError(QStringLiteral("No argument for format '") + pattern_ + u'\'');
    }

    QChar Peek() const { return pos_ < pattern_.size() ? pattern_[pos_] : QChar(); }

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
        if (!Peek().isDigit())
            return false;
        value = 0;
        while (Peek().isDigit()) {
            value = value * 10 + Peek().digitValue();
            if (value > kMaxNumber)
                Invalid();
            ++pos_;
        }
        return true;
    }

    void AppendSpecifier(QString& out) {
        if (Peek() == u'%') {
            ++pos_;
            out.append(u'%');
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
        if (pos_ >= pattern_.size())
            Invalid();
        const char16_t type = pattern_[pos_++].toLower().unicode();
        const QString text = Convert(type, NextArg(), precision);
        const qsizetype padding = width - text.size();
        if (padding > 0 && !leftJustify)
            out.resize(out.size() + padding, u' ');
        out.append(text);
        if (padding > 0 && leftJustify)
            out.resize(out.size() + padding, u' ');
    }

    QString Convert(char16_t type, const FormatArg& arg, int precision) const {
        const bool integer =
            arg.ArgKind() == FormatArg::Kind::Integer || arg.ArgKind() == FormatArg::Kind::Int64;
        switch (type) {
        case u'd':
            if (!integer)
                Invalid();
            return IntegerText(arg.Integer(), precision);
        case u'u':
        case u'x':
            if (!integer)
                Invalid();
            return UnsignedText(arg, type == u'x' ? 16 : 10, precision);
        case u's':
            if (arg.ArgKind() != FormatArg::Kind::Text)
                Invalid();
            return precision >= 0 ? arg.Text().left(precision) : arg.Text();
        case u'f':
            if (arg.ArgKind() != FormatArg::Kind::Float)
                Invalid();
            return FixedText(arg.Float(), precision < 0 ? 2 : std::min(precision, kMaxDecimals));
        default:
            Invalid();
        }
    }

    // The digits of `magnitude` (capital hexadecimal letters) after a "-" when `negative`, with
    // leading zeros up to `precision` digits; made in one string.
    static QString DigitsText(std::uint64_t magnitude, int base, int precision, bool negative) {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
        const qsizetype count = end - digits;
        const qsizetype zeros = std::max<qsizetype>(precision - count, 0);
        QString text(qsizetype(negative ? 1 : 0) + zeros + count, Qt::Uninitialized);
        QChar* out = text.data();
        if (negative)
            *out++ = u'-';
        out = std::fill_n(out, zeros, QChar(u'0'));
        for (const char* digit = digits; digit != end; ++digit)
            *out++ = QChar(*digit >= 'a' ? char16_t(*digit - 'a' + 'A') : char16_t(*digit));
        return text;
    }

    static QString IntegerText(std::int64_t value, int precision) {
        // The magnitude is taken as unsigned so the smallest 64-bit value keeps its digits.
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
        return DigitsText(magnitude, 10, precision, value < 0);
    }

    static QString UnsignedText(const FormatArg& arg, int base, int precision) {
        // A 32-bit argument is read as its 32 bits, so -1 is FFFFFFFF and 4294967295.
        const std::uint64_t bits = arg.ArgKind() == FormatArg::Kind::Integer
                                       ? static_cast<std::uint32_t>(arg.Integer())
                                       : static_cast<std::uint64_t>(arg.Integer());
        return DigitsText(bits, base, precision, false);
    }

    // Adds one unit in the last digit of a decimal text of digits and at most one ".".
    static void IncrementLastDigit(std::string& text) {
        for (auto it = text.rbegin(); it != text.rend(); ++it) {
            if (*it == '.')
                continue;
            if (*it != '9') {
                ++*it;
                return;
            }
            *it = '0';
        }
        text.insert(text.begin(), '1');
    }

    static QString FixedText(double value, int decimals) {
        if (std::isnan(value))
            return QStringLiteral("NAN");
        if (std::isinf(value))
            return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        const double magnitude = std::fabs(value);
        char buffer[400];
        // The standard conversion rounds halves to even. A true half can only occur when the value
        // has at most decimals + 1 binary fraction digits; then the text with one more decimal is
        // exact, ends in 5, and is rounded away from zero here.
        const double scaled = std::ldexp(magnitude, decimals + 1);
        if (magnitude != std::trunc(magnitude) && scaled == std::trunc(scaled)) {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                                         decimals + 1);
            if (r.ptr[-1] == '5') {
                std::string text(buffer, r.ptr - (decimals == 0 ? 2 : 1));
                IncrementLastDigit(text);
                return SignedFixed(value, text);
            }
        }
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
        return SignedFixed(value, std::string(buffer, r.ptr));
    }

    static QString SignedFixed(double value, const std::string& text) {
        // A value that rounds to zero shows no sign.
        const bool negative = value < 0 && text.find_first_of("123456789") != std::string::npos;
        return (negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(text);
    }

    const QString& pattern_;
    std::initializer_list<FormatArg> args_;
    qsizetype pos_ = 0;
    int next_ = 0;
};

} // namespace

QString Format(const QString& pattern, std::initializer_list<FormatArg> args) {
    return Formatter(pattern, args).Run();
}

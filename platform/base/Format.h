// Format: fills a pattern such as "Frame: %d/%d" or "%.4d%.2d%.2d_%.2d%s" with typed arguments.
//
// Patterns are often translation texts, which are data: they are interpreted here, by type, and
// never reach printf, so a wrong or hostile pattern can only raise, never read memory.
//
// A specifier is "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and
// precision are decimal numbers or "*" (taken from the next argument, which must be an integer):
//  - %d  a signed integer; the precision is the least number of digits, padded with zeros after
//        the sign ("%.3d" of -5 is "-005").
//  - %u  an integer read as unsigned: a negative 32-bit argument is read as 32 bits, a negative
//        64-bit one as 64 bits.
//  - %x  an integer in upper-case hexadecimal (negative values as their 32- or 64-bit pattern); the
//        precision pads with zeros. %X is the same.
//  - %s  a text or character; the precision is the most characters shown.
//  - %f  a floating-point number with the precision's number of decimals (2 by default), "." as the
//        decimal separator, halves rounded away from zero; "NAN", "INF" and "-INF" for the rest.
//  - %%  one "%".
// The width pads the result with spaces on the left, or on the right after "-". An index selects
// the argument of that position (from 0); the following specifiers go on from the one after it.
//
// Contract:
//  1. A specifier whose type is not one of the above, whose argument has another type, whose width
//     or precision is above 65535 (a pattern must not be able to ask for huge padding), or a "%" at
//     the end raises EConvertError with the text "Format '<pattern>' invalid or incompatible with
//     argument"; a specifier without an argument left raises EConvertError with the text "No
//     argument for format '<pattern>'". Arguments left over are ignored.
//  2. Integers of 32 bits or fewer are 32-bit arguments; wider ones are 64-bit arguments. QChar and
//     char16_t are one-character texts. Booleans, the other character types and pointers other than
//     texts do not compile as arguments, so a character is never printed as its code by mistake.
//  3. A pure function: callable from any thread.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// The integer types an argument may have; character types have overloads of their own.
template <typename T>
concept FormatInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                        !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                        !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>;

class FormatArg {
public:
    enum class Kind { Integer, Int64, Float, Text };

    template <FormatInteger T>
    FormatArg(T value) : kind_(IntegerKind(value)), integer_(static_cast<std::int64_t>(value)) {}
    FormatArg(double value) : kind_(Kind::Float), float_(value) {}
    FormatArg(const QString& value) : kind_(Kind::Text), text_(value) {}
    FormatArg(const char16_t* value) : kind_(Kind::Text), text_(QString::fromUtf16(value)) {}
    // 8-bit literals are read as UTF-8.
    FormatArg(const char* value) : kind_(Kind::Text), text_(QString::fromUtf8(value)) {}
    FormatArg(QChar value) : kind_(Kind::Text), text_(value) {}
    FormatArg(char16_t value) : kind_(Kind::Text), text_(QChar(value)) {}
    FormatArg(bool) = delete;
    FormatArg(char) = delete;
    FormatArg(char8_t) = delete;
    FormatArg(char32_t) = delete;
    FormatArg(wchar_t) = delete;
    FormatArg(const void*) = delete;

    Kind ArgKind() const { return kind_; }
    std::int64_t Integer() const { return integer_; }
    double Float() const { return float_; }
    const QString& Text() const { return text_; }

private:
    // An unsigned 32-bit value above the signed range becomes a 64-bit argument so it keeps its value.
    template <typename T>
    static constexpr Kind IntegerKind(T value) {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
            return Kind::Integer;
        else if constexpr (sizeof(T) == 4)
            return value <= 0x7FFFFFFFu ? Kind::Integer : Kind::Int64;
        else
            return Kind::Int64;
    }

    Kind kind_;
    std::int64_t integer_ = 0;
    double float_ = 0;
    QString text_;
};

QString Format(const QString& pattern, std::initializer_list<FormatArg> args = {});

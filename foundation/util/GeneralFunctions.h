// General functions: time texts, float texts with chosen separators, small numeric helpers,
// text and byte helpers, Base64 and zlib helpers, path helpers and tick counts.
//
// Contract:
//  1. Free functions without shared state: callable from any thread.
//  2. Nothing here raises. Conversions that can fail report it by result: false, an empty text
//     or array, or the caller's default.
//  3. Base64 decoding is strict: a text holding anything but the Base64 alphabet and its "="
//     padding decodes to an empty result.
//  4. Inflating (`DecompressBytes`, `DecompressTextFromBase64`) treats its input as untrusted:
//     output beyond kMaxInflatedSize bytes is a failure and gives an empty result, so forged
//     data cannot exhaust memory.
//  5. Date-times are `TDateTime` values: days since 1899-12-30, the fraction being the time of
//     day, rounded to the millisecond before they are split into fields.
//  6. Paths use "/" as their delimiter; `SplitFirstPathComponent` also accepts "\" and a drive
//     prefix, since stored names may come from Windows machines.
#pragma once

#include "platform/base/AnsiText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <string_view>

using TDateTime = double;

// Largest output the inflating helpers accept (64 MiB).
inline constexpr qsizetype kMaxInflatedSize = qsizetype(64) * 1024 * 1024;

// Time of day as "hh:mm:ss"; "-1" for a negative value or NaN.
QString FormatTimeHHMMSS(TDateTime value);
// Shortest text of the value (15 significant digits, exponent form for very large or small
// values) with the given decimal separator; numbers carry no thousands grouping.
QString FloatToStrWithSeparators(QChar decimalSeparator, QChar thousandsSeparator, double value);
// Reads an optionally signed decimal number with optional exponent; the thousands separator may
// group the digits before the decimal separator. Surrounding blanks are allowed.
bool TryStrToFloatWithSeparators(const QString& text, double& value, QChar decimalSeparator,
                                 QChar thousandsSeparator);
// The number read with "." as decimal and "," as thousands separator, or `defaultValue`.
double StrToFloatDefPoint(const QString& text, double defaultValue);

int64_t MegabytesToBytes(int32_t megabytes);
uint32_t AbsoluteDifference(int32_t a, int32_t b);
enum TRangeCheck { rcNoCheck, rcCheck };
// Maps `value` from [fromMin, fromMax] to [toMin, toMax]; with rcCheck the result is 0 unless
// fromMin < fromMax, toMin < toMax and fromMin <= value <= fromMax.
double MapValueToRange(TRangeCheck check, double fromMin, double fromMax, double value, double toMin,
                       double toMax);
int32_t ClampInteger(int32_t value, int32_t min, int32_t max);
// True when year, month, day, hour, minute and second are equal.
bool SameDateTimeToSecond(TDateTime a, TDateTime b);
// Whole seconds between the two values after setting both milliseconds to 0.
int64_t WholeSecondsBetween(TDateTime a, TDateTime b);

// Text helpers. `TrimBlanks` removes leading and trailing characters up to and including the
// blank (control characters and " "), as the stored texts of the system expect.
QString TrimBlanks(const QString& text);
// The same as a view into `text`.
QStringView TrimBlanks(QStringView text);
int CompareTextNoCase(const QString& a, const QString& b);
bool SameTextNoCase(const QString& a, const QString& b);
bool SameTextAscii(QStringView a, QStringView b);
// The same, with `a` in single bytes (each byte one code unit of that value).
bool SameTextAscii(std::string_view a, QStringView b);
// h = number of UTF-16 code units; per code unit c (A-Z folded to a-z): h = (h xor c) * 16777619.
uint32_t HashTextNoCase(QStringView text);

// Byte helpers.
bool SameBytes(const QByteArray& a, const QByteArray& b);
bool SameMemory(const void* a, const void* b, size_t count);
QByteArray ReverseBytes(const QByteArray& bytes);
void CopyMemory(void* dest, const void* source, size_t count);
void FillMemory(void* dest, size_t count, uint8_t value);
QByteArray ConcatBytes(const QList<QByteArray>& parts);
QByteArray BytesFromMemory(const void* data, qsizetype count);
QByteArray AnsiStringToBytes(const AnsiString& text);

// Base64 (standard alphabet, "=" padding) and zlib helpers.
QString AnsiToBase64(const AnsiString& text);
QString BytesToBase64(const QByteArray& bytes);
QByteArray Base64ToBytes(const QString& text);
// The decoded bytes, to be read as UTF-8 text.
QByteArray Base64ToUtf8Ansi(const QString& text);
QByteArray CompressBytes(const QByteArray& bytes);
QByteArray DecompressBytes(const QByteArray& bytes);
QString CompressTextToBase64(const QString& text);
QString DecompressTextFromBase64(const QString& text);

// Tick counts: milliseconds since system start, wrapping at 2^32.
uint32_t GetTicks();
uint32_t TickDifference(uint32_t start, uint32_t now);
uint32_t GetElapsedTicks(uint32_t start);
bool HasPerformanceCounter();
// Masks every x87 floating-point exception (control word 0x133F) around calls into libraries
// that trip them, and restores the run time's default afterwards. No effect off x86.
void MaskFPUExceptions();
void RestoreFPUControlWord();

// Path helpers.
QString AddPathDelimiter(const QString& path);
QString RemovePathDelimiter(const QString& path);
void SplitFirstPathComponent(const QString& path, QString& rest, QString& first);
bool FileNameMatchesMask(const QString& fileName, const QString& mask);

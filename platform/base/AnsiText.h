// ANSI text: the 8-bit texts that stored files and the wire carry as "ANSI" strings.
//
// Contract:
//  1. ANSI bytes are always Windows-1252, whatever the host locale: files made on the
//     recording machines must read the same everywhere.
//  2. `ToAnsi` writes a character that Windows-1252 cannot hold as the close letter that the
//     recording machines' own conversion writes ("ł" as "l", "Ā" as "A", fullwidth forms as
//     their plain ones, "∞" as "8"), and as '?' when there is none; it never fails. Keys derived
//     from passwords go through it, so a container protected elsewhere with "złoty" opens here.
//  3. `FromAnsi` maps every byte to one character; the five bytes that Windows-1252 leaves
//     undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same value,
//     so a round trip of any byte string gives the same bytes.
//  4. Pure functions: callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

using AnsiString = QByteArray;

AnsiString ToAnsi(const QString& text);
QString FromAnsi(const AnsiString& bytes);

// Whether every character of `text` is ASCII (below 0x80).
bool IsAscii(QStringView text);
// `c` with the ASCII capitals A-Z lowered; every other character as it is.
inline char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

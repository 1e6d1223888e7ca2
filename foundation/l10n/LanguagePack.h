// The language pack: the file that backs the localization library binding (Localization.h).
//
// The pack is one file, "Localization.klp", in the program's own folder. All numbers are
// little-endian; a text is a 32-bit byte length followed by UTF-8 bytes, a block a 32-bit length
// followed by the bytes.
//
//   offset 0   4 bytes  magic "KLPK"
//   offset 4   u16      major version (5)
//   offset 6   u16      minor version (0)
//   offset 8   u16      release (not checked)
//   offset 10  u16      reserved, 0
//   offset 12  text     default language ID (for example "pt-BR")
//              u32      language count, then per language:
//                         text ID, text Name, u8 font character set, i32 language number
//                         (1 = first language of the translation resources), block flag picture
//              u32      module count, then per module:
//                         u32 module number (1 to 13), block translation resource compressed as
//                         one zlib stream (RFC 1950)
//
// The inflated translation resource holds the texts of each form and data module of the module:
//
//   4 bytes "KLTR"; u32 language count N (at least 1), N texts: language names, in language-number
//   order; u32 section count, then per section: text owner class name; u32 list count, then per
//   list: u8 list kind (TTranslationListKind, 0 to 11), u32 entry count, then per entry: text key,
//   N texts. Keys are "IDS_" keys in the strings list and "component.property" in the lists of
//   form texts.
//
// The language of the operating system is not stored: the binding reports the host locale's
// name with "-" between language and country ("pt-BR"), which selects a pack language only when
// one has that ID.
//
// Contract:
//  1. `OpenLanguagePack` reads and checks the whole file at once; the entry points it returns
//     work on that copy and never touch the file again. A missing or malformed file (short data,
//     bad magic, a length past the end) gives nothing, as a missing library would. Version
//     checking is the binding's (Localization.cpp), so a pack of another version opens here.
//  2. The pack is outside data (it travels with an export): every length is checked before use
//     and nothing in it is ever run as code.
//  3. Pure functions over their arguments; callable from any thread.
#pragma once

#include "foundation/l10n/Localization.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct TLanguagePackLanguage {
    TLanguageID Language;
    QByteArray Flag;
};

struct TLanguagePack {
    uint16_t Major = 5;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    QString DefaultLanguageID;
    QList<TLanguagePackLanguage> Languages;
    // Compressed translation resources by module number.
    QMap<int32_t, QByteArray> Modules;

    bool Parse(const QByteArray& data);
    QByteArray Serialize() const;
};

// The pack file of the program's folder.
QString LanguagePackPath();
// The host locale's language ID as the binding reports it.
QString SystemLanguageID();

std::optional<TLocalizationLibraryEntryPoints> OpenLanguagePack(const QString& path);
// The entry points over an already read pack (the file binding and tests).
TLocalizationLibraryEntryPoints LanguagePackEntryPoints(TLanguagePack pack, QString systemLanguageID);

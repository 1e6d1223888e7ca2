// Resources of the executable: the compiled-in ones, and the writable resource table appended to
// the executable file.
//
// Compiled-in resources (pictures, cursors, report templates, translation tables) live in Qt's
// resource system under their original names, ":/<name>". Raw-data resources that an export
// writes into its copy of the player ("MEDIA_EXPORT_INFO") live in a table appended to the
// executable file, which the program reads from its own file and rewrites only in copies.
//
// Table format (all integers little-endian), at the very end of the file:
//   data      the bytes of every entry, one after the other
//   directory per entry: u16 type, u16 name length, the name in UTF-8, u64 offset of the data
//             from the start of the table, u64 data length
//   footer    32 bytes: u32 entry count, u32 directory size, u64 table size (data, directory and
//             footer), u32 CRC-32 (zlib) of data and directory, u32 format version 1, and the
//             8 bytes "KSTRVRES"
// A file without the magic has no table. A table whose sizes do not fit the file, whose checksum
// differs or whose entries overlap its bounds is damaged: nothing of it is used.
//
// Contract:
//  1. Names compare without regard to case (as resource names on Windows); types are the
//     Windows resource type numbers (RT_RCDATA 10 for raw data, RT_BITMAP 2).
//  2. Readers never raise: results say whether a table was found, missing or damaged.
//  3. `UpdateAppendedResource` adds or replaces one entry in another program file. It refuses
//     the running program's own file and a file whose table is damaged (where the program ends
//     is then unknown). The file is replaced atomically, with its permission bits kept, so an
//     interrupted update leaves the old file whole.
//  4. Free functions without shared state: any thread may call them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr std::uint16_t RT_BITMAP = 2;
inline constexpr std::uint16_t RT_RCDATA = 10;

struct TAppendedResource {
    QString Name;
    std::uint16_t Type = RT_RCDATA;
    QByteArray Data;
};

enum class TResourceTableResult { rtOK, rtNoTable, rtDamaged, rtFileError };

enum class TResourceUpdateResult { ruOK, ruFileError, ruDamagedTable, ruRunningProgram };

// The table of the file at `path`; rtNoTable leaves `resources` empty.
TResourceTableResult ReadAppendedResources(const QString& path, QList<TAppendedResource>& resources);
// The same over the bytes of a whole file held in memory.
TResourceTableResult ParseAppendedResources(QByteArrayView file, QList<TAppendedResource>& resources);
// The file's bytes with `resources` as its table (an existing valid table is replaced).
std::optional<QByteArray> WithAppendedResources(QByteArrayView file,
                                                const QList<TAppendedResource>& resources);

// One entry of the file at `path`, or of the running program when `path` is empty.
std::optional<QByteArray> FindAppendedResource(const QString& path, const QString& name, std::uint16_t type);

TResourceUpdateResult UpdateAppendedResource(const QString& path, const QString& name, std::uint16_t type,
                                             const QByteArray& data);

// ":/<name>", the path of a compiled-in resource.
QString BuiltInResourcePath(const QString& name);
std::optional<QByteArray> LoadBuiltInResource(const QString& name);

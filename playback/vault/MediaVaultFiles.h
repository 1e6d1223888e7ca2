// The media vault on disk: the folder tree of one camera, the half-hour slot files and their
// names, the index file ".dix" (a 26-byte header, then 69-byte records) and the in-memory record of
// one frame.
//
// Layout of one vault root: "<root>/Dados/" holds the data files ".dar" (the stored blocks of the
// frames back to back, no header) and "<root>/Indices/" the index files ".dix". A day is cut into 48
// half-hour slots; the pair "YYYYMMDD_SS.dix"/".dar" holds the frames of slot SS (01..48) of that
// day. All numbers in both files are little-endian; date-times are days since 1899-12-30 as 64-bit
// floats in the local wall-clock time of the recording.
//
// Contract:
//  1. Everything here is plain data and pure functions, callable from any thread, except the
//     header helpers, which touch one file.
//  2. Nothing raises on bad input: name parsing gives -1.0, `ReadVaultIndexHeader` gives version
//     -1, `SetWatermark` gives false, `WriteVaultIndexHeader` gives false on a write error.
//  3. A slot file is in a period's range up to its slot start plus 30 minutes less 1 ms, so a
//     period that starts in the last second of a slot still reads that slot's frames.
#pragma once

#include "foundation/util/MediaKind.h"
#include "platform/base/AnsiText.h"
#include "platform/base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <bit>
#include <cstdint>

class TDFSFileHandle;
class TDFSManager;
struct TPlaybackTimePeriod;

static_assert(std::endian::native == std::endian::little, "the vault files are read and written in place");

enum TMediaVaultFileType : std::uint8_t { mftIndex = 0, mftData = 1 };

inline constexpr int MediaVaultIndexHeaderSize = 26;
inline constexpr int MediaVaultIndexRecordSize = 69;
inline constexpr int MediaVaultIndexVersion = 120;
inline constexpr int MediaVaultWatermarkSize = 32;
inline constexpr char MediaVaultIndexMagic[] = "KSVDB2";
inline constexpr char MediaVaultRecordHeader[] = "-REG-";
inline constexpr int MediaVaultSlotsPerDay = 48;

QString MediaVaultFileExtension(TMediaVaultFileType FileType);

class TMediaVaultPathUtils {
public:
    // The vault root of a media kind below RootPath: RootPath itself for video, "Audio/" and
    // "Metadata/" below it for audio and metadata; empty for any other kind or an empty RootPath.
    static QString GetPath(TMediaKind MediaKind, const QString& RootPath);
};

struct TMediaVaultMediaDir {
    QString Root;
    QString Data;
    QString Index;

    void SetRootDir(const QString& Directory);
};

class TMediaVaultFilenameUtils {
public:
    // Slot number 1..48 of a timestamp; seconds and milliseconds play no part.
    static std::int32_t FilenameTimeIndex(TDateTime Timestamp);
    // "YYYYMMDD_SS.ext", or "YYYYMMDD_SS_II_RR.ext" when StreamID or RollbackID is above 0.
    static QString MakeFilename(TDateTime Timestamp, TMediaVaultFileType FileType, std::int32_t StreamID,
                                std::int32_t RollbackID);
    // The name part before the first ".", split at every "_" into trimmed parts.
    static QStringList BreakApartFilename(const QString& Filename);
    // The day of the first part ("YYYYMMDD" or "YYMMDD" meaning 20YY); -1.0 when it is no date.
    static TDateTime ReadFilenameDate(const QStringList& Parts);
    static TDateTime ReadFilenameDate(const QString& Filename);
    // The start time of day of the slot of the second part; -1.0 when it is no slot 1..48.
    static TDateTime ReadFilenameTime(const QStringList& Parts);
    static TDateTime ReadFilenameTime(const QString& Filename);
};

// The 48 slot start times as fractions of a day; entry 0 is slot 1.
const std::array<TDateTime, MediaVaultSlotsPerDay>& SlotStartTimes();

class TMediaVaultTimeRangeUtils {
public:
    // Whether the slot file named Filename may hold frames of a prepared period.
    static bool RecordingFileInTimeRange(const QString& Filename, const TPlaybackTimePeriod& TimePeriod);
};

// Seeks to 0 and writes the 26-byte header with the file date Trunc(Timestamp).
bool WriteVaultIndexHeader(TDFSFileHandle& Handle, TDateTime Timestamp);

struct TMediaVaultIndexHeaderInfo {
    std::int32_t Version = -1;
    TDateTime FileDate = -1.0;
};
// Version 120 and the stored date for a valid header; -1 and -1.0 in every other case.
TMediaVaultIndexHeaderInfo ReadVaultIndexHeader(const QString& Filename, TDFSManager* FileSystem);
// The same check on the 26 header bytes.
TMediaVaultIndexHeaderInfo ParseVaultIndexHeader(const void* Data, std::int64_t Len);

// Record count of an index file of that size: (Size - 26) / 69 when whole, else 0.
std::int64_t MediaVaultRecordCountForSize(std::int64_t Size);

// The in-memory record of one frame.
struct TMediaVaultRecord {
    std::int64_t FileRecordIndex = -1;
    QString IndexFileName;
    QString StorageFileName;
    std::int64_t DataOffset = 0;
    bool ValidWatermark = false;
    AnsiString Watermark;
    TMediaKind MediaKind = mkVideo;
    TDateTime Timestamp = 0;
    std::int32_t FrameSize = 0;
    std::int32_t FrameType = 0;
    QByteArray DataStream;
    // The digest of DataStream when a watermark check hashed it and DataStream still holds the
    // bytes it hashed (nothing was deciphered); empty otherwise.
    AnsiString DataDigest;
    std::int32_t FPS = 0;
    TDateTime PriorRecordTimestamp = 0;
    TDateTime NextRecordTimestamp = 0;

    // Resets every field but DataStream and MediaKind.
    void Clear();
    void SetTimestamp(TDateTime FrameDate, TDateTime FrameTime);
    std::uint16_t VideoFrameType() const { return static_cast<std::uint16_t>(FrameType & 0xFFFF); }
    // True for every audio and metadata record and for video key frames.
    bool IsInitFrame() const;
    bool IsValidWatermark() const { return ValidWatermark; }
};

// Trunc(FrameDate) + Frac(FrameTime): a frame's timestamp as its index record holds it.
TDateTime MediaVaultTimestamp(TDateTime FrameDate, TDateTime FrameTime);

#pragma pack(push, 1)
// One 69-byte index record exactly as stored.
struct TMediaVaultIndexRecordData {
    char Header[5];
    double FrameDate;
    double FrameTime;
    char Watermark[MediaVaultWatermarkSize];
    std::int64_t DataOffset;
    std::uint32_t DataLen;
    std::uint32_t FrameType;

    void PrepareHeader();
    bool ValidateHeader() const;
    // Copies a text of exactly 32 characters into Watermark; false (untouched) otherwise.
    bool SetWatermark(const AnsiString& AWatermark);
    // Fills the fields of Record that an index record holds; the overload with ClearFirst
    // cleared clears Record first.
    enum TClearTarget { ctKeepOtherFields, ctClearFirst };
    void ToMediaVaultRecord(TMediaKind MediaKind, TMediaVaultRecord& Record, TClearTarget Clear) const;
    TDateTime Timestamp() const { return MediaVaultTimestamp(FrameDate, FrameTime); }
};
#pragma pack(pop)
static_assert(sizeof(TMediaVaultIndexRecordData) == MediaVaultIndexRecordSize);

/*
 * Checks the helpers that give vault files their names, their folders and their binary layout. A
 * timestamp becomes a file name holding the day and a half-hour slot from 1 to 48; the parsing
 * functions turn such a name back into a date and a slot start, and the period filter decides from
 * the name alone whether a file belongs to a playback period. The later tests cover the index
 * file, a 26-byte header followed by 69-byte records, built in memory or in a temporary folder.
 * Bad input shows up as -1, 0, false or an empty string, so the tables mix good values with broken
 * ones.
 */
#include "playback/vault/MediaVaultFiles.h"

#include "foundation/fs/DFSFileHandle.h"
#include "playback/types/PlaybackLibrary.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TDateTime FilesAt(int Y, int Mo, int D, int H, int Mi, int S, int Ms) {
    return EncodeDateTime(Y, Mo, D, H, Mi, S, Ms);
}

// The slot number is twice the hour, plus one from minute 30 on, plus one: 13:47 gives 26 + 1 + 1
// = 28 and 23:59 gives 46 + 1 + 1 = 48. The rows at 00:29:59.999 and 00:30 pin the boundary to the
// millisecond.
TEST(MediaVaultFilenames, SlotsAndNames) {
    struct Case {
        TDateTime Timestamp;
        int Slot;
        const char* Name;
    };
    const Case Cases[] = {
        {FilesAt(2020, 9, 14, 0, 0, 0, 0), 1, "20200914_01.dix"},
        {FilesAt(2020, 9, 14, 0, 29, 59, 999), 1, "20200914_01.dix"},
        {FilesAt(2020, 9, 14, 0, 30, 0, 0), 2, "20200914_02.dix"},
        {FilesAt(2020, 9, 14, 13, 47, 12, 0), 28, "20200914_28.dix"},
        {FilesAt(2020, 9, 14, 23, 59, 59, 0), 48, "20200914_48.dix"},
        {FilesAt(1999, 1, 2, 23, 30, 0, 0), 48, "19990102_48.dix"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(TMediaVaultFilenameUtils::FilenameTimeIndex(C.Timestamp), C.Slot) << C.Name;
        EXPECT_EQ(TMediaVaultFilenameUtils::MakeFilename(C.Timestamp, mftIndex, 0, 0),
                  QString::fromLatin1(C.Name));
    }
    EXPECT_EQ(TMediaVaultFilenameUtils::MakeFilename(FilesAt(2020, 9, 14, 13, 47, 12, 0), mftData, 0, 0),
              QStringLiteral("20200914_28.dar"));
    // With both numbers zero, as above, the name has no suffix. Here the first is 1, so both are
    // written and the zero shows as 00.
    EXPECT_EQ(TMediaVaultFilenameUtils::MakeFilename(FilesAt(2020, 9, 14, 13, 47, 12, 0), mftIndex, 1, 0),
              QStringLiteral("20200914_28_01_00.dix"));
    // Numbers wider than their field keep every digit; a negative one keeps its sign.
    EXPECT_EQ(TMediaVaultFilenameUtils::MakeFilename(FilesAt(2020, 9, 14, 13, 47, 12, 0), mftIndex, 123, 7),
              QStringLiteral("20200914_28_123_07.dix"));
    EXPECT_EQ(TMediaVaultFilenameUtils::MakeFilename(FilesAt(2020, 9, 14, 13, 47, 12, 0), mftIndex, 1, -1),
              QStringLiteral("20200914_28_01_-1.dix"));
}

TEST(MediaVaultFilenames, ParsedDatesAndSlotStarts) {
    struct Case {
        const char* Name;
        TDateTime Date;
        TDateTime SlotStart;
    };
    const TDateTime Day = EncodeDate(2020, 9, 14);
    const TDateTime Slot28 = EncodeTime(13, 30, 0, 0);
    // Folders in front of the name are skipped, even one with a dot in it, but a closing slash
    // leaves no name to read. A six-digit date and blanks around the slot are accepted; seven
    // digits, a letter O for a zero and 29 February 2021 are not.
    const Case Cases[] = {
        {"20200914_28.dix", Day, Slot28},
        {"/some/folder/Indices/20200914_28.dix", Day, Slot28},
        {"/some/folder.d/20200914_28.dix", Day, Slot28},
        {"/some/20200914_28.dix/", -1.0, -1.0},
        {"200914_28.dix", Day, Slot28},
        {"20200914_28_01_00.dix", Day, Slot28},
        {"20200914_ 28 .dar", Day, Slot28},
        {"20200914_01.dix", Day, 0.0},
        {"20200914_48.dix", Day, EncodeTime(23, 30, 0, 0)},
        {"20200914_49.dix", Day, -1.0},
        {"20200914_00.dix", Day, -1.0},
        {"20200914_xx.dix", Day, -1.0},
        {"20200914.dix", Day, -1.0},
        {"20201331_01.dix", -1.0, 0.0},
        {"20210229_01.dix", -1.0, 0.0},
        {"2020091_01.dix", -1.0, 0.0},
        {"2O200914_01.dix", -1.0, 0.0},
        {"", -1.0, -1.0},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(TMediaVaultFilenameUtils::ReadFilenameDate(QString::fromLatin1(C.Name)), C.Date) << C.Name;
        EXPECT_EQ(TMediaVaultFilenameUtils::ReadFilenameTime(QString::fromLatin1(C.Name)), C.SlotStart)
            << C.Name;
    }
}

// Slot 28 runs from 13:30 up to, but not including, 14:00. A period ending exactly at 13:30 takes
// it in, and one ending a millisecond earlier does not.
TEST(MediaVaultFilenames, FilesInTimeRange) {
    const QString Slot28 = QStringLiteral("20200914_28.dix");
    const QString Slot29 = QStringLiteral("20200914_29.dix");
    struct Case {
        TPlaybackTimePeriod P;
        bool In28;
        bool In29;
    };
    // One period stays as constructed and the other gets dates without times; neither may cut a
    // slot out of 14 September.
    TPlaybackTimePeriod Open;
    TPlaybackTimePeriod DaysOnly;
    DaysOnly.InitialDate = EncodeDate(2020, 9, 14);
    DaysOnly.FinalDate = EncodeDate(2020, 9, 14);
    const Case Cases[] = {
        {PeriodOf(FilesAt(2020, 9, 14, 13, 59, 59, 0), FilesAt(2020, 9, 14, 14, 10, 0, 0)), true, true},
        // The last second of a slot still belongs to it.
        {PeriodOf(FilesAt(2020, 9, 14, 13, 59, 59, 500), FilesAt(2020, 9, 14, 14, 10, 0, 0)), true, true},
        {PeriodOf(FilesAt(2020, 9, 14, 13, 59, 59, 999), FilesAt(2020, 9, 14, 14, 10, 0, 0)), true, true},
        {PeriodOf(FilesAt(2020, 9, 14, 14, 0, 0, 0), FilesAt(2020, 9, 14, 14, 10, 0, 0)), false, true},
        {PeriodOf(FilesAt(2020, 9, 14, 13, 0, 0, 0), FilesAt(2020, 9, 14, 13, 30, 0, 0)), true, false},
        {PeriodOf(FilesAt(2020, 9, 14, 13, 0, 0, 0), FilesAt(2020, 9, 14, 13, 29, 59, 999)), false, false},
        {Open, true, true},
        {DaysOnly, true, true},
    };
    for (std::size_t i = 0; i < std::size(Cases); ++i) {
        EXPECT_EQ(TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(Slot28, Cases[i].P), Cases[i].In28)
            << i;
        EXPECT_EQ(TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(Slot29, Cases[i].P), Cases[i].In29)
            << i;
    }
    DaysOnly.InitialDate = EncodeDate(2020, 9, 15);
    DaysOnly.FinalDate = EncodeDate(2020, 9, 16);
    EXPECT_FALSE(TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(Slot28, DaysOnly));
    // The period that accepted both good names still refuses a name whose slot or date cannot be
    // parsed.
    EXPECT_FALSE(
        TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(QStringLiteral("20200914_49.dix"), Open));
    EXPECT_FALSE(
        TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(QStringLiteral("20201331_01.dix"), Open));
}

// Blanks around the root are trimmed and the result ends in one slash whether or not the caller
// gave it. Video uses the root itself, audio and metadata a subfolder, and the kind value 7 gives
// an empty path.
TEST(MediaVaultPaths, RootsOfEachKind) {
    EXPECT_EQ(TMediaVaultPathUtils::GetPath(mkVideo, QStringLiteral(" /exp/Cam1 ")),
              QStringLiteral("/exp/Cam1/"));
    EXPECT_EQ(TMediaVaultPathUtils::GetPath(mkAudio, QStringLiteral("/exp/Cam1/")),
              QStringLiteral("/exp/Cam1/Audio/"));
    EXPECT_EQ(TMediaVaultPathUtils::GetPath(mkMetadata, QStringLiteral("/exp/Cam1")),
              QStringLiteral("/exp/Cam1/Metadata/"));
    EXPECT_EQ(TMediaVaultPathUtils::GetPath(TMediaKind(7), QStringLiteral("/exp/Cam1")), QString());
    TMediaVaultMediaDir Dir;
    Dir.SetRootDir(QStringLiteral("/exp/Cam1"));
    EXPECT_EQ(Dir.Data, QStringLiteral("/exp/Cam1/Dados/"));
    EXPECT_EQ(Dir.Index, QStringLiteral("/exp/Cam1/Indices/"));
}

// Lays out a header field by field: 6 magic bytes, three 4-byte numbers and an 8-byte date, 26
// bytes in all. Appending the values one at a time keeps out the padding a struct could add. Magic
// must hold at least six characters.
QByteArray HeaderBytes(const char* Magic, std::int32_t Major, std::int32_t Minor, std::int32_t Release) {
    QByteArray Bytes(Magic, 6);
    for (std::int32_t V : {Major, Minor, Release})
        Bytes.append(reinterpret_cast<const char*>(&V), 4);
    const double Date = 44088;
    Bytes.append(reinterpret_cast<const char*>(&Date), 8);
    return Bytes;
}

// The three numbers combine as major * 100 + minor * 10 + release, and 120 is the version accepted
// here. So 1, 1, 10 gives 100 + 10 + 10 = 120 and passes, as does 0, 12, 0, while 1, 2, 1 gives
// 121 and is refused. The magic is compared with its letter case.
TEST(MediaVaultIndexFile, HeaderVersions) {
    struct Case {
        const char* Magic;
        int Major, Minor, Release;
        int Version;
    };
    const Case Cases[] = {
        {"KSVDB2", 1, 2, 0, 120}, {"KSVDB2", 1, 1, 10, 120}, {"KSVDB2", 1, 2, 1, -1},
        {"ksvdb2", 1, 2, 0, -1},  {"KSVDB1", 1, 2, 0, -1},   {"KSVDB2", 0, 12, 0, 120},
    };
    for (const Case& C : Cases) {
        const QByteArray Bytes = HeaderBytes(C.Magic, C.Major, C.Minor, C.Release);
        const TMediaVaultIndexHeaderInfo Info = ParseVaultIndexHeader(Bytes.constData(), Bytes.size());
        EXPECT_EQ(Info.Version, C.Version) << C.Magic << C.Major << C.Minor << C.Release;
        EXPECT_EQ(Info.FileDate, C.Version == 120 ? 44088.0 : -1.0);
    }
    // One byte short of a header whose content is otherwise good, so the length alone causes the
    // refusal.
    const QByteArray Short = HeaderBytes("KSVDB2", 1, 2, 0).left(25);
    EXPECT_EQ(ParseVaultIndexHeader(Short.constData(), Short.size()).Version, -1);
}

TEST(MediaVaultIndexFile, HeaderOnDiskRoundTripAndMissingFile) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("20200914_28.dix"));
    // Creates the empty file first, because the mode used below asks for reading and writing but
    // not for creation.
    QFile(Path).open(QIODevice::WriteOnly);
    {
        TDFSFileHandle Handle(Path, fmOpenReadWrite | fmShareDenyNone);
        EXPECT_TRUE(WriteVaultIndexHeader(Handle, FilesAt(2020, 9, 14, 13, 47, 12, 0)));
    }
    const TMediaVaultIndexHeaderInfo Info = ReadVaultIndexHeader(Path, nullptr);
    EXPECT_EQ(Info.Version, 120);
    // The time of day given to the writer, 13:47:12, is dropped: the header stores the day alone.
    EXPECT_EQ(Info.FileDate, EncodeDate(2020, 9, 14));
    EXPECT_EQ(ReadVaultIndexHeader(Dir.filePath(QStringLiteral("missing.dix")), nullptr).Version, -1);
}

// A size counts records only if the bytes after the 26-byte header divide evenly by 69. 233 bytes
// give 3 records, but 243 give 0 rather than 3, so a torn tail makes the whole file count as
// empty.
TEST(MediaVaultIndexFile, RecordCountsOnlyForWholeSizes) {
    EXPECT_EQ(MediaVaultRecordCountForSize(26 + 69 * 3), 3);
    EXPECT_EQ(MediaVaultRecordCountForSize(26 + 69 * 3 + 10), 0);
    EXPECT_EQ(MediaVaultRecordCountForSize(26), 0);
    EXPECT_EQ(MediaVaultRecordCountForSize(25), 0);
    EXPECT_EQ(MediaVaultRecordCountForSize(-1), 0);
}

TEST(MediaVaultIndexFile, RecordFieldsAndWatermarkLength) {
    TMediaVaultIndexRecordData Data;
    std::memset(&Data, 0, sizeof(Data));
    EXPECT_FALSE(Data.ValidateHeader());
    Data.PrepareHeader();
    EXPECT_TRUE(Data.ValidateHeader());
    // A watermark must be exactly 32 characters. The refused one of 31 leaves the zeroed field
    // untouched, so no partial value is stored.
    EXPECT_FALSE(Data.SetWatermark(AnsiString(31, 'A')));
    EXPECT_EQ(Data.Watermark[0], 0);
    EXPECT_TRUE(Data.SetWatermark(AnsiString(32, 'B')));
    // Both values carry a part that must be ignored. The timestamp takes the whole days of
    // FrameDate and the fraction of FrameTime: 44088 + 0.25 = 44088.25, which a double holds
    // exactly.
    Data.FrameDate = 44088.9;
    Data.FrameTime = 3.25;
    Data.DataOffset = 1234567890123;
    Data.DataLen = 77;
    Data.FrameType = 301;

    TMediaVaultRecord Record;
    Record.IndexFileName = QStringLiteral("kept.dix");
    Record.DataStream = "bytes";
    Data.ToMediaVaultRecord(mkAudio, Record, TMediaVaultIndexRecordData::ctKeepOtherFields);
    EXPECT_EQ(Record.IndexFileName, QStringLiteral("kept.dix"));
    EXPECT_EQ(Record.Timestamp, 44088.25);
    EXPECT_EQ(Record.Watermark, AnsiString(32, 'B'));
    EXPECT_EQ(Record.DataOffset, 1234567890123);
    EXPECT_EQ(Record.FrameSize, 77);
    EXPECT_TRUE(Record.IsInitFrame()); // audio
    // Clearing first empties the index file name but leaves DataStream alone, so frame bytes
    // already in the record survive a new conversion.
    Data.ToMediaVaultRecord(mkVideo, Record, TMediaVaultIndexRecordData::ctClearFirst);
    EXPECT_TRUE(Record.IndexFileName.isEmpty());
    EXPECT_EQ(Record.DataStream, QByteArray("bytes"));
    EXPECT_FALSE(Record.IsInitFrame()); // H.264 P frame
    Data.FrameType = 300;
    Data.ToMediaVaultRecord(mkVideo, Record, TMediaVaultIndexRecordData::ctClearFirst);
    EXPECT_TRUE(Record.IsInitFrame());
}

} // namespace

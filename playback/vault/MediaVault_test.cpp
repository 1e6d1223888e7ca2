/*
 * Runs the vault end to end on temporary folders: frames go in through the writer, land in one
 * data file and one index file per half-hour slot, and come back through the reader. Expected
 * results come from a fixture index, from a parser that reads raw byte offsets, or from a second
 * vault written in another way. Writing is often done in an inner scope, so that the writing vault
 * is gone before its files are compared, altered or read. A reader returns records only between
 * Open and Close, and its record numbers count from the start of that session.
 */
#include "playback/vault/MediaVault.h"

#include "playback/types/PlaybackTimePeriodTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>

namespace {

constexpr std::int32_t H264Key = 300;
constexpr std::int32_t H264P = 301;

// Fixes the day, so the hour and minute alone choose the file: 10:00 falls in slot 21 and 13:47 in
// slot 28 of 20200914.
TDateTime At(int H, int M, int S, int Ms) {
    return EncodeDateTime(2020, 9, 14, H, M, S, Ms);
}

// A file that cannot be opened gives an empty array, not a failure. Comparing two such results
// would pass, so callers that compare files need to know that the file exists or has content.
QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    File.open(QIODevice::ReadOnly);
    return File.readAll();
}

// Creates the parent folders, so a vault can be laid out by hand before any TMediaVault has
// touched the folder. Truncating matters when a shorter index replaces a longer one.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    File.open(QIODevice::WriteOnly | QIODevice::Truncate);
    File.write(Bytes);
}

// Writes one frame directly, without the writer's frame buffer. The frame only points at the
// caller's bytes, which stay alive for the length of the call.
bool Record(TMediaVault& Vault, TDateTime Timestamp, std::int32_t FrameType, const QByteArray& Bytes) {
    TMediaFrame Frame;
    Frame.Data = reinterpret_cast<const std::uint8_t*>(Bytes.constData());
    Frame.Len = std::int32_t(Bytes.size());
    Frame.Timestamp = Timestamp;
    Frame.MediaKind = Vault.MediaKind();
    Frame.RawFrameType = FrameType;
    return Vault.Writer().RecordMediaFrame(Frame);
}

// A reader written apart from the vault's: the index fields straight from their byte offsets.
struct TParsedRecord {
    QByteArray Header;
    double Date;
    double Time;
    QByteArray Watermark;
    std::int64_t Offset;
    std::uint32_t Len;
    std::uint32_t Type;
};

// A record is 5 + 8 + 8 + 32 + 8 + 4 + 4 = 69 bytes: mark, date, time, watermark, offset, length
// and type. The loop starts after the 26-byte file header, which it does not check, and drops an
// incomplete record at the end.
std::vector<TParsedRecord> ParseIndex(const QByteArray& Index) {
    std::vector<TParsedRecord> Records;
    for (qsizetype At = 26; At + 69 <= Index.size(); At += 69) {
        TParsedRecord R;
        const char* P = Index.constData() + At;
        R.Header = QByteArray(P, 5);
        // Copied with memcpy because the fields are packed: the date starts at byte 5 of the
        // record, where a double cannot be assumed to be aligned.
        std::memcpy(&R.Date, P + 5, 8);
        std::memcpy(&R.Time, P + 13, 8);
        R.Watermark = QByteArray(P + 21, 32);
        std::memcpy(&R.Offset, P + 53, 8);
        std::memcpy(&R.Len, P + 61, 4);
        std::memcpy(&R.Type, P + 65, 4);
        Records.push_back(R);
    }
    return Records;
}

TPlaybackTimePeriod Everything() {
    return PeriodOf(At(0, 0, 0, 0), At(23, 59, 59, 999));
}

// Each test gets its own temporary folder, removed with the fixture. The path helpers only build
// names; the folders below Root() appear once a vault or WriteAll creates them.
class MediaVaultTest : public ::testing::Test {
protected:
    QString Root() const { return Dir.path() + QStringLiteral("/Cam1"); }
    QString IndexPath(const char* Name) const {
        return Root() + QStringLiteral("/Indices/") + QString::fromLatin1(Name);
    }
    QString DataPath(const char* Name) const {
        return Root() + QStringLiteral("/Dados/") + QString::fromLatin1(Name);
    }

    QTemporaryDir Dir;
};

TEST_F(MediaVaultTest, WriterProducesTheGoldenIndex) {
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        ASSERT_TRUE(Record(Vault, At(13, 47, 12, 0), H264Key, "ABCDE"));
        ASSERT_TRUE(Record(Vault, At(13, 47, 12, 40), H264P, "xyz"));
    }
    // Hexadecimal, so that a failure shows the differing bytes.
    EXPECT_EQ(
        ReadAll(IndexPath("20200914_28.dix")).toHex().toStdString(),
        ReadAll(QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/golden_two_records.dix")).toHex().toStdString());
    // The data file holds the frames back to back with nothing between them; where one ends and
    // the next begins is known from the offset and length in the index.
    EXPECT_EQ(ReadAll(DataPath("20200914_28.dar")), QByteArray("ABCDExyz"));
}

// The mirror of the writer test: the files are put in place by hand, so an error shared by writer
// and reader cannot hide.
TEST_F(MediaVaultTest, ReaderReadsAVaultBuiltByHand) {
    WriteAll(IndexPath("20200914_28.dix"),
             ReadAll(QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/golden_two_records.dix")));
    WriteAll(DataPath("20200914_28.dar"), "ABCDExyz");
    TMediaVault Vault(mkVideo, Root(), nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 2);
    TMediaVaultRecord R;
    ASSERT_EQ(Vault.Reader().RetrieveRecord(1, TCountFPS::cfYes, TReadNeighbors::rnYes,
                                            TCheckWatermark::cwYes, R, rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, QByteArray("xyz"));
    EXPECT_TRUE(R.ValidWatermark);
    // Both frames lie in the second 13:47:12, so the rate is 2 although only one record was asked
    // for. A missing neighbour is reported as -1.0, as for the last record here.
    EXPECT_EQ(R.FPS, 2);
    EXPECT_EQ(R.FrameType, H264P);
    EXPECT_EQ(R.IndexFileName, QStringLiteral("20200914_28.dix"));
    // Compared in whole milliseconds, since a time rebuilt from separate date and time doubles may
    // differ in its last bits.
    EXPECT_EQ(DateTimeToMilliseconds(R.PriorRecordTimestamp), DateTimeToMilliseconds(At(13, 47, 12, 0)));
    EXPECT_EQ(R.NextRecordTimestamp, -1.0);
}

// After Close the reader must have no records and no open files, and must answer with an error or
// -1 instead of using what it held before. The second Open has to restore full reading, data and
// watermark included.
TEST_F(MediaVaultTest, AClosedReaderReadsNothingUntilItIsOpenedAgain) {
    WriteAll(IndexPath("20200914_28.dix"),
             ReadAll(QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/golden_two_records.dix")));
    WriteAll(DataPath("20200914_28.dar"), "ABCDExyz");
    TMediaVault Vault(mkVideo, Root(), nullptr);
    TMediaVaultReader& Reader = Vault.Reader();
    ASSERT_EQ(Reader.Open(Everything()), 2);
    Reader.Close();
    EXPECT_EQ(Reader.RecordCount(), 0);
    EXPECT_EQ(Reader.OpenFileCount(), 0);
    TMediaVaultRecord R;
    EXPECT_EQ(Reader.RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, R,
                                    rmRecordAndData),
              rrErrorReading);
    EXPECT_EQ(Reader.LocateRecord(At(13, 47, 12, 0), rlmNext), -1);
    ASSERT_EQ(Reader.Open(Everything()), 2);
    ASSERT_EQ(Reader.RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwYes, R,
                                    rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, QByteArray("ABCDE"));
    EXPECT_TRUE(R.ValidWatermark);
}

// 13:59:59.900 belongs to slot 28 and 14:00:00.100 to slot 29, so one writer has to change files
// between two frames 200 ms apart.
TEST_F(MediaVaultTest, FramesAcrossASlotBoundaryGoToTheirOwnFiles) {
    {
        TMediaVault Vault(mkAudio, Dir.path() + QStringLiteral("/Cam1/Audio"), nullptr);
        ASSERT_TRUE(Record(Vault, At(13, 59, 59, 900), 100, "first"));
        ASSERT_TRUE(Record(Vault, At(14, 0, 0, 100), 100, "second"));
        ASSERT_TRUE(Record(Vault, At(14, 0, 0, 200), 100, "third"));
    }
    const QString Audio = Dir.path() + QStringLiteral("/Cam1/Audio/");
    const auto Slot28 = ParseIndex(ReadAll(Audio + QStringLiteral("Indices/20200914_28.dix")));
    const auto Slot29 = ParseIndex(ReadAll(Audio + QStringLiteral("Indices/20200914_29.dix")));
    ASSERT_EQ(Slot28.size(), 1u);
    ASSERT_EQ(Slot29.size(), 2u);
    EXPECT_EQ(Slot29[1].Header, QByteArray("-REG-"));
    // Offsets start again in each data file: "second" takes bytes 0 to 5 of slot 29, so "third"
    // starts at 6 and is 5 bytes long.
    EXPECT_EQ(Slot29[1].Offset, 6);
    EXPECT_EQ(Slot29[1].Len, 5u);
    EXPECT_EQ(Slot29[1].Type, 100u);
    EXPECT_EQ(Slot29[1].Date, EncodeDate(2020, 9, 14));
    EXPECT_EQ(ReadAll(Audio + QStringLiteral("Dados/20200914_29.dar")), QByteArray("secondthird"));

    // Each file's chain starts afresh: the first record of slot 29 checks with slot 28 deleted.
    QFile::remove(Audio + QStringLiteral("Indices/20200914_28.dix"));
    TMediaVault Vault(mkAudio, Audio, nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 2);
    for (int i = 0; i < 2; ++i) {
        TMediaVaultRecord R;
        ASSERT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwYes, R, rmRecordAndData),
                  rrOK);
        EXPECT_TRUE(R.ValidWatermark) << i;
    }
}

// Shows how far a change reaches. Altering a block or an index field still lets the record be read
// with rrOK; only ValidWatermark reports the change. Callers must therefore look at both.
TEST_F(MediaVaultTest, TamperedBlockOrIndexFieldFailsTheWatermark) {
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(
                Record(Vault, At(10, 0, i, 0), i == 0 ? H264Key : H264P, QByteArray(10, char('a' + i))));
    }
    QByteArray Data = ReadAll(DataPath("20200914_21.dar"));
    // Every frame is 10 bytes long, so byte 15 lies in the block of record 1, which covers bytes
    // 10 to 19.
    Data[15] = 'X'; // record 1
    WriteAll(DataPath("20200914_21.dar"), Data);
    QByteArray Index = ReadAll(IndexPath("20200914_21.dix"));
    // 300 and 301 differ only in their low byte, so replacing this one byte turns the stored P
    // frame into a key frame.
    Index[26 + 69 * 2 + 65] = char(H264Key & 0xFF); // record 2's frame type
    WriteAll(IndexPath("20200914_21.dix"), Index);

    TMediaVault Vault(mkVideo, Root(), nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 4);
    std::vector<bool> Valid;
    for (int i = 0; i < 4; ++i) {
        TMediaVaultRecord R;
        ASSERT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwYes, R, rmRecordAndData),
                  rrOK);
        Valid.push_back(R.ValidWatermark);
    }
    // Record 3 was not touched. It fails because its watermark also covers the record before it,
    // and record 2 was altered.
    EXPECT_EQ(Valid, (std::vector<bool>{true, false, false, false}));
}

// Gives the tests four video records: 0 at 0.1 s (key), 1 at 0.9 s (P), 2 at 3 s (P) and 3 at 4 s
// (key), all after 10:00:00. The gap between 1 and 2 and the two frames sharing a second are what
// the location tests depend on.
class LocateTest : public MediaVaultTest {
protected:
    void SetUp() override {
        TMediaVault Writer(mkVideo, Root(), nullptr);
        ASSERT_TRUE(Record(Writer, At(10, 0, 0, 100), H264Key, "a"));
        ASSERT_TRUE(Record(Writer, At(10, 0, 0, 900), H264P, "b"));
        ASSERT_TRUE(Record(Writer, At(10, 0, 3, 0), H264P, "c"));
        ASSERT_TRUE(Record(Writer, At(10, 0, 4, 0), H264Key, "d"));
    }
};

TEST_F(LocateTest, LocateRecordTable) {
    TMediaVault Vault(mkVideo, Root(), nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 4);
    struct Case {
        TDateTime T;
        TPlaybackRecordLocateMethod Method;
        std::int64_t Index;
    };
    // A time before the first record gives 0 and one after the last gives 3, whichever direction
    // is asked for. In the gap, 10:00:02 gives 1 backwards and 2 forwards. Asking backwards at 0.5
    // s gives record 1, although it lies at 0.9 s: a later record of the same second still counts
    // as prior.
    const Case Cases[] = {
        {At(10, 0, 0, 500), rlmPrior, 1}, {At(10, 0, 1, 500), rlmPrior, 1}, {At(9, 59, 59, 0), rlmPrior, 0},
        {At(9, 59, 59, 0), rlmNext, 0},   {At(10, 0, 0, 500), rlmNext, 1},  {At(10, 0, 2, 0), rlmNext, 2},
        {At(10, 0, 2, 0), rlmPrior, 1},   {At(11, 0, 0, 0), rlmNext, 3},    {At(11, 0, 0, 0), rlmPrior, 3},
        {At(10, 0, 3, 0), rlmPrior, 2},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Vault.Reader().LocateRecord(C.T, C.Method), C.Index) << C.T << " " << int(C.Method);
    // The cast chooses the overload that takes a record number instead of a time. The search steps
    // over P frames: back from 2 passes 1 and ends at 0, forward from 1 passes 2 and ends at 3.
    EXPECT_EQ(Vault.Reader().GetNextKeyFrameIndex(std::int64_t(2), rlmPrior), 0);
    EXPECT_EQ(Vault.Reader().GetNextKeyFrameIndex(std::int64_t(1), rlmNext), 3);
    // The time is first located backwards, which gives the P frame at 3 s, and the key-frame
    // search then goes on back to record 0.
    EXPECT_EQ(Vault.Reader().GetNextKeyFrameIndex(At(10, 0, 3, 500), rlmPrior), 0);

    // A root folder that does not exist is an empty vault, not an error: Open gives 0 and the
    // searches give -1.
    TMediaVault Empty(mkVideo, Dir.path() + QStringLiteral("/none"), nullptr);
    EXPECT_EQ(Empty.Reader().Open(Everything()), 0);
    EXPECT_EQ(Empty.Reader().LocateRecord(At(10, 0, 0, 0), rlmNext), -1);
    EXPECT_EQ(Empty.Reader().GetNextKeyFrameIndex(At(10, 0, 0, 0), rlmNext), -1);
}

TEST_F(LocateTest, SessionStartsAtAKeyFrameAndReadsNothingOutsideIt) {
    TMediaVault Vault(mkVideo, Root(), nullptr);
    // From 10:00:00.500: the first record not before it is a P frame, so the session starts at the
    // next key frame; the final time's second keeps its earlier records.
    ASSERT_EQ(Vault.Reader().Open(PeriodOf(At(10, 0, 0, 500), At(10, 0, 4, 500))), 1);
    // The session's record 0 is loaded record 3, so numbers passed to the reader are shifted by
    // StartIndex.
    EXPECT_EQ(Vault.Reader().StartIndex(), 3);
    TMediaVaultRecord R;
    EXPECT_EQ(Vault.Reader().RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                            R, rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, QByteArray("d"));
    // With a start index of 3, the numbers -1 and -3 would land on loaded records 2 and 0, which
    // exist but lie before the session. They must be refused just like 1, which lies past its end.
    for (const std::int64_t Outside : {std::int64_t(-1), std::int64_t(1), std::int64_t(-3)})
        EXPECT_EQ(Vault.Reader().RetrieveRecord(Outside, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwNo, R, rmRecordOnly),
                  rrErrorReading)
            << Outside;

    // An audio-like start: the slot search failing on a damaged record skips nothing.
    QByteArray Index = ReadAll(IndexPath("20200914_21.dix"));
    // Damages the mark of record 2, the first record at or after 10:00:03, so that the search for
    // the start time meets a record it cannot read.
    Index[26 + 69 * 2] = 'X';
    WriteAll(IndexPath("20200914_21.dix"), Index);
    TMediaVault Damaged(mkVideo, Root(), nullptr);
    Damaged.Reader().Open(PeriodOf(At(10, 0, 3, 500), At(10, 0, 5, 0)));
    EXPECT_EQ(Damaged.Reader().StartIndex(), 0);
}

// What reading loaded record N must answer, computed from the index bytes alone: the frame rate
// counts the records of the same file around it that can be read and fall in its second, the
// neighbours are the loaded records before and after it.
struct TExpectedRecord {
    // Whether the record's five-byte mark is intact. If it is not, the read must fail and the
    // other fields are not compared.
    bool Readable = false;
    // The watermark checks when the record before it in its file (if any) can be read.
    bool Valid = false;
    std::int64_t Time = 0;
    std::int32_t FPS = 0;
    // Times of the neighbours in milliseconds; -1 means there is no neighbour or that it cannot be
    // read.
    std::int64_t Prior = -1;
    std::int64_t Next = -1;
};

// Takes the files in the order in which the reader is expected to load them, flattens them into
// one list and derives each answer from that list. It works by plain counting, with nothing kept
// between records, so it can serve as a reference for a reader that keeps state.
std::vector<TExpectedRecord> ExpectedRecords(const std::vector<QByteArray>& IndexFiles) {
    struct TLoaded {
        std::size_t File;
        bool Readable;
        std::int64_t Time;
    };
    std::vector<TLoaded> Loaded;
    for (std::size_t F = 0; F < IndexFiles.size(); ++F)
        for (const TParsedRecord& R : ParseIndex(IndexFiles[F])) {
            // Joins the day of one field with the time fraction of the other, the same rule by
            // which an index record becomes a timestamp.
            const TDateTime T = std::trunc(R.Date) + (R.Time - std::trunc(R.Time));
            Loaded.push_back({F, R.Header == "-REG-", DateTimeToMilliseconds(T)});
        }
    std::vector<TExpectedRecord> Expected(Loaded.size());
    const auto n = std::int64_t(Loaded.size());
    for (std::int64_t N = 0; N < n; ++N) {
        const TLoaded& L = Loaded[std::size_t(N)];
        TExpectedRecord& E = Expected[std::size_t(N)];
        E.Readable = L.Readable;
        E.Time = L.Time;
        // The watermark chain begins anew in each file, so the first record of a file needs no
        // readable predecessor.
        const bool FirstOfFile = N == 0 || Loaded[std::size_t(N - 1)].File != L.File;
        E.Valid = L.Readable && (FirstOfFile || Loaded[std::size_t(N - 1)].Readable);
        // A record belongs to the run if it is in the same file, readable and in the same whole
        // second. The two loops below stop at the first record that fails this, so a damaged
        // record ends the count even if more frames of that second follow it.
        const auto SameRun = [&](std::int64_t M) {
            return M >= 0 && M < n && Loaded[std::size_t(M)].File == L.File &&
                   Loaded[std::size_t(M)].Readable && Loaded[std::size_t(M)].Time / 1000 == L.Time / 1000;
        };
        E.FPS = 1;
        for (std::int64_t M = N - 1; SameRun(M); --M)
            ++E.FPS;
        for (std::int64_t M = N + 1; SameRun(M); ++M)
            ++E.FPS;
        // Unlike the frame rate, neighbours cross file borders. A damaged neighbour gives -1; the
        // search does not go on to a readable record beyond it.
        if (N > 0 && Loaded[std::size_t(N - 1)].Readable)
            E.Prior = Loaded[std::size_t(N - 1)].Time;
        if (N + 1 < n && Loaded[std::size_t(N + 1)].Readable)
            E.Next = Loaded[std::size_t(N + 1)].Time;
    }
    return Expected;
}

class ReadOrderTest : public MediaVaultTest {
protected:
    // Slot 28: seconds of 5 and 3 frames, a gap of two seconds, a second of 10 frames with a
    // damaged record in it; then a file of another stream of the same slot holding the first 7 of
    // those records, so the same seconds count differently in two files; then slot 29: seconds of
    // 4 and 2 frames.
    void SetUp() override {
        TMediaVault Writer(mkVideo, Root(), nullptr);
        // Spreads the frames evenly over one second, with a key frame first: 3 frames fall at 0,
        // 333 and 666 ms. Each frame has its own length and letter, so a wrong offset or length
        // gives other bytes.
        const auto Second = [&](int H, int M, int S, int Frames) {
            for (int i = 0; i < Frames; ++i)
                ASSERT_TRUE(Record(Writer, At(H, M, S, i * 1000 / Frames), i == 0 ? H264Key : H264P,
                                   QByteArray(10 + i, char('a' + i))));
        };
        Second(13, 59, 55, 5);
        Second(13, 59, 56, 3);
        Second(13, 59, 59, 10);
        Second(14, 0, 0, 4);
        Second(14, 0, 1, 2);
        QByteArray Index = ReadAll(IndexPath("20200914_28.dix"));
        // Record 12 is the fifth of the ten frames at 13:59:59, which leaves four readable frames
        // before it and five after it.
        Index[26 + 69 * (5 + 3 + 4)] = 'X';
        WriteAll(IndexPath("20200914_28.dix"), Index);
        // Cutting after 7 whole records keeps the size valid. The copied records keep their
        // offsets, so the data file is copied along under the matching name.
        WriteAll(IndexPath("20200914_28_00_01.dix"), Index.left(26 + 69 * 7));
        WriteAll(DataPath("20200914_28_00_01.dar"), ReadAll(DataPath("20200914_28.dar")));
    }

    // Reads the index files again on each call, so it also reflects records appended since the
    // last call. The order, with the suffixed file between the two slots, must match the numbering
    // the reader uses.
    std::vector<TExpectedRecord> Expected() const {
        return ExpectedRecords({ReadAll(IndexPath("20200914_28.dix")),
                                ReadAll(IndexPath("20200914_28_00_01.dix")),
                                ReadAll(IndexPath("20200914_29.dix"))});
    }

    // Reads one record with frame rate, neighbours and data and compares it with the reference. A
    // failed assertion leaves only this function, so the caller goes on to its next record.
    static void ExpectRead(TMediaVaultReader& Reader, std::int64_t Index, const TExpectedRecord& E,
                           TCheckWatermark Check) {
        TMediaVaultRecord R;
        const TMediaVaultReadResult Result =
            Reader.RetrieveRecord(Index, TCountFPS::cfYes, TReadNeighbors::rnYes, Check, R, rmRecordAndData);
        if (!E.Readable) {
            EXPECT_EQ(Result, rrErrorReading);
            return;
        }
        ASSERT_EQ(Result, rrOK);
        EXPECT_EQ(DateTimeToMilliseconds(R.Timestamp), E.Time);
        EXPECT_EQ(R.FPS, E.FPS);
        // The reader marks a missing neighbour with a negative time, which is mapped to -1 before
        // it can be converted to milliseconds.
        EXPECT_EQ(R.PriorRecordTimestamp < 0 ? -1 : DateTimeToMilliseconds(R.PriorRecordTimestamp), E.Prior);
        EXPECT_EQ(R.NextRecordTimestamp < 0 ? -1 : DateTimeToMilliseconds(R.NextRecordTimestamp), E.Next);
        // Without the check, ValidWatermark is not part of the answer and is left uncompared.
        if (Check == TCheckWatermark::cwYes) {
            EXPECT_EQ(R.ValidWatermark, E.Valid);
        }
    }
};

// The reader may keep results between reads, so the answer for a record must be the same however
// it is reached. Each order is run on a fresh vault, once with and once without the watermark
// check, and each read is compared with the reference.
TEST_F(ReadOrderTest, FrameRatesAndNeighboursDoNotDependOnTheReadingOrder) {
    const std::vector<TExpectedRecord> Expected = this->Expected();
    // 18 records in the first file of slot 28, 7 in the second and 4 + 2 = 6 in slot 29.
    ASSERT_EQ(Expected.size(), 31u);
    // The damaged record splits its second: the records before it and after it count apart.
    EXPECT_EQ(Expected[8].FPS, 4);
    EXPECT_EQ(Expected[13].FPS, 5);
    EXPECT_EQ(Expected[11].Next, -1);
    // The second cut short in the other stream's file counts only its own records there.
    EXPECT_EQ(Expected[5].FPS, 3);
    // Record 23 is the copy of record 5. Its file ends after seven records, so the second with
    // three frames has only two of them there.
    EXPECT_EQ(Expected[18 + 5].FPS, 2);

    std::vector<std::int64_t> Forward(Expected.size());
    std::iota(Forward.begin(), Forward.end(), 0);
    std::vector<std::int64_t> Backward(Forward.rbegin(), Forward.rend());
    std::vector<std::int64_t> Shuffled = Forward;
    // The fixed seed makes the shuffled order repeatable, so a failure can be run again.
    std::mt19937 Random(14);
    std::shuffle(Shuffled.begin(), Shuffled.end(), Random);
    // Steps back and forth by one and two, as frame stepping and key-frame searches do.
    std::vector<std::int64_t> Stepping;
    // For i = 2 this reads 2, 1, 3, 0, 4, 2. Starting at 2 and stopping two short of the end keeps
    // i - 2 and i + 2 within the session.
    for (std::int64_t i = 2; i + 2 < std::int64_t(Expected.size()); i += 3)
        Stepping.insert(Stepping.end(), {i, i - 1, i + 1, i - 2, i + 2, i});
    // Between the two files of slot 28, record by record.
    std::vector<std::int64_t> Alternating;
    // i and 18 + i are the same frame in two files, with equal timestamps. A result kept by time
    // alone would give record 23 the frame rate of record 5.
    for (std::int64_t i = 0; i < 7; ++i)
        Alternating.insert(Alternating.end(), {i, 18 + i});
    const std::pair<const char*, const std::vector<std::int64_t>&> Orders[] = {{"forward", Forward},
                                                                               {"backward", Backward},
                                                                               {"shuffled", Shuffled},
                                                                               {"stepping", Stepping},
                                                                               {"alternating", Alternating}};
    for (const auto& [Name, Order] : Orders) {
        for (const TCheckWatermark Check : {TCheckWatermark::cwNo, TCheckWatermark::cwYes}) {
            SCOPED_TRACE(std::string(Name) + (Check == TCheckWatermark::cwYes ? " with" : " without") +
                         " the watermark check");
            TMediaVault Vault(mkVideo, Root(), nullptr);
            ASSERT_EQ(Vault.Reader().Open(Everything()), std::int64_t(Expected.size()));
            for (const std::int64_t Index : Order) {
                SCOPED_TRACE(Index);
                ExpectRead(Vault.Reader(), Index, Expected[std::size_t(Index)], Check);
            }
            // Opening another period numbers the records anew: nothing read before may answer.
            ASSERT_EQ(Vault.Reader().Open(PeriodOf(At(14, 0, 0, 0), At(14, 0, 5, 0))), 6);
            // The reference is built from slot 29 alone, so its record 0 has no prior neighbour,
            // although slot 28 holds earlier frames on disk.
            const std::vector<TExpectedRecord> Later =
                ExpectedRecords({ReadAll(IndexPath("20200914_29.dix"))});
            for (const std::int64_t Index : {0, 1, 5, 4, 2, 3}) {
                SCOPED_TRACE(Index);
                ExpectRead(Vault.Reader(), Index, Later[std::size_t(Index)], Check);
            }
        }
    }
}

// Covers playback of a recording that is still being written: which answers may change while a
// session is open, and which only after the next Open.
TEST_F(ReadOrderTest, RecordsWrittenWhileReadingCountInTheLastSecond) {
    const std::int64_t Opened = std::int64_t(Expected().size());
    TMediaVault Vault(mkVideo, Root(), nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), Opened);
    // Reading everything first gives the reader the chance to keep the old count of the last
    // second, which the later reads must not return.
    for (std::int64_t i = 0; i < Opened; ++i)
        ExpectRead(Vault.Reader(), i, Expected()[std::size_t(i)], TCheckWatermark::cwYes);

    // A live recording appends to the last file; the session keeps its records, but the second
    // they share grows, and so does its frame rate.
    {
        // A second vault on the same folder writes while the first still has its session open.
        TMediaVault Live(mkVideo, Root(), nullptr);
        ASSERT_TRUE(Record(Live, At(14, 0, 1, 700), H264P, "late"));
        ASSERT_TRUE(Record(Live, At(14, 0, 1, 900), H264P, "later"));
    }
    const std::vector<TExpectedRecord> Grown = Expected();
    ASSERT_EQ(std::int64_t(Grown.size()), Opened + 2);
    for (const std::int64_t i : {Opened - 1, Opened - 2, Opened - 1}) {
        SCOPED_TRACE(i);
        TExpectedRecord E = Grown[std::size_t(i)];
        // The last second held two frames, at 0 and 500 ms; the ones at 700 and 900 ms bring it to
        // four. Both old records of that second must report the new rate.
        EXPECT_EQ(E.FPS, 4);
        // Loaded records end where the session was opened.
        if (i == Opened - 1)
            E.Next = -1;
        ExpectRead(Vault.Reader(), i, E, TCheckWatermark::cwYes);
    }

    // Opening again takes the new records in, with their bytes from the data file that grew.
    ASSERT_EQ(Vault.Reader().Open(Everything()), Opened + 2);
    for (const std::int64_t i : {Opened - 1, Opened, Opened + 1}) {
        SCOPED_TRACE(i);
        ExpectRead(Vault.Reader(), i, Grown[std::size_t(i)], TCheckWatermark::cwYes);
    }
    TMediaVaultRecord R;
    ASSERT_EQ(Vault.Reader().RetrieveRecord(Opened + 1, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                            TCheckWatermark::cwNo, R, rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, "later");
}

// After a crash an index may end in half a record or hold damaged marks. Each case damages a file
// of five records, writes one more frame and checks that the earlier records kept their bytes and
// that the new frame is the last one.
TEST_F(MediaVaultTest, CrashRepairNeverOverwritesIntactRecords) {
    struct Case {
        const char* Name;
        int Cut;             // bytes dropped from the end of a file of five records
        int DamagedHeader;   // record whose "-REG-" is damaged, or -1
        bool DamageFileHead; // the 26-byte header
        int Expected;        // records after one more write
    };
    // Cutting 40 of the last 69 bytes leaves a torn record, which the next write replaces: 4 + 1 =
    // 5. In the other two cases the size is still whole, so nothing is dropped and the new record
    // makes 6, even when the mark of record 4 is damaged.
    const Case Cases[] = {
        {"cut mid-record", 40, -1, false, 5},
        {"damaged last header", 0, 4, false, 6},
        {"bad file header", 0, -1, true, 6},
    };
    for (const Case& C : Cases) {
        QTemporaryDir Temp;
        const QString Root = Temp.path() + QStringLiteral("/Cam");
        {
            TMediaVault Vault(mkVideo, Root, nullptr);
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(Record(Vault, At(10, 0, i, 0), H264Key, QByteArray(4, char('0' + i))));
        }
        const QString Path = Root + QStringLiteral("/Indices/20200914_21.dix");
        QByteArray Index = ReadAll(Path);
        const QByteArray Original = Index;
        Index.chop(C.Cut);
        if (C.DamagedHeader >= 0)
            Index[26 + 69 * C.DamagedHeader] = '#';
        if (C.DamageFileHead)
            Index[0] = 'X';
        WriteAll(Path, Index);
        {
            TMediaVault Vault(mkVideo, Root, nullptr);
            // The torn file has a size that is not a whole number of records, so the reader sees
            // none of them until the writer has repaired it. A damaged mark or file header does
            // not change the count of 5.
            EXPECT_EQ(Vault.Reader().Open(Everything()), C.Cut ? 0 : 5) << C.Name;
            ASSERT_TRUE(Record(Vault, At(10, 0, 9, 0), H264Key, "new")) << C.Name;
        }
        const QByteArray After = ReadAll(Path);
        const int Kept = C.Cut ? 4 : 5;
        // Compares the records before the last kept one. With a damaged mark that leaves out
        // record 4, whose bytes differ from the original on purpose.
        EXPECT_EQ(After.mid(26, 69 * (Kept - 1)), Original.mid(26, 69 * (Kept - 1))) << C.Name;
        // Compared with the index as it was before the damage, so in the last case this shows that
        // the write also restored the file header.
        EXPECT_EQ(After.left(26), Original.left(26)) << C.Name;
        TMediaVault Vault(mkVideo, Root, nullptr);
        ASSERT_EQ(Vault.Reader().Open(Everything()), C.Expected) << C.Name;
        TMediaVaultRecord R;
        ASSERT_EQ(Vault.Reader().RetrieveRecord(C.Expected - 1, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwNo, R, rmRecordAndData),
                  rrOK);
        EXPECT_EQ(R.DataStream, QByteArray("new")) << C.Name;
    }
}

// With several roots the choice is made per file, not per record. Both folders have slot 21, so
// the file in the first root is used and the second frame of B's slot 21 is not read; slot 23
// exists only in B and is added. That makes 2 records, not 4.
TEST_F(MediaVaultTest, SameFileInTwoRootsIsReadOnceFromTheFirst) {
    const QString First = Dir.path() + QStringLiteral("/A");
    const QString Second = Dir.path() + QStringLiteral("/B");
    {
        TMediaVault A(mkVideo, First, nullptr);
        ASSERT_TRUE(Record(A, At(10, 0, 0, 0), H264Key, "from A"));
        TMediaVault B(mkVideo, Second, nullptr);
        ASSERT_TRUE(Record(B, At(10, 0, 0, 0), H264Key, "from B"));
        ASSERT_TRUE(Record(B, At(10, 0, 1, 0), H264Key, "from B 2"));
        ASSERT_TRUE(Record(B, At(11, 0, 0, 0), H264Key, "other slot"));
    }
    TMediaVault Vault(mkVideo, QStringList{First, Second}, nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 2);
    TMediaVaultRecord R;
    ASSERT_EQ(Vault.Reader().RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwYes,
                                            R, rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, QByteArray("from A"));
    EXPECT_TRUE(R.ValidWatermark);
    ASSERT_EQ(Vault.Reader().RetrieveRecord(1, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                            R, rmRecordAndData),
              rrOK);
    EXPECT_EQ(R.DataStream, QByteArray("other slot"));
}

// Every record of a vault, read in order with its data.
std::vector<QByteArray> ReadEveryRecord(const QString& Root) {
    std::vector<QByteArray> Records;
    TMediaVault Vault(mkVideo, Root, nullptr);
    const std::int64_t Count = Vault.Reader().Open(Everything());
    for (std::int64_t i = 0; i < Count; ++i) {
        TMediaVaultRecord R;
        // A failed read or watermark leaves a placeholder in the list, so the later records keep
        // their positions and a comparison shows which one failed.
        if (Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwYes, R,
                                          rmRecordAndData) != rrOK ||
            !R.ValidWatermark)
            Records.push_back("unreadable");
        else
            Records.push_back(R.DataStream);
    }
    return Records;
}

// Renames every entry of a folder that ends in `Suffix` with its name in upper case.
void UpperCaseFiles(const QString& Folder, const char* Suffix) {
    QDir Dir(Folder);
    // The list of names is taken once before the loop, so renaming entries does not disturb the
    // iteration.
    for (const QString& Name : Dir.entryList(QDir::Files)) {
        if (Name.endsWith(QLatin1String(Suffix))) {
            ASSERT_TRUE(Dir.rename(Name, Name.toUpper()));
        }
    }
}

// Windows ignores letter case in paths, so an export may arrive with names in another case than
// the writer used. On a file system that tells case apart, the reader still has to find the
// folders and files.
TEST_F(MediaVaultTest, AnExportCopiedFromWindowsInAnotherLetterCaseReadsTheSameRecords) {
    const std::vector<QByteArray> Written{"first", "second", "other slot"};
    const struct {
        const char* Name;
        const char* Data;
        const char* Index;
        bool UpperFiles;
    } Cases[] = {
        {"folders in upper case", "DADOS", "INDICES", false},
        {"folders in lower case", "dados", "indices", false},
        {"files in upper case", "Dados", "Indices", true},
        {"everything in upper case", "DADOS", "INDICES", true},
    };
    for (const auto& C : Cases) {
        const QString Root = Dir.path() + QStringLiteral("/") + QString::fromLatin1(C.Name);
        {
            TMediaVault Vault(mkVideo, Root, nullptr);
            ASSERT_TRUE(Record(Vault, At(10, 0, 0, 0), H264Key, Written[0]));
            ASSERT_TRUE(Record(Vault, At(10, 0, 1, 0), H264P, Written[1]));
            ASSERT_TRUE(Record(Vault, At(11, 0, 0, 0), H264Key, Written[2]));
        }
        QDir RootDir(Root);
        for (const auto& [AsWritten, AsCopied] :
             {std::pair{"Dados", C.Data}, std::pair{"Indices", C.Index}}) {
            if (qstrcmp(AsWritten, AsCopied) != 0) {
                ASSERT_TRUE(RootDir.rename(QString::fromLatin1(AsWritten), QString::fromLatin1(AsCopied)));
            }
        }
        if (C.UpperFiles) {
            // The folders were renamed above, so the files are now reached through the copied
            // folder names.
            UpperCaseFiles(Root + QStringLiteral("/") + QString::fromLatin1(C.Data), ".dar");
            UpperCaseFiles(Root + QStringLiteral("/") + QString::fromLatin1(C.Index), ".dix");
        }
        EXPECT_EQ(ReadEveryRecord(Root), Written) << C.Name;
    }
}

// Covers both ways into a protected vault, a frame written directly and one flushed from the
// buffer. Reading back must work with the writer's key and report a decryption error, not wrong
// bytes, with another one.
TEST_F(MediaVaultTest, ProtectedVaultNeedsItsKey) {
    const QByteArray Secret("secret picture bytes");
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        Vault.Encryption().Initialize(QStringLiteral("pass-1"), ciAES, hiSHA256);
        ASSERT_TRUE(Record(Vault, At(10, 0, 0, 0), H264Key, Secret));
        TMediaFrame Queued;
        Queued.Data = reinterpret_cast<const std::uint8_t*>(Secret.constData());
        Queued.Len = Secret.size();
        Queued.Timestamp = At(10, 0, 1, 0);
        Queued.RawFrameType = H264Key;
        Vault.Writer().FrameBuffer().AddFrame(Queued);
        ASSERT_TRUE(Vault.Writer().FlushMediaBuffer());
    }
    EXPECT_FALSE(ReadAll(DataPath("20200914_21.dar")).contains(Secret));
    struct Case {
        const char* Key;
        TMediaVaultReadResult Result;
    };
    for (const Case& C :
         {Case{"pass-1", rrOK}, Case{"pass-2", rrErrorDecrypting}, Case{"", rrErrorDecrypting}}) {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        Vault.Encryption().Initialize(QString::fromLatin1(C.Key), ciAES, hiSHA256);
        // Opening a session needs no matching key: the records are counted from the index, and the
        // key matters only once a frame's data is read.
        ASSERT_EQ(Vault.Reader().Open(Everything()), 2);
        for (int i = 0; i < 2; ++i) {
            TMediaVaultRecord R;
            EXPECT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                    TCheckWatermark::cwYes, R, rmRecordAndData),
                      C.Result)
                << C.Key;
            if (C.Result == rrOK) {
                EXPECT_EQ(R.DataStream, Secret);
                // The frame size is that of the plain frame, not of the block stored on disk.
                EXPECT_EQ(R.FrameSize, Secret.size());
                EXPECT_TRUE(R.ValidWatermark);
            }
            // Reading the record without its data succeeds with each of the keys, so positions and
            // times stay available even if the picture cannot be decrypted.
            EXPECT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                    TCheckWatermark::cwNo, R, rmRecordOnly),
                      rrOK);
        }
    }
}

// Blocks made ahead of the write, on another thread, give the very files the writer makes by
// itself; a block made for another protection than the vault's is made again by the writer.
TEST_F(MediaVaultTest, BlocksMadeAheadWriteTheSameFilesAndOthersAreMadeAgain) {
    struct Case {
        const char* VaultKey;
        const char* BlockKey;
    };
    // Lengths of 30 bytes, one byte and 70000 bytes exercise short and long blocks. A single block
    // maker serves all cases below, so it also has to follow changes of key.
    const std::vector<QByteArray> Frames{QByteArray("key frame bytes of some length"), QByteArray("p"),
                                         QByteArray(70000, 'x')};
    TMediaVaultBlockMaker Maker;
    for (const Case& C : {Case{"", ""}, Case{"pass-1", "pass-1"}, Case{"", "pass-1"}, Case{"pass-1", ""},
                          Case{"pass-1", "pass-2"}}) {
        SCOPED_TRACE(std::string(C.VaultKey) + " / " + C.BlockKey);
        const QString Own = Dir.filePath(QStringLiteral("own"));
        const QString Ahead = Dir.filePath(QStringLiteral("ahead"));
        // The writer appends to an existing slot file, so what the previous case left behind has
        // to go before another key is used.
        QDir(Own).removeRecursively();
        QDir(Ahead).removeRecursively();
        {
            TMediaVault OwnVault(mkVideo, Own, nullptr);
            TMediaVault AheadVault(mkVideo, Ahead, nullptr);
            OwnVault.Encryption().Initialize(QString::fromLatin1(C.VaultKey), ciAES, hiSHA256);
            AheadVault.Encryption().Initialize(QString::fromLatin1(C.VaultKey), ciAES, hiSHA256);
            for (std::size_t i = 0; i < Frames.size(); ++i) {
                TMediaFrame Frame;
                Frame.Data = reinterpret_cast<const std::uint8_t*>(Frames[i].constData());
                Frame.Len = std::int32_t(Frames[i].size());
                Frame.Timestamp = At(10, 0, int(i), 0);
                Frame.RawFrameType = i == 0 ? H264Key : H264P;
                ASSERT_TRUE(OwnVault.Writer().RecordMediaFrame(Frame));
                const TMediaVaultStoredBlock Block =
                    Maker.Make(Frame, QString::fromLatin1(C.BlockKey), ciAES, hiSHA256);
                // A filled digest shows that the maker really produced a block, so the writer is
                // given something to accept or to make again.
                ASSERT_FALSE(Block.Digest.isEmpty());
                ASSERT_TRUE(AheadVault.Writer().RecordMediaFrame(Frame, Block));
            }
        }
        for (const char* Folder : {"/Dados/", "/Indices/"}) {
            const QStringList Names = QDir(Own + QString::fromLatin1(Folder)).entryList(QDir::Files);
            ASSERT_EQ(Names.size(), 1) << Folder;
            const QString File = QString::fromLatin1(Folder) + Names.front();
            const QByteArray Bytes = ReadAll(Own + File);
            // ReadAll gives an empty array for a missing file, so without this check two missing
            // files would count as equal.
            ASSERT_FALSE(Bytes.isEmpty()) << File.toStdString();
            EXPECT_EQ(ReadAll(Ahead + File), Bytes) << File.toStdString();
        }
    }
}

// Frames flushed from the writer's buffer go into each slot file in one piece with their records,
// and give the very files that writing them one by one gives, the frames written after the flush
// chaining on from the last flushed record.
TEST_F(MediaVaultTest, FlushedFramesWriteTheSameFilesAsFramesWrittenOneByOne) {
    const std::vector<QByteArray> Frames{QByteArray("key frame"), QByteArray("p1"),
                                         QByteArray(5000, 'q'),   QByteArray("key after the slot boundary"),
                                         QByteArray("p2"),        QByteArray("written after the flush")};
    // The fourth frame starts the next half-hour slot.
    const std::vector<TDateTime> Times{At(10, 29, 59, 0), At(10, 29, 59, 40), At(10, 29, 59, 80),
                                       At(10, 30, 0, 0),  At(10, 30, 0, 40),  At(10, 30, 0, 80)};
    const QString OneByOne = Dir.filePath(QStringLiteral("one"));
    const QString Flushed = Dir.filePath(QStringLiteral("flushed"));
    {
        TMediaVault OneVault(mkVideo, OneByOne, nullptr);
        TMediaVault FlushedVault(mkVideo, Flushed, nullptr);
        for (std::size_t i = 0; i < Frames.size(); ++i) {
            // Frames 0 and 3 are key frames, so each of the two slot files starts with one.
            const std::int32_t Type = i % 3 == 0 ? H264Key : H264P;
            ASSERT_TRUE(Record(OneVault, Times[i], Type, Frames[i]));
            // On the last round the five queued frames are flushed, three into slot 21 and two
            // into slot 22, before the sixth is written directly. Its watermark must therefore
            // build on the fifth frame, which went through the buffer.
            if (i + 1 == Frames.size()) {
                ASSERT_TRUE(FlushedVault.Writer().FlushMediaBuffer());
                ASSERT_TRUE(Record(FlushedVault, Times[i], Type, Frames[i]));
                continue;
            }
            TMediaFrame Queued;
            Queued.Data = reinterpret_cast<const std::uint8_t*>(Frames[i].constData());
            Queued.Len = std::int32_t(Frames[i].size());
            Queued.Timestamp = Times[i];
            Queued.RawFrameType = Type;
            FlushedVault.Writer().FrameBuffer().AddFrame(Queued);
        }
    }
    for (const char* Folder : {"/Dados/", "/Indices/"}) {
        const QStringList Names = QDir(OneByOne + QString::fromLatin1(Folder)).entryList(QDir::Files);
        ASSERT_EQ(Names.size(), 2) << Folder;
        for (const QString& Name : Names) {
            const QString File = QString::fromLatin1(Folder) + Name;
            // Comparing the index files byte by byte covers the watermarks too, since they are
            // stored in the records.
            EXPECT_EQ(ReadAll(Flushed + File).toHex().toStdString(),
                      ReadAll(OneByOne + File).toHex().toStdString())
                << File.toStdString();
        }
    }
    TMediaVault Vault(mkVideo, Flushed, nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), std::int64_t(Frames.size()));
    for (std::size_t i = 0; i < Frames.size(); ++i) {
        TMediaVaultRecord R;
        ASSERT_EQ(Vault.Reader().RetrieveRecord(std::int64_t(i), TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwYes, R, rmRecordAndData),
                  rrOK);
        EXPECT_EQ(R.DataStream, Frames[i]) << i;
        EXPECT_TRUE(R.ValidWatermark) << i;
    }
}

// A reader without a data window reads each frame straight from the file, with the same answers.
TEST_F(MediaVaultTest, ReaderWithoutADataWindowReadsTheSameFrames) {
    // The 3000-byte frame is larger than the 16-byte window used below, and the empty frame has a
    // record but no bytes in the data file. Both must read back with a valid watermark.
    const QByteArray Frames[] = {"key frame", QByteArray(3000, 'p'), "", "last"};
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(Record(Vault, At(10, 0, 0, i * 100), i == 0 ? H264Key : H264P, Frames[i]));
    }
    for (const std::int32_t Window : {0, -1, 16}) {
        TMediaVault Vault(mkVideo, Root(), nullptr, DefaultIndexCacheSize, Window);
        ASSERT_EQ(Vault.Reader().Open(Everything()), 4);
        // Reads forward, then jumps back to frames the window may already have left.
        for (const int i : {0, 1, 2, 3, 1, 0}) {
            TMediaVaultRecord R;
            ASSERT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                    TCheckWatermark::cwYes, R, rmRecordAndData),
                      rrOK)
                << Window << " " << i;
            EXPECT_EQ(R.DataStream, Frames[i]) << Window << " " << i;
            EXPECT_TRUE(R.ValidWatermark) << Window << " " << i;
        }
    }
}

// The length and offset in an index cannot be taken on trust. Both are patched here to point
// outside a data file of three bytes, and the read must fail.
TEST_F(MediaVaultTest, StoredLengthBeyondTheDataFileIsAReadError) {
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        ASSERT_TRUE(Record(Vault, At(10, 0, 0, 0), H264Key, "abc"));
    }
    const QByteArray Written = ReadAll(IndexPath("20200914_21.dix"));
    struct Case {
        std::int64_t Offset;
        std::uint32_t Length;
    };
    // A length beyond the file, and an offset so large that its block's end passes the largest
    // offset (it must not wrap round to a small end that the file seems to cover).
    for (const Case C : {Case{0, 0x7FFFFFF0}, Case{INT64_MAX, 0x7FFFFFF0}, Case{INT64_MAX - 1, 3}}) {
        SCOPED_TRACE(testing::Message() << C.Offset << " " << C.Length);
        QByteArray Index = Written;
        // Record 0 starts right after the 26-byte header, with its offset field at byte 53 and its
        // length field at byte 61.
        std::memcpy(Index.data() + 26 + 53, &C.Offset, 8);
        std::memcpy(Index.data() + 26 + 61, &C.Length, 4);
        WriteAll(IndexPath("20200914_21.dix"), Index);
        TMediaVault Vault(mkVideo, Root(), nullptr);
        ASSERT_EQ(Vault.Reader().Open(Everything()), 1);
        TMediaVaultRecord R;
        EXPECT_EQ(Vault.Reader().RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwNo, R, rmRecordAndData),
                  rrErrorReading);
        // A capacity of 0 shows that no buffer was set aside for the claimed length, close to 2
        // GB, before the error was found.
        EXPECT_EQ(R.DataStream.capacity(), 0);
    }
}

TEST_F(MediaVaultTest, LongSessionsKeepFewFilesOpenAndSubReadersAreReleased) {
    {
        TMediaVault Vault(mkVideo, Root(), nullptr);
        // One frame per half hour fills all 48 slots of the day: Slot 27 gives 13:30 and so the
        // file numbered 28.
        for (int Slot = 0; Slot < 48; ++Slot)
            ASSERT_TRUE(Record(Vault, At(Slot / 2, (Slot % 2) * 30, 0, 0), H264Key, "f"));
    }
    TMediaVault Vault(mkVideo, Root(), nullptr);
    ASSERT_EQ(Vault.Reader().Open(Everything()), 48);
    for (int i = 0; i < 48; ++i) {
        TMediaVaultRecord R;
        ASSERT_EQ(Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                TCheckWatermark::cwYes, R, rmRecordAndData),
                  rrOK);
        // Checked after each read, because the limit has to hold throughout the session and not
        // just at its end.
        EXPECT_LE(Vault.Reader().OpenFileCount(), MaxOpenFilesPerReader);
    }
    // A sub-reader sees the same 48 records without an Open of its own. It is handed back through
    // its parent, which keeps count of it, and must not be used after that.
    TMediaVaultReader* Sub = Vault.Reader().NewSubReader(-1, -1);
    EXPECT_EQ(Sub->RecordCount(), 48);
    EXPECT_EQ(Vault.Reader().SubReaderCount(), 1);
    Vault.Reader().ReleaseSubReader(Sub);
    EXPECT_EQ(Vault.Reader().SubReaderCount(), 0);
}

// Errors in the list of roots come up when the vault is constructed, before anything is read. One
// blank entry is enough to refuse the list, even beside a usable one.
TEST(MediaVault, ConstructionErrors) {
    struct Case {
        QStringList Roots;
        const char* Message;
    };
    for (const Case& C : {Case{{}, "Directory not specified"},
                          Case{{QStringLiteral("/a"), QStringLiteral("  ")}, "Invalid root directories"}}) {
        try {
            TMediaVault Vault(mkVideo, C.Roots, nullptr);
            // Reached only if the constructor did not throw, which would otherwise let the case
            // pass unnoticed.
            ADD_FAILURE() << C.Message;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), QString::fromLatin1(C.Message));
        }
    }
    TMediaVaultDirectories Dirs;
    EXPECT_THROW(Dirs.GetDir(0), Exception);
    EXPECT_EQ(MediaVaultReadResultToErrorCode(rrErrorReading), peInternalDatabaseError);
    EXPECT_EQ(MediaVaultReadResultToErrorCode(rrErrorDecrypting), peDecryptionError);
    // A decryption failure has an error code of its own and does not count as a read error, so
    // callers can tell a wrong key from a damaged file.
    EXPECT_TRUE(IsMediaVaultReadError(rrErrorReading));
    EXPECT_FALSE(IsMediaVaultReadError(rrErrorDecrypting));
}

} // namespace

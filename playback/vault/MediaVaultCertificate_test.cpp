/*
 * Checks the certificate chain from two sides: against a stored index of two records, and against
 * a second, plain formatter of the certified text. The golden tests copy raw records out of the
 * index bytes, put the block digest where the stored certificate was, and compare the recomputed
 * certificate with the stored one. An in-memory record source counts its reads, which shows
 * whether a prior came from the remembered record or from the index. The last test covers
 * wrapping, rounding and code page edge cases by hashing the plain formatter's output.
 */
#include "playback/vault/MediaVaultCertificate.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/AnsiText.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

const QString GoldenIndex = QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/golden_two_records.dix");

QByteArray ReadCertificateFile(const QString& Path) {
    QFile File(Path);
    File.open(QIODevice::ReadOnly);
    return File.readAll();
}

// Nothing here checks Position, so the record must lie wholly inside Index. The bytes are copied
// out because a record's place in the array need not be aligned for the struct: with a 26-byte
// header and 69-byte records, record 1 starts at byte 95.
TMediaVaultIndexRecordData RecordAt(const QByteArray& Index, int Position) {
    TMediaVaultIndexRecordData Data;
    std::memcpy(&Data, Index.constData() + MediaVaultIndexHeaderSize + MediaVaultIndexRecordSize * Position,
                sizeof(Data));
    return Data;
}

TMediaVaultRecord ToRecord(const TMediaVaultIndexRecordData& Data) {
    TMediaVaultRecord Record;
    Data.ToMediaVaultRecord(mkVideo, Record, TMediaVaultIndexRecordData::ctClearFirst);
    return Record;
}

// Records of an index held in memory, as the vault's reader would give them.
class TMemoryRecordSource : public TMediaVaultRecordSource {
public:
    bool ReadChainRecord(const QString&, std::int64_t Position, TMediaVaultRecord& Record) override {
        ++Reads;
        // The end of the record is tested, not its start, so a record cut short counts as absent.
        // An empty Index therefore refuses every position.
        if (Position < 0 ||
            MediaVaultIndexHeaderSize + MediaVaultIndexRecordSize * (Position + 1) > Index.size())
            return false;
        Record = ToRecord(RecordAt(Index, int(Position)));
        return true;
    }
    QByteArray Index;
    // Counts refused reads too, since it is raised before the range check.
    int Reads = 0;
};

// The check a reader makes: the record's data digest chained to the stored record before it.
std::vector<bool> CheckChain(TMediaVaultCertificate& Certificate, const QByteArray& Index,
                             const std::vector<QByteArray>& Blocks) {
    std::vector<bool> Valid;
    TMediaVaultRecord Prior;
    Prior.Clear();
    // Blocks sets how many records are checked, so Index must hold at least that many.
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        TMediaVaultRecord Current = ToRecord(RecordAt(Index, int(i)));
        // Must be taken before the next line: the certificate is computed with the block's digest
        // in the Watermark field, which overwrites the stored certificate.
        const AnsiString Stored = Current.Watermark;
        Current.Watermark = Certificate.HashData(Blocks[i].constData(), Blocks[i].size());
        Valid.push_back(Certificate.MakeRecordCertificate(Current, Prior) == Stored);
        // Read afresh from the index because Current now holds the block's digest, while the chain
        // needs the stored certificate. The next record is thus checked against what the index
        // says, even when this one failed.
        Prior = ToRecord(RecordAt(Index, int(i)));
    }
    return Valid;
}

TEST(MediaVaultCertificate, RequiresAVault) {
    try {
        TMediaVaultCertificate Certificate(nullptr);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Vault not provided"));
    }
}

// The golden index was certified by an independent script; matching it fixes the digest byte
// order and the framing of the certified text.
TEST(MediaVaultCertificate, GoldenIndexChecks) {
    const QByteArray Index = ReadCertificateFile(GoldenIndex);
    // Stops the test before records are copied out of an index of another size.
    ASSERT_EQ(Index.size(), 26 + 2 * 69);
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
    // Pins the byte order: the first pair, 45, is byte 11 of the MD5 digest, and the digest's own
    // first byte, 2E, comes out as the tenth pair.
    EXPECT_EQ(Certificate.HashData("ABCDE", 5), AnsiString("455913CD3F6DDE1DEA2E6105397991B1"));
    // No data gives an empty text, not the MD5 digest of an empty input.
    EXPECT_EQ(Certificate.HashData("ABCDE", 0), AnsiString());
    EXPECT_EQ(Certificate.HashData(nullptr, 5), AnsiString());
    EXPECT_EQ(CheckChain(Certificate, Index, {"ABCDE", "xyz"}), (std::vector<bool>{true, true}));
}

TEST(MediaVaultCertificate, ChangedBlockFailsOnlyItsRecord) {
    const QByteArray Index = ReadCertificateFile(GoldenIndex);
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
    // The block reaches the chain only through its own record's digest. Record 1 chains to record
    // 0's stored certificate, which is unchanged, so it still matches.
    EXPECT_EQ(CheckChain(Certificate, Index, {"ABCDF", "xyz"}), (std::vector<bool>{false, true}));
    EXPECT_EQ(CheckChain(Certificate, Index, {"ABCDE", "xy"}), (std::vector<bool>{true, false}));
}

TEST(MediaVaultCertificate, ChangedIndexFieldFailsItsRecordAndTheNext) {
    const QByteArray Golden = ReadCertificateFile(GoldenIndex);
    struct Case {
        const char* Field;
        int Offset;
    };
    // Offsets inside the first record: date, time, watermark, offset, length, frame type. The date
    // and time take a change of their seventh byte, a change of days and minutes (a change below a
    // millisecond is not one the certified text can show).
    for (const Case& C : {Case{"FrameDate", 11}, Case{"FrameTime", 19}, Case{"Watermark", 21},
                          Case{"DataOffset", 53}, Case{"DataLen", 61}, Case{"FrameType", 65}}) {
        QByteArray Index = Golden;
        // The first record begins right after the 26-byte header, so the Watermark case flips a
        // bit of byte 47. Record 0 no longer agrees with its certificate, and record 1 fails as
        // well because the altered record is its prior.
        Index[26 + C.Offset] = char(Index[26 + C.Offset] ^ 0x01);
        TMemoryRecordSource Source;
        TMediaVaultCertificate Certificate(&Source);
        EXPECT_EQ(CheckChain(Certificate, Index, {"ABCDE", "xyz"}), (std::vector<bool>{false, false}))
            << C.Field;
    }
}

TEST(MediaVaultCertificate, ChainChoosesItsPrior) {
    const QByteArray Index = ReadCertificateFile(GoldenIndex);
    TMemoryRecordSource Source;
    Source.Index = Index;
    TMediaVaultCertificate Certificate(&Source);
    const QString File = QStringLiteral("/v/Indices/20200914_28.dix");
    TMediaVaultRecord First = ToRecord(RecordAt(Index, 0));
    const AnsiString FirstStored = First.Watermark;
    First.Watermark = Certificate.HashData("ABCDE", 5);
    TMediaVaultRecord Second = ToRecord(RecordAt(Index, 1));
    const AnsiString SecondStored = Second.Watermark;
    Second.Watermark = Certificate.HashData("xyz", 3);

    // Sequential writes chain from memory without reading the file.
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, First, -1, TCertificateChain::ccSequential),
              FirstStored);
    // The first call remembered First with its certificate as Watermark, which is the prior needed
    // here. Position 0 is given but not read, because the remembered record has a timestamp above
    // zero.
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, 0, TCertificateChain::ccSequential),
              SecondStored);
    EXPECT_EQ(Source.Reads, 0);

    // After a restart the prior comes from the file.
    Certificate.Reset();
    // Without the Reset, the remembered prior would be Second itself, certified just above. With
    // the file name cleared, the prior falls back to record 0 of the index.
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, 0, TCertificateChain::ccSequential),
              SecondStored);
    EXPECT_EQ(Source.Reads, 1);

    // Another file never continues this one's chain; an unreadable prior leaves a cleared one.
    EXPECT_NE(Certificate.MakeRecordCertificate(QStringLiteral("/v/Indices/20200914_29.dix"), Second, 5,
                                                TCertificateChain::ccSequential),
              SecondStored);
    // A prior must carry its stored certificate; First still holds the digest of its block.
    TMediaVaultRecord StoredFirst = First;
    StoredFirst.Watermark = FirstStored;
    // The given prior is used as it is, so it does not matter that the call before left the chain
    // state on another file.
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, StoredFirst), SecondStored);
}

TEST(MediaVaultCertificate, EmptyBlockStillGivesAFullCertificate) {
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
    TMediaVaultRecord Record;
    Record.Clear();
    Record.Timestamp = 44088.5;
    // An empty block leaves the watermark empty, yet the day and time are still hashed. Here the
    // days sum to 88176 and the two halves of a day wrap to 00:00:00.
    EXPECT_EQ(Certificate.MakeRecordCertificate(Record, Record).size(), 32);
}

// The record text as the general string formatting writes it: the day sum, the time sum as
// "hh:mm:ss", type, offset and size, and the watermarks interleaved as Latin-1 text, framed by
// its length and both reversed.
AnsiString FormattedFraming(const TMediaVaultRecord& C, const TMediaVaultRecord& P) {
    // Repeats the bound of MaxCalendarDay and must change together with it.
    const auto InCalendar = [](double V) { return std::isfinite(V) && std::fabs(V) < 2958466.0; };
    const bool Dated = InCalendar(C.Timestamp) && InCalendar(P.Timestamp);
    // Each day is truncated before adding, so two stamps of 44088.75 give 88176, not 88177.
    const QString Day = Dated
                            ? QString::number(std::int64_t(std::trunc(C.Timestamp) + std::trunc(P.Timestamp)))
                            : QStringLiteral("-1");
    const QString Time =
        Dated ? FormatTimeHHMMSS(Frac(C.Timestamp) + Frac(P.Timestamp)) : QStringLiteral("-1");
    // The sums are made unsigned because signed overflow is undefined in C++. Two 32-bit maxima
    // give -2, and the minimum plus -1 gives 2147483647. The parts join without separators, so
    // their order is part of the format.
    const QString Text =
        Day + Time + QString::number(std::int32_t(std::uint32_t(C.FrameType) + std::uint32_t(P.FrameType))) +
        QString::number(std::int64_t(std::uint64_t(C.DataOffset) + std::uint64_t(P.DataOffset))) +
        QString::number(std::int32_t(std::uint32_t(C.FrameSize) + std::uint32_t(P.FrameSize))) +
        InterleaveStrings(QString::fromLatin1(C.Watermark), QString::fromLatin1(P.Watermark));
    const AnsiString Bytes = ToAnsi(Text);
    // Counts bytes after the code page conversion. The cleared case has the 12-byte text
    // 000:00:00000, framed as 12, the text reversed, the text, then 21.
    const AnsiString Length = QByteArray::number(Bytes.size());
    AnsiString Reversed = Bytes;
    std::reverse(Reversed.begin(), Reversed.end());
    AnsiString LengthReversed = Length;
    std::reverse(LengthReversed.begin(), LengthReversed.end());
    return Length + Reversed + Bytes + LengthReversed;
}

TEST(MediaVaultCertificate, RecordTextIsTheFormattedTextByteForByte) {
    constexpr auto I32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto I64 = std::numeric_limits<std::int64_t>::max();
    const double Nan = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    const AnsiString Digest = TMediaVaultCertificate::DigestOf("frame", 5);
    const AnsiString Other = TMediaVaultCertificate::DigestOf("other", 5);
    // Watermarks read from a damaged file may hold any byte, the code page's odd ones included.
    const AnsiString Odd("\x80\x81\x8d\x9f\xa0\xff\x01z", 8);
    // Both marks hold bytes that the code page changes (0x80 and 0x9F in the first, 0x99 in this
    // one), so they take the InterleaveStrings path, while the hexadecimal digests are copied
    // directly.
    const AnsiString Odd2("\x90\x9d\x8f\x7f\xc3\xa9\x99!", 8);
    struct TSide {
        double Timestamp;
        std::int32_t FrameType;
        std::int64_t DataOffset;
        std::int32_t FrameSize;
        AnsiString Watermark;
    };
    struct TCase {
        const char* Name;
        TSide C;
        TSide P;
    };
    // Two times of 0.75 sum to 1.5 days and read 12:00:00. The time 0.9999999999 rounds to a full
    // day of milliseconds and reads 00:00:00 while its day stays 0. The day 2958466.0 is the first
    // one refused.
    const TCase Cases[] = {
        {"cleared", {0, 0, 0, 0, {}}, {0, 0, 0, 0, {}}},
        {"chained", {44088.5803, 300, 123456, 81920, Digest}, {44088.58025, 301, 41234, 6144, Other}},
        {"first of a file", {44088.999999, 301, 0, 1, Digest}, {0, 0, 0, 0, {}}},
        {"times summing past a day", {44088.75, 1, 2, 3, Digest}, {44088.75, 4, 5, 6, Other}},
        {"a millisecond rounding up to the next day", {0.9999999999, 0, 0, 0, {}}, {0, 0, 0, 0, {}}},
        {"maxima wrapping", {2958465.99, I32, I64, I32, Digest}, {2958465.99, I32, I64, I32, Other}},
        {"minima", {-2958465.5, -I32 - 1, -I64 - 1, -I32 - 1, {}}, {-0.25, -1, -1, -1, Digest}},
        {"negative time sum", {10.25, 0, 0, 0, {}}, {-3.5, 0, 0, 0, {}}},
        {"outside every calendar", {Nan, 1, 1, 1, Digest}, {Inf, 1, 1, 1, Other}},
        {"beyond the last day", {2958466.0, 1, 1, 1, {}}, {0, 0, 0, 0, {}}},
        {"marks of unequal length", {1, 1, 1, 1, Digest}, {1, 1, 1, 1, "ABC"}},
        {"odd bytes in marks", {1, 1, 1, 1, Odd}, {1, 1, 1, 1, Odd2}},
        {"odd bytes alone", {1, 1, 1, 1, {}}, {1, 1, 1, 1, Odd}},
    };
    TMemoryRecordSource Source;
    // One object serves all cases, so text left in its buffers by an earlier case would show as a
    // mismatch.
    TMediaVaultCertificate Certificate(&Source);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto Record = [](const TSide& Side) {
            TMediaVaultRecord R;
            R.Clear();
            R.Timestamp = Side.Timestamp;
            R.FrameType = Side.FrameType;
            R.DataOffset = Side.DataOffset;
            R.FrameSize = Side.FrameSize;
            R.Watermark = Side.Watermark;
            return R;
        };
        const AnsiString Framing = FormattedFraming(Record(Case.C), Record(Case.P));
        // Both sides share the digest's byte order, so this comparison proves the framed text
        // alone; the golden test fixes the order.
        EXPECT_EQ(Certificate.MakeRecordCertificate(Record(Case.C), Record(Case.P)),
                  TMediaVaultCertificate::DigestOf(Framing.constData(), Framing.size()));
    }
}

} // namespace

#include "playback/vault/MediaVaultCertificate.h"

#include "platform/base/Exception.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

const QString GoldenIndex = QStringLiteral(KESTROVA_FIXTURES_DIR "/vault/golden_two_records.dix");

QByteArray ReadCertificateFile(const QString& Path) {
    QFile File(Path);
    File.open(QIODevice::ReadOnly);
    return File.readAll();
}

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
        if (Position < 0 ||
            MediaVaultIndexHeaderSize + MediaVaultIndexRecordSize * (Position + 1) > Index.size())
            return false;
        Record = ToRecord(RecordAt(Index, int(Position)));
        return true;
    }
    QByteArray Index;
    int Reads = 0;
};

// The check a reader makes: the record's data digest chained to the stored record before it.
std::vector<bool> CheckChain(TMediaVaultCertificate& Certificate, const QByteArray& Index,
                             const std::vector<QByteArray>& Blocks) {
    std::vector<bool> Valid;
    TMediaVaultRecord Prior;
    Prior.Clear();
    for (std::size_t i = 0; i < Blocks.size(); ++i) {
        TMediaVaultRecord Current = ToRecord(RecordAt(Index, int(i)));
        const AnsiString Stored = Current.Watermark;
        Current.Watermark = Certificate.HashData(Blocks[i].constData(), Blocks[i].size());
        Valid.push_back(Certificate.MakeRecordCertificate(Current, Prior) == Stored);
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
    ASSERT_EQ(Index.size(), 26 + 2 * 69);
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
    EXPECT_EQ(Certificate.HashData("ABCDE", 5), AnsiString("455913CD3F6DDE1DEA2E6105397991B1"));
    EXPECT_EQ(Certificate.HashData("ABCDE", 0), AnsiString());
    EXPECT_EQ(Certificate.HashData(nullptr, 5), AnsiString());
    EXPECT_EQ(CheckChain(Certificate, Index, {"ABCDE", "xyz"}), (std::vector<bool>{true, true}));
}

TEST(MediaVaultCertificate, ChangedBlockFailsOnlyItsRecord) {
    const QByteArray Index = ReadCertificateFile(GoldenIndex);
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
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
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, 0, TCertificateChain::ccSequential),
              SecondStored);
    EXPECT_EQ(Source.Reads, 0);

    // After a restart the prior comes from the file.
    Certificate.Reset();
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, 0, TCertificateChain::ccSequential),
              SecondStored);
    EXPECT_EQ(Source.Reads, 1);

    // Another file never continues this one's chain; an unreadable prior leaves a cleared one.
    EXPECT_NE(Certificate.MakeRecordCertificate(QStringLiteral("/v/Indices/20200914_29.dix"), Second, 5,
                                                TCertificateChain::ccSequential),
              SecondStored);
    TMediaVaultRecord StoredFirst = First;
    StoredFirst.Watermark = FirstStored;
    EXPECT_EQ(Certificate.MakeRecordCertificate(File, Second, StoredFirst), SecondStored);
}

TEST(MediaVaultCertificate, EmptyBlockStillGivesAFullCertificate) {
    TMemoryRecordSource Source;
    TMediaVaultCertificate Certificate(&Source);
    TMediaVaultRecord Record;
    Record.Clear();
    Record.Timestamp = 44088.5;
    EXPECT_EQ(Certificate.MakeRecordCertificate(Record, Record).size(), 32);
}

} // namespace

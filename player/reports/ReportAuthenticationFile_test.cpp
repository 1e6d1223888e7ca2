// The report-authentication file read back byte by byte, its records' digests checked with an
// independent MD5, and the authentication code's form.
#include "player/reports/ReportAuthenticationFile.h"

#include "foundation/fs/DFSFileHandle.h"
#include "platform/base/DateTime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

const QString kKey = QStringLiteral("Ab3dEf7h");

// A file that cannot be opened reads as empty, so the tests notice it through their size or record
// checks.
QByteArray ReadAll(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads four bytes without a bounds check; the caller makes sure that they lie inside Bytes.
std::int32_t Int32At(const QByteArray& Bytes, int Offset) {
    return qFromLittleEndian<std::int32_t>(Bytes.constData() + Offset);
}

double DoubleAt(const QByteArray& Bytes, int Offset) {
    // Undoes the writer's steps in reverse: the eight bytes become an integer in host order, whose
    // bits are then copied into the double.
    const auto bits = qFromLittleEndian<std::uint64_t>(Bytes.constData() + Offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Computes the digest without the writer's helpers, using Qt's MD5 and key bytes laid out by hand,
// low byte first: "A" becomes 41 00 in hexadecimal.
QByteArray ExpectedDigest(const QByteArray& Data, const QString& Key) {
    QByteArray keyBytes;
    for (const QChar c : Key) {
        keyBytes.append(char(c.unicode() & 0xFF));
        keyBytes.append(char(c.unicode() >> 8));
    }
    const QByteArray keyDigest = QCryptographicHash::hash(keyBytes, QCryptographicHash::Md5);
    return QCryptographicHash::hash(Data + keyDigest, QCryptographicHash::Md5);
}

struct TRecord {
    int Offset;
    QByteArray Digest;
    QByteArray Data;
};

// The records after the header, walked to the end of the file.
std::vector<TRecord> Records(const QByteArray& File, int HeaderSize) {
    std::vector<TRecord> records;
    // 23 is the tag, the length and the digest, 3 + 4 + 16. The comparison includes equality so
    // that an empty record at the very end of the file is still read.
    for (int offset = HeaderSize; offset + 23 <= File.size();) {
        EXPECT_EQ(File.mid(offset, 3), QByteArray("KES"));
        const int length = Int32At(File, offset + 3);
        records.push_back({offset, File.mid(offset + 7, 16), File.mid(offset + 23, length)});
        offset += 23 + length;
    }
    return records;
}

class ReportAuthenticationFileTest : public testing::Test {
protected:
    QTemporaryDir folder_;
    // Neither of the two nested folders exists at first, so BeginFile has to make both. The path
    // has no trailing slash, unlike the one the writer keeps.
    QString WorkingDir() const { return folder_.filePath(QStringLiteral("Temp/ReportAuthentication")); }
};

} // namespace

TEST_F(ReportAuthenticationFileTest, CodeIsEightUpperCaseGroupsOfFourAndDiffersBetweenReports) {
    // Seven groups with a dash and one without; the anchors rule out anything before or after
    // them.
    const QRegularExpression shape(QStringLiteral("^([0-9A-F]{4}-){7}[0-9A-F]{4}$"));
    std::set<QString> codes;
    for (int i = 0; i < 20; ++i) {
        // Constructing the writer is enough here, because the code and the path exist before
        // BeginFile.
        TReportFileWriter writer(WorkingDir(), kKey);
        EXPECT_TRUE(shape.match(writer.VerificationCode()).hasMatch())
            << writer.VerificationCode().toStdString();
        EXPECT_EQ(writer.FileFullPath(),
                  WorkingDir() + u'/' + writer.VerificationCode() + QStringLiteral(".drf"));
        codes.insert(writer.VerificationCode());
    }
    // Twenty reports made within a few milliseconds still get twenty codes.
    EXPECT_EQ(codes.size(), 20u);
    // The code is the MD5 of the time and number texts, dashed every four digits.
    EXPECT_EQ(TReportFileWriter::MakeVerificationCode(QStringLiteral("20260302 120000000"), 7),
              QString::fromLatin1(
                  QCryptographicHash::hash("20260302 1200000007", QCryptographicHash::Md5).toHex().toUpper())
                  .replace(QRegularExpression(QStringLiteral("(.{4})(?!$)")), QStringLiteral("\\1-")));
}

TEST_F(ReportAuthenticationFileTest, HeaderLogoCustomHeaderAndRecordsReadBack) {
    TReportFileWriter writer(WorkingDir(), kKey);
    // The length is given explicitly: two bytes, the ten of the text, and two more make 14.
    const QByteArray logo("\xFF\xD8logo-bytes\xFF\xD9", 14);
    const QByteArray custom("custom");
    // Taken before and after the writing, so the stored issue time can be checked as a range
    // instead of an exact value.
    const TDateTime before = Now();
    writer.BeginFile(raMediaPlayerReport, 1, 3, custom, logo);
    const QByteArray first("first record");
    const QByteArray second(1000, '\x5A');
    writer.AppendRecordData(first);
    // An empty record in the middle shows that the next one is still found right behind it.
    writer.AppendRecordData(QByteArray());
    writer.AppendRecordData(second);
    writer.CloseFile();
    const TDateTime after = Now();
    EXPECT_FALSE(writer.FileOpen());

    const QByteArray file = ReadAll(writer.FileFullPath());
    ASSERT_GE(file.size(), 25);
    EXPECT_EQ(file.left(3), QByteArray("KES"));
    EXPECT_EQ(std::uint8_t(file[3]), 1);
    EXPECT_GE(DoubleAt(file, 4), before);
    EXPECT_LE(DoubleAt(file, 4), after);
    // Fixes the number under which raMediaPlayerReport is stored; the 3 on the next line is the
    // record count passed to BeginFile.
    EXPECT_EQ(std::uint8_t(file[12]), 3);
    EXPECT_EQ(Int32At(file, 13), 3);
    EXPECT_EQ(Int32At(file, 17), logo.size());
    EXPECT_EQ(Int32At(file, 21), custom.size());
    EXPECT_EQ(file.mid(25, logo.size()), logo);
    EXPECT_EQ(file.mid(25 + logo.size(), custom.size()), custom);

    // 25 + 14 + 6 = 45 bytes.
    const int headerSize = 25 + int(logo.size()) + int(custom.size());
    const std::vector<TRecord> records = Records(file, headerSize);
    ASSERT_EQ(records.size(), 3u);
    const QByteArray datas[] = {first, QByteArray(), second};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].Data, datas[i]);
        EXPECT_EQ(records[i].Digest, ExpectedDigest(datas[i], kKey));
    }
    // The empty record is its 23-byte header alone.
    EXPECT_EQ(records[2].Offset - records[1].Offset, 23);
    // The records start at 45, 80 and 103: the first takes 23 + 12 bytes and the empty one 23. The
    // file therefore ends at 103 + 23 + 1000 = 1126, with nothing after the last record.
    EXPECT_EQ(file.size(), records[2].Offset + 23 + second.size());
}

TEST_F(ReportAuthenticationFileTest, DigestFollowsEveryDataByteAndTheKeyOnly) {
    const QByteArray data("0123456789");
    const QByteArray digest = TReportFileWriter::RecordDigest(data, kKey);
    EXPECT_EQ(digest.size(), 16);
    for (int i = 0; i < data.size(); ++i) {
        QByteArray changed = data;
        // Flips a single bit in one byte at a time, so a byte left out of the digest would be
        // named by its index.
        changed[i] = char(changed[i] ^ 1);
        EXPECT_NE(TReportFileWriter::RecordDigest(changed, kKey), digest) << i;
    }
    EXPECT_NE(TReportFileWriter::RecordDigest(data, QStringLiteral("Ab3dEf7i")), digest);

    // Two files of other types, versions and counts hold the same digest for the same data.
    TReportFileWriter a(WorkingDir(), kKey);
    TReportFileWriter b(WorkingDir(), kKey);
    a.BeginFile(raMediaPlayerReport, 1, 1, {}, {});
    // Differs from the first file in type, version, count, custom header and logo, so the equal
    // digests below show that none of these enters a record's digest.
    b.BeginFile(raAuditQueryReportSearchList, 7, 9, QByteArray("h"), QByteArray("logo"));
    a.AppendRecordData(data);
    b.AppendRecordData(data);
    a.CloseFile();
    b.CloseFile();
    EXPECT_EQ(Records(ReadAll(a.FileFullPath()), 25).at(0).Digest, digest);
    // The records start at 30 here: 25 fixed bytes, 4 of logo and 1 of custom header.
    EXPECT_EQ(Records(ReadAll(b.FileFullPath()), 30).at(0).Digest, digest);
}

TEST_F(ReportAuthenticationFileTest, BeginFileTwiceStartsAgainWithANewHeader) {
    TReportFileWriter writer(WorkingDir(), kKey);
    writer.BeginFile(raMediaPlayerReport, 1, 2, {}, QByteArray("logo"));
    writer.AppendRecordData(QByteArray(500, 'x'));
    // Called without CloseFile in between. The first file had 25 + 4 + 23 + 500 = 552 bytes, and a
    // size of 26 afterwards shows that nothing of it is left.
    writer.BeginFile(raMediaPlayerReport, 1, 5, QByteArray("h"), {});
    writer.CloseFile();
    const QByteArray file = ReadAll(writer.FileFullPath());
    // No logo: the custom header follows the 25-byte header at once.
    ASSERT_EQ(file.size(), 26);
    EXPECT_EQ(Int32At(file, 13), 5);
    EXPECT_EQ(Int32At(file, 17), 0);
    EXPECT_EQ(Int32At(file, 21), 1);
    EXPECT_EQ(file[25], 'h');
}

TEST_F(ReportAuthenticationFileTest, FailuresRaiseWithTheFileName) {
    // An ordinary file takes the name that the writer needs for a folder, which makes the creation
    // of "file/sub" fail.
    QFile blocker(folder_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder that cannot be made (a file stands in its way).
    TReportFileWriter writer(folder_.filePath(QStringLiteral("file/sub")), kKey);
    // Caught by hand because the message is compared too, which EXPECT_THROW alone does not do.
    try {
        writer.BeginFile(raMediaPlayerReport, 1, 1, {}, {});
        ADD_FAILURE() << "no exception";
    } catch (const EFileOpenError& Error) {
        EXPECT_EQ(Error.Message(), QStringLiteral("Erro ao abrir o arquivo ") + writer.FileFullPath());
    }
    // The failed BeginFile left no open file behind, so both calls must refuse just as they would
    // before any BeginFile.
    EXPECT_THROW(writer.AppendRecordData(QByteArray("x")), EProgrammerError);
    EXPECT_THROW(writer.CloseFile(), EProgrammerError);
}

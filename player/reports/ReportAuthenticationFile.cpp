/*
 * Writes a report's authentication file in steps that share the open handle file_: BeginFile opens
 * it and writes the header, AppendRecordData adds records, and CloseFile releases it. The
 * constructor settles the folder and the code, so the path stays the same for the writer's whole
 * life. Header and records are each assembled in memory and passed to Write in one piece.
 */
#include "player/reports/ReportAuthenticationFile.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "player/reports/ReportExportFilters.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>

namespace {

const QByteArray kTag = QByteArrayLiteral("KES");

template <typename T>
void AppendLittleEndian(QByteArray& Bytes, T Value) {
    // The type of T sets the width of the field, so sizes are cast to std::int32_t by the callers;
    // an uncast 64-bit size would take eight bytes and shift all that follows.
    char buffer[sizeof(T)];
    qToLittleEndian(Value, buffer);
    Bytes.append(buffer, sizeof(T));
}

void AppendDouble(QByteArray& Bytes, double Value) {
    // Copies the bit pattern; a numeric conversion would drop the fraction, which holds the time
    // of day.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &Value, sizeof(bits));
    AppendLittleEndian(Bytes, bits);
}

QByteArray Utf16LE(const QString& Text) {
    QByteArray bytes;
    for (const QChar c : Text)
        AppendLittleEndian(bytes, c.unicode());
    return bytes;
}

} // namespace

TReportFileWriter::TReportFileWriter(const QString& WorkingDir, const QString& RecordKey)
    : workingDir_(AddPathDelimiter(WorkingDir)), recordKey_(RecordKey) {
    // The random part comes from the system's source: two reports issued in the same millisecond
    // must still get different codes, which a generator seeded from the clock cannot promise.
    const std::uint32_t random = QRandomGenerator::system()->bounded(2147483647u);
    verificationCode_ =
        MakeVerificationCode(FormatDateTime(QStringLiteral("yyyymmdd hhmmsszzz"), Now()), random);
}

TReportFileWriter::~TReportFileWriter() = default;

QString TReportFileWriter::MakeVerificationCode(const QString& TimeText, std::uint32_t Random) {
    QString code = TCrypt::Hash(TimeText + QString::number(Random), hiMD5);
    // Each dash shifts the rest by one, hence steps of 5 for groups of 4. With 32 digits the
    // dashes go in at 4, 9 and so on up to 34; the length is then 39 and position 40 ends the
    // loop, so no dash trails.
    for (int position = 5; code.length() > position; position += 5)
        code.insert(position - 1, u'-');
    return code;
}

QByteArray TReportFileWriter::RecordDigest(const QByteArray& Data, const QString& RecordKey) {
    // The key enters as its own 16-byte digest after the data, whatever the length of the key
    // text.
    const QByteArray keyDigest = TCrypt::HashBytes(Utf16LE(RecordKey), hiMD5);
    return TCrypt::HashBytes(Data + keyDigest, hiMD5).left(16);
}

QString TReportFileWriter::FileFullPath() const {
    return workingDir_ + verificationCode_ + QStringLiteral(".drf");
}

void TReportFileWriter::BeginFile(TReportAuthenticationType ReportType, std::uint8_t ReportVersion,
                                  std::int32_t RecordCount, const QByteArray& CustomHeader,
                                  const QByteArray& ReportLogo) {
    // The path does not change between calls, so the earlier exclusive handle must be released
    // before the same file is created again.
    file_.reset();
    const QString path = FileFullPath();
    if (!DirectoryExistsDirect(workingDir_) && !ForceDirectoriesDirect(workingDir_))
        throw EFileOpenError(ReportMessage("IDS_2", {path}));
    if (!CreateFileDirect(path))
        throw EFileOpenError(ReportMessage("IDS_2", {path}));
    file_ = std::make_unique<TDFSFileHandle>(path, fmOpenWrite | fmShareExclusive);

    // The fixed part is 3 + 1 + 8 + 1 + 4 + 4 + 4 = 25 bytes, so the logo starts at offset 25 and
    // the custom header right after it.
    QByteArray header = kTag;
    header.append(char(ReportVersion));
    AppendDouble(header, Now());
    header.append(char(ReportType));
    AppendLittleEndian(header, RecordCount);
    AppendLittleEndian(header, std::int32_t(ReportLogo.size()));
    AppendLittleEndian(header, std::int32_t(CustomHeader.size()));
    header.append(ReportLogo);
    header.append(CustomHeader);
    Write(header);
}

void TReportFileWriter::AppendRecordData(const QByteArray& Data) {
    if (!file_)
        throw EProgrammerError(QStringLiteral("Report file not open"));
    // 3 + 4 + 16 = 23 bytes precede the data; empty Data gives a record of just those.
    QByteArray record = kTag;
    AppendLittleEndian(record, std::int32_t(Data.size()));
    record.append(RecordDigest(Data, recordKey_));
    record.append(Data);
    Write(record);
}

void TReportFileWriter::CloseFile() {
    if (!file_)
        throw EProgrammerError(QStringLiteral("Report file not open"));
    file_.reset();
}

void TReportFileWriter::Write(const QByteArray& Bytes) {
    // Bytes is never empty here: every write carries at least its three-byte tag.
    file_->Write(Bytes.constData(), std::int32_t(Bytes.size()), TShortTransfer::stRaise);
}

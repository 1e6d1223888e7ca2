// TReportFileWriter: the report-authentication file of one issued report, named after the
// report's authentication code ("<code>.drf"): a header with the report's type, version, issue
// time, record count and logo, then one record per printed item, each with its own digest.
//
// File layout (integers little-endian, no padding):
//   header: "KES", version (1 byte), issue time (8-byte day-count double, local time), report
//           type (1 byte), record count (int32), logo length L (int32), custom header length H
//           (int32), L logo bytes, H custom header bytes;
//   record: "KES", data length D (int32), 16-byte digest, D data bytes.
// The digest of a record is MD5(data + MD5(record key as UTF-16LE)). It shows that a record was
// not altered by someone who does not know the record key; it is an integrity check, not a proof
// of origin: whoever holds the key (a setting) can write a matching record.
//
// Contract:
//  1. Plain object without a lock. Created and freed on the main thread; BeginFile,
//     AppendRecordData and CloseFile run on the report thread between those two moments.
//  2. The code is made by the constructor: 32 upper-case hexadecimal digits in eight groups of
//     four joined by "-" (39 characters), the MD5 of the local time and a number from the system's
//     random source.
//  3. BeginFile creates the folder when missing, creates or truncates the file, opens it for
//     writing without sharing and writes the header; a file left open by an earlier call is
//     closed first. Failures raise: EFileOpenError "Error while opening the file <path>" when the
//     folder or file cannot be made or opened, EWriteError "Stream write error" on a short write.
//     A partly written file stays.
//  4. AppendRecordData and CloseFile without an open file raise EProgrammerError "Report file not
//     open"; CloseFile leaves the file on disk.
#pragma once

#include "domain/commands/ReportAuthentication.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TDFSFileHandle;

class TReportFileWriter {
public:
    // RecordKey: the text whose UTF-16LE bytes key the record digests.
    TReportFileWriter(const QString& WorkingDir, const QString& RecordKey);
    ~TReportFileWriter();
    TReportFileWriter(const TReportFileWriter&) = delete;
    TReportFileWriter& operator=(const TReportFileWriter&) = delete;

    const QString& VerificationCode() const { return verificationCode_; }
    // With a trailing "/".
    const QString& WorkingDir() const { return workingDir_; }
    QString FileFullPath() const;
    bool FileOpen() const { return file_ != nullptr; }

    // ReportLogo: the logo's bytes as its picture saves them (empty: no logo).
    void BeginFile(TReportAuthenticationType ReportType, std::uint8_t ReportVersion, std::int32_t RecordCount,
                   const QByteArray& CustomHeader, const QByteArray& ReportLogo);
    void AppendRecordData(const QByteArray& Data);
    void CloseFile();

    // The authentication code made from a time text and a number (the constructor's rule).
    static QString MakeVerificationCode(const QString& TimeText, std::uint32_t Random);
    // The 16-byte digest of a record's data under a record key.
    static QByteArray RecordDigest(const QByteArray& Data, const QString& RecordKey);

private:
    void Write(const QByteArray& Bytes);

    QString verificationCode_;
    QString workingDir_;
    QString recordKey_;
    std::unique_ptr<TDFSFileHandle> file_;
};

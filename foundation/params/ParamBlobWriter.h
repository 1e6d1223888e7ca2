// TParamBlobWriter: writes a parameter blob (the layout is in CommParams.h) straight into one
// buffer, parameter by parameter, for records that are only written: no parameter objects are
// made, and a nested record's blob is written in place inside its parent's Bytes parameter
// instead of being built on its own and then copied into the parent.
//
//     TParamBlobWriter writer;
//     writer.Integer(u"CO", 2);
//     const TParamBlobWriter::TNested nested = writer.BeginBlob(u"ZN0");
//     writer.Boolean(u"ACT", true); // a parameter of the nested blob
//     writer.EndBlob(nested);
//     const QByteArray blob = writer.Finish();
//
// Contract:
//  1. The blob equals, byte for byte, what TCommParams::Serialize gives for a set of the same
//     parameters added in the same order (a nested blob being the Bytes value that set would
//     hold): names cut to 255 characters and written in Windows-1252, texts in UTF-8.
//  2. Every `BeginBlob` is closed by its `EndBlob`, innermost first, before `Finish`; parameters
//     written in between belong to the innermost open blob.
//  3. A plain value of the caller's, used by one thread; nothing raises but an allocation
//     failure. `Finish` hands the blob over and ends the writer's use: nothing is written after it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

class TCommParam;
class TCommParams;

class TParamBlobWriter {
public:
    // An open nested blob: where its value starts, and the count of the blob around it.
    struct TNested {
        qsizetype ValueAt;
        qsizetype OuterCountAt;
        int32_t OuterCount;
    };

    // `room`: the bytes the blob is expected to take, taken at once.
    explicit TParamBlobWriter(qsizetype room = 0);

    void Integer(QStringView name, int32_t value);
    void Cardinal(QStringView name, uint32_t value);
    void Int64(QStringView name, int64_t value);
    void Single(QStringView name, float value);
    void Double(QStringView name, double value);
    void Boolean(QStringView name, bool value);
    void String(QStringView name, const QString& value);
    void Bytes(QStringView name, QByteArrayView value);
    // Every parameter of a set, in its order, as the set's own blob holds them: for records that
    // only write themselves into a set.
    void Params(const TCommParams& params);

    // Opens a Bytes parameter whose value is a blob written by the calls up to `EndBlob`.
    TNested BeginBlob(QStringView name);
    void EndBlob(const TNested& nested);

    // The blob written; the last call.
    QByteArray Finish();

private:
    // Counts a parameter of `nameLength` name bytes and `size` value bytes and writes all of it but
    // its name and value; returns where the name goes, the value following 5 bytes after it.
    char* Head(qsizetype nameLength, uint8_t type, uint32_t size);
    // Writes a parameter's name and type and returns where its `size` value bytes go.
    char* Entry(QStringView name, uint8_t type, uint32_t size);
    void Param(const TCommParam& param);
    // Room for `size` more bytes at `used_`, which then moves past them.
    char* Take(qsizetype size);
    // Writes the version byte and room for the count of a blob that starts at `used_`.
    void BeginHeader();

    QByteArray buffer_; // its size is the room taken so far; `used_` bytes are written
    qsizetype used_ = 0;
    qsizetype countAt_ = 0;
    int32_t count_ = 0;
};

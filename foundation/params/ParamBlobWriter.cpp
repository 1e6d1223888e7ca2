/*
 * Appends each parameter to one growing buffer as name length, name, type, value size and value. A
 * blob's count is known only at its end, so BeginHeader leaves room for it and EndBlob or Finish
 * fills it in. BeginBlob hands the outer blob's count and its position to the caller in a TNested,
 * which EndBlob needs to resume that blob. Pointers from Take, Head and Entry hold only until the
 * next Take, which may move the buffer; positions that must last are kept as offsets.
 */
#include "foundation/params/ParamBlobWriter.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/AsciiWords.h"
#include "platform/base/AnsiText.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The room taken first.
constexpr qsizetype kFirstRoom = 512;

bool IsAsciiView(QStringView text) {
    return ascii_words::IsAscii(text.utf16(), std::size_t(text.size()));
}

template <typename T>
void WriteLittleEndian(char* out, T value) {
    qToLittleEndian(value, out);
}

} // namespace

TParamBlobWriter::TParamBlobWriter(qsizetype room) {
    if (room > 0)
        buffer_.resize(room);
    BeginHeader();
}

char* TParamBlobWriter::Take(qsizetype size) {
    // Doubling keeps moves rare over many small parameters, and a large value gets the room it
    // needs: with 500 of 512 bytes used, 2000 more make it 2500.
    if (buffer_.size() - used_ < size)
        buffer_.resize(std::max({buffer_.size() * 2, used_ + size, kFirstRoom}));
    char* at = buffer_.data() + used_;
    used_ += size;
    return at;
}

void TParamBlobWriter::BeginHeader() {
    char* at = Take(5);
    at[0] = char(kParamBlobVersion);
    // The count takes the last 4 of the 5 header bytes, so the outermost blob has it at offset 1.
    countAt_ = used_ - 4;
    count_ = 0;
}

char* TParamBlobWriter::Head(qsizetype nameLength, uint8_t type, uint32_t size) {
    ++count_;
    // The 6 bytes are name length, type and a 4-byte size. An integer named "CO" takes 12: name at
    // 1, type at 3, size at 4, value at 8.
    char* at = Take(6 + nameLength + qsizetype(size));
    at[0] = char(nameLength);
    at[1 + nameLength] = char(type);
    WriteLittleEndian(at + 2 + nameLength, size);
    return at + 1;
}

char* TParamBlobWriter::Entry(QStringView name, uint8_t type, uint32_t size) {
    if (name.size() > kMaxParamNameLength)
        name = name.left(kMaxParamNameLength);
    if (!IsAsciiView(name)) {
        AnsiString ansi = ToAnsi(name.toString());
        // The length byte counts converted bytes, so the limit is applied to them as well.
        if (ansi.size() > kMaxParamNameLength)
            ansi.truncate(kMaxParamNameLength);
        char* at = Head(ansi.size(), type, size);
        std::memcpy(at, ansi.constData(), size_t(ansi.size()));
        return at + ansi.size() + 5;
    }
    char* at = Head(name.size(), type, size);
    ascii_words::NarrowToBytes(name.utf16(), std::size_t(name.size()), reinterpret_cast<uint8_t*>(at));
    return at + name.size() + 5;
}

void TParamBlobWriter::Integer(QStringView name, int32_t value) {
    WriteLittleEndian(Entry(name, ptInteger, sizeof value), value);
}

void TParamBlobWriter::Cardinal(QStringView name, uint32_t value) {
    WriteLittleEndian(Entry(name, ptCardinal, sizeof value), value);
}

void TParamBlobWriter::Int64(QStringView name, int64_t value) {
    WriteLittleEndian(Entry(name, ptInt64, sizeof value), value);
}

void TParamBlobWriter::Single(QStringView name, float value) {
    WriteLittleEndian(Entry(name, ptSingle, sizeof value), value);
}

void TParamBlobWriter::Double(QStringView name, double value) {
    WriteLittleEndian(Entry(name, ptDouble, sizeof value), value);
}

void TParamBlobWriter::Boolean(QStringView name, bool value) {
    *Entry(name, ptBoolean, 1) = value ? 1 : 0;
}

void TParamBlobWriter::String(QStringView name, const QString& value) {
    // ASCII text has the same bytes in UTF-8, so it is narrowed straight into the buffer without a
    // temporary.
    if (const QStringView text(value); IsAsciiView(text)) {
        char* at = Entry(name, ptString, uint32_t(text.size()));
        ascii_words::NarrowToBytes(text.utf16(), std::size_t(text.size()), reinterpret_cast<uint8_t*>(at));
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    std::memcpy(Entry(name, ptString, uint32_t(utf8.size())), utf8.constData(), size_t(utf8.size()));
}

void TParamBlobWriter::Bytes(QStringView name, QByteArrayView value) {
    char* at = Entry(name, ptBytes, uint32_t(value.size()));
    // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (!value.isEmpty())
        std::memcpy(at, value.data(), size_t(value.size()));
}

// Name and value as the set's own blob writes them.
void TParamBlobWriter::Param(const TCommParam& param) {
    const uint32_t size = param.DataSize();
    const qsizetype nameLength = param.AnsiNameSize();
    auto* at = reinterpret_cast<uint8_t*>(Head(nameLength, param.ParamType(), size));
    param.WriteAnsiName(at);
    param.WriteData(at + nameLength + 5, size);
}

void TParamBlobWriter::Params(const TCommParams& params) {
    for (int32_t i = 0; i < params.Count(); ++i)
        Param(params.Param(i));
}

TParamBlobWriter::TNested TParamBlobWriter::BeginBlob(QStringView name) {
    // The size 0 only holds the place until EndBlob knows the real one.
    Entry(name, ptBytes, 0);
    // Taken before BeginHeader, which moves `used_` and overwrites both count fields.
    const TNested nested{used_, countAt_, count_};
    BeginHeader();
    return nested;
}

void TParamBlobWriter::EndBlob(const TNested& nested) {
    char* data = buffer_.data();
    // The nested count has to be written before the fields go back to the outer blob. The size
    // sits in the 4 bytes just before the value; a nested blob without parameters gets size 5, its
    // header alone.
    WriteLittleEndian(data + countAt_, count_);
    WriteLittleEndian(data + nested.ValueAt - 4, uint32_t(used_ - nested.ValueAt));
    countAt_ = nested.OuterCountAt;
    count_ = nested.OuterCount;
}

QByteArray TParamBlobWriter::Finish() {
    // With every nested blob closed, `countAt_` is back at the outermost count.
    WriteLittleEndian(buffer_.data() + countAt_, count_);
    buffer_.truncate(used_);
    return std::move(buffer_);
}

#include "foundation/params/CommParams.h"
#include "foundation/params/ParamBlobWriter.h"
#include "foundation/params/SimpleDataList.h"

#include "foundation/util/AsciiWords.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/AnsiText.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxNameLength = kMaxParamNameLength;
constexpr uint8_t kBlobVersion = kParamBlobVersion;
constexpr int32_t kBlobHeaderSize = 5;
// The parameters' blocks: the first one of a set that is not read from a blob, the largest one,
// and about what one parameter takes, to size the block for a blob's parameters.
constexpr size_t kFirstBlockSize = 512;
constexpr size_t kLargestBlockSize = 64 * 1024;
constexpr size_t kTypicalParamSize = 96;
// A block starts with the address of the block before it.
constexpr size_t kBlockHeaderSize = 16;
// The shared text buffer of names: its first size in characters and its largest; values up to this
// many bytes read from a blob go to the shared buffers.
constexpr qsizetype kFirstTextSize = 256;
constexpr qsizetype kLargestTextSize = 4096;
constexpr uint32_t kLargestPooledValue = 256;

bool IsAscii(const uint8_t* bytes, uint32_t length) {
    return ascii_words::IsAscii(bytes, length);
}

// The parameters' names and texts, checked a word at a time.
bool IsAsciiText(QStringView text) {
    return ascii_words::IsAscii(text.utf16(), std::size_t(text.size()));
}

// One whole parameter of a blob: its name bytes, type byte and value bytes.
struct TBlobEntry {
    const uint8_t* Name;
    uint8_t NameLength;
    bool AsciiName;
    uint8_t Type;
    const uint8_t* Value;
    uint32_t ValueSize;
};

// Reads the parameter at `p` and moves `p` past it; false, with `p` anywhere, when the bytes from
// `p` on hold no whole parameter. The type byte and the value are not checked.
bool NextBlobEntry(const uint8_t* data, int32_t length, int64_t& p, TBlobEntry& entry) {
    if (p >= length)
        return false;
    entry.NameLength = data[p];
    if (entry.NameLength > length - p - 1)
        return false;
    entry.Name = data + p + 1;
    p += entry.NameLength + 1;
    if (p >= length)
        return false;
    entry.Type = data[p];
    p += 1;
    if (length - p < 4)
        return false;
    entry.ValueSize = qFromLittleEndian<uint32_t>(data + p);
    p += 4;
    if (entry.ValueSize > uint64_t(length - p))
        return false;
    entry.Value = data + p;
    p += entry.ValueSize;
    entry.AsciiName = IsAscii(entry.Name, entry.NameLength);
    return true;
}

// The `length` characters at `at` inside `whole` as a text of their own that shares `whole`'s
// memory instead of copying it: the memory lives as long as any text made from it, and a change to
// any of them makes that text its own copy first, as for any shared text. The character after the
// part must be a zero, as every text ends with one.
QString SharedPart(QString& whole, char16_t* at, qsizetype length) {
    QString::DataPointer& shared = whole.data_ptr();
    shared.d_ptr()->ref();
    return QString(QString::DataPointer(shared.d_ptr(), at, length));
}

// The same for bytes; the byte after the part must be a zero.
QByteArray SharedPart(QByteArray& whole, char* at, qsizetype length) {
    QByteArray::DataPointer& shared = whole.data_ptr();
    shared.d_ptr()->ref();
    return QByteArray(QByteArray::DataPointer(shared.d_ptr(), at, length));
}

// A value of that type and size goes to the set's shared byte buffer.
bool PooledBytesValue(uint8_t type, uint32_t size) {
    return (type == ptBytes || type == ptAnsiString) && size > 0 && size <= kLargestPooledValue;
}

// A String value of that size goes to the shared text buffer when it is ASCII, and its UTF-8 bytes
// to the shared byte buffer otherwise.
bool PooledTextValue(uint8_t type, uint32_t size) {
    return type == ptString && size > 0 && size <= kLargestPooledValue;
}

// Writes the characters of an ASCII text as its bytes.
void WriteAscii(QStringView text, uint8_t* out) {
    ascii_words::NarrowToBytes(text.utf16(), std::size_t(text.size()), out);
}

} // namespace

// ---- TCommParam and the typed parameters ------------------------------------------------------

TCommParam::TCommParam(const QString& name)
    : name_(name.size() > kMaxNameLength ? name.left(kMaxNameLength) : name), hash_(0),
      asciiName_(IsAsciiText(name_)) {
    if (asciiName_)
        return;
    ansiName_ = ToAnsi(name_);
    // Every character of the code page is one byte; the guard keeps the length byte exact even so.
    if (ansiName_.size() > kMaxNameLength)
        ansiName_.truncate(kMaxNameLength);
}

// A blob's ASCII name comes without its bytes, which are its characters.
TCommParam::TCommParam(FromBlob, const QString& name, const AnsiString& ansiName)
    : name_(name), hash_(0), asciiName_(ansiName.isEmpty() || IsAsciiText(name_)) {
    if (!asciiName_)
        ansiName_ = ansiName;
}

const AnsiString& TCommParam::AnsiName() const {
    if (asciiName_ && ansiName_.size() != name_.size())
        ansiName_ = name_.toLatin1();
    return ansiName_;
}

void TCommParam::WriteAnsiName(uint8_t* out) const {
    if (asciiName_)
        WriteAscii(name_, out);
    else
        std::memcpy(out, ansiName_.constData(), size_t(ansiName_.size()));
}

bool TCommParam::WriteData(uint8_t*, uint32_t) const {
    return false;
}

bool TCommParam::ReadData(const uint8_t*, uint32_t) {
    return false;
}

template <typename T, TCommParamType Type>
bool TCommParamFixed<T, Type>::WriteData(uint8_t* buffer, uint32_t length) const {
    if (length < sizeof(T))
        return false;
    qToLittleEndian(Value, buffer);
    return true;
}

template <typename T, TCommParamType Type>
bool TCommParamFixed<T, Type>::ReadData(const uint8_t* buffer, uint32_t length) {
    if (length < sizeof(T))
        return false;
    Value = qFromLittleEndian<T>(buffer);
    return true;
}

template class TCommParamFixed<int32_t, ptInteger>;
template class TCommParamFixed<uint32_t, ptCardinal>;
template class TCommParamFixed<int64_t, ptInt64>;
template class TCommParamFixed<double, ptDouble>;
template class TCommParamFixed<TDateTime, ptDateTime>;
template class TCommParamFixed<float, ptSingle>;

bool TCommParamBoolean::WriteData(uint8_t* buffer, uint32_t length) const {
    if (length < 1)
        return false;
    buffer[0] = Value ? 1 : 0;
    return true;
}

bool TCommParamBoolean::ReadData(const uint8_t* buffer, uint32_t length) {
    if (length < 1)
        return false;
    Value = buffer[0] == 1;
    return true;
}

template <TCommParamType Type>
bool TCommParamByteData<Type>::WriteData(uint8_t* buffer, uint32_t length) const {
    if (length < DataSize())
        return false;
    if (!Value.isEmpty())
        std::memcpy(buffer, Value.constData(), size_t(Value.size()));
    return true;
}

template <TCommParamType Type>
bool TCommParamByteData<Type>::ReadData(const uint8_t* buffer, uint32_t length) {
    Value = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(length));
    return true;
}

template class TCommParamByteData<ptAnsiString>;
template class TCommParamByteData<ptBytes>;

TCommParamString::TCommParamString(const QString& name, const QString& value) : TCommParam(name) {
    SetValue(value);
}

TCommParamString::TCommParamString(const QString& name, std::string_view staticAscii)
    : TCommParam(name), utf8_(QByteArray::fromRawData(staticAscii.data(), qsizetype(staticAscii.size()))),
      forms_(kUtf8) {}

const QString& TCommParamString::Value() const {
    if ((forms_ & kText) == 0) {
        value_ = QString::fromLatin1(utf8_);
        forms_ |= kText;
    }
    return value_;
}

const QByteArray& TCommParamString::Utf8() const {
    if ((forms_ & kUtf8) == 0) {
        utf8_ = value_.toLatin1();
        forms_ |= kUtf8;
    }
    return utf8_;
}

void TCommParamString::SetAsciiText(QString text) {
    value_ = std::move(text);
    utf8_.clear();
    forms_ = kText;
}

void TCommParamString::SetValue(const QString& value) {
    value_ = value;
    if (IsAsciiText(value)) {
        utf8_.clear();
        forms_ = kText;
    } else {
        utf8_ = value.toUtf8();
        forms_ = kText | kUtf8;
    }
}

uint32_t TCommParamString::DataSize() const {
    return uint32_t((forms_ & kUtf8) != 0 ? utf8_.size() : value_.size());
}

bool TCommParamString::WriteData(uint8_t* buffer, uint32_t length) const {
    if (length < DataSize())
        return false;
    if ((forms_ & kUtf8) == 0)
        WriteAscii(value_, buffer);
    else if (!utf8_.isEmpty())
        std::memcpy(buffer, utf8_.constData(), size_t(utf8_.size()));
    return true;
}

bool TCommParamString::ReadData(const uint8_t* buffer, uint32_t length) {
    const auto* text = reinterpret_cast<const char*>(buffer);
    if (IsAscii(buffer, length)) {
        value_ = QString::fromLatin1(text, qsizetype(length));
        utf8_.clear();
        forms_ = kText;
    } else {
        utf8_ = QByteArray(text, qsizetype(length));
        value_ = QString::fromUtf8(utf8_);
        forms_ = kText | kUtf8;
    }
    return true;
}

// ---- The name index ----------------------------------------------------------------------------

TCommParams::TCommParams() = default;

TCommParams::~TCommParams() {
    ClearParams();
}

void TCommParams::ClearParams() {
    // A set that holds no parameter and has taken no memory is clear already. A stream's decoder
    // clears its set before every read, and most reads find no whole frame yet.
    if (params_.empty() && lastBlock_ == nullptr && blockNext_ == inlineBlock_ && nextBlockSize_ == 0 &&
        text_.isNull() && bytes_.isNull() && slots_.isEmpty() && blob_.isNull())
        return;
    while (!params_.empty())
        RemoveLast();
    FreeBlocks();
    blockNext_ = inlineBlock_;
    blockFree_ = kInlineBlockSize;
    nextBlockSize_ = 0;
    // The names and values already taken keep their buffers; the set lets go of them.
    text_ = QString();
    textNext_ = nullptr;
    textFree_ = 0;
    nextTextSize_ = 0;
    bytes_ = QByteArray();
    bytesNext_ = nullptr;
    bytesFree_ = 0;
    slots_.clear();
    mask_ = 0;
    indexValid_ = true;
    duplicateNames_ = false;
    blob_.clear();
}

void TCommParams::Append(TCommParam* param) {
    params_.append(param);
    indexValid_ = false;
    blob_.clear();
}

void TCommParams::ReserveOneMore() {
    if (params_.size() == params_.capacity())
        params_.reserve(std::max<qsizetype>(8, params_.size() * 2));
}

void TCommParams::AddParam(std::unique_ptr<TCommParam> param) {
    // Room first, so that the set holds the parameter once the pointer lets go of it.
    ReserveOneMore();
    Append(param.release());
}

void TCommParams::RemoveLast() {
    TCommParam* param = params_.back();
    params_.removeLast();
    if (param->inSetBlock_)
        param->~TCommParam();
    else
        delete param;
}

void* TCommParams::Allocate(size_t size) {
    // Every parameter class is aligned to at most 8 bytes, and a block and its space after the
    // header start aligned to more.
    size = (size + 7) & ~size_t(7);
    if (size > blockFree_) {
        const size_t blockSize = std::max({size, nextBlockSize_, kFirstBlockSize});
        auto* block = new std::byte[kBlockHeaderSize + blockSize];
        std::memcpy(block, &lastBlock_, sizeof lastBlock_);
        lastBlock_ = block;
        blockNext_ = block + kBlockHeaderSize;
        blockFree_ = blockSize;
        nextBlockSize_ = std::min(blockSize * 2, kLargestBlockSize);
    }
    void* at = blockNext_;
    blockNext_ += size;
    blockFree_ -= size;
    return at;
}

void TCommParams::FreeBlocks() {
    while (lastBlock_ != nullptr) {
        std::byte* before = nullptr;
        std::memcpy(&before, lastBlock_, sizeof before);
        delete[] lastBlock_;
        lastBlock_ = before;
    }
}

template <typename P, typename... A>
P* TCommParams::Emplace(A&&... args) {
    static_assert(alignof(P) <= 8);
    ReserveOneMore();
    P* param = new (Allocate(sizeof(P))) P(std::forward<A>(args)...);
    param->inSetBlock_ = true;
    Append(param);
    return param;
}

// Notes whether two parameters share a name; the index then holds the first of them.
void TCommParams::RebuildIndex() const {
    duplicateNames_ = false;
    uint32_t capacity = 8;
    while (capacity < size_t(params_.size()) * 2)
        capacity *= 2;
    slots_.resize(capacity);
    std::fill(slots_.begin(), slots_.end(), -1);
    mask_ = capacity - 1;
    for (int32_t i = 0; i < int32_t(params_.size()); ++i) {
        // Names are hashed here, not when the parameters are made: a set that is only written is
        // never looked up.
        TCommParam& param = *params_[i];
        param.hash_ = HashTextNoCase(param.name_);
        uint32_t slot = param.hash_ & mask_;
        bool duplicate = false;
        while (slots_[slot] >= 0) {
            const TCommParam& held = *params_[slots_[slot]];
            if (held.hash_ == param.hash_ && SameTextAscii(held.name_, param.name_)) {
                duplicate = true;
                break;
            }
            slot = (slot + 1) & mask_;
        }
        if (duplicate)
            duplicateNames_ = true;
        else
            slots_[slot] = i;
    }
    indexValid_ = true;
}

const TCommParam* TCommParams::FindParam(QStringView name) const {
    if (params_.empty())
        return nullptr;
    if (!indexValid_)
        RebuildIndex();
    // A set that holds a name twice answers no lookup: which of the two a reader meant cannot be
    // told, and a peer reading the other one would see other data in the same bytes.
    if (duplicateNames_)
        throw EListError(QStringLiteral("Duplicates not allowed"));
    const uint32_t hash = HashTextNoCase(name);
    uint32_t slot = hash & mask_;
    while (slots_[slot] >= 0) {
        const TCommParam* param = params_[slots_[slot]];
        if (param->hash_ == hash && SameTextAscii(param->name_, name))
            return param;
        slot = (slot + 1) & mask_;
    }
    return nullptr;
}

// ---- Adding and reading ------------------------------------------------------------------------

template <typename P, typename V>
void TCommParams::Create(const QString& name, V&& value) {
    Emplace<P>(name, std::forward<V>(value));
}

void TCommParams::CreateIntegerParam(const QString& name, int32_t value) {
    Create<TCommParamInteger>(name, value);
}
void TCommParams::CreateCardinalParam(const QString& name, uint32_t value) {
    Create<TCommParamCardinal>(name, value);
}
void TCommParams::CreateInt64Param(const QString& name, int64_t value) {
    Create<TCommParamInt64>(name, value);
}
void TCommParams::CreateSingleParam(const QString& name, float value) {
    Create<TCommParamSingle>(name, value);
}
void TCommParams::CreateDoubleParam(const QString& name, double value) {
    Create<TCommParamDouble>(name, value);
}
void TCommParams::CreateDateTimeParam(const QString& name, TDateTime value) {
    Create<TCommParamDateTime>(name, value);
}
void TCommParams::CreateBooleanParam(const QString& name, bool value) {
    Create<TCommParamBoolean>(name, value);
}
void TCommParams::CreateAnsiStringParam(const QString& name, const AnsiString& value) {
    Create<TCommParamAnsiString>(name, value);
}
void TCommParams::CreateStringParam(const QString& name, const QString& value) {
    Create<TCommParamString>(name, value);
}
void TCommParams::CreateBytesParam(const QString& name, const QByteArray& value) {
    Create<TCommParamBytes>(name, value);
}
void TCommParams::CreateStaticAsciiStringParam(const QString& name, std::string_view value) {
    Emplace<TCommParamString>(name, value);
}

void TCommParams::CreateIntegerParam(QStringView name, int32_t value) {
    CreateIntegerParam(PooledName(name), value);
}
void TCommParams::CreateCardinalParam(QStringView name, uint32_t value) {
    CreateCardinalParam(PooledName(name), value);
}
void TCommParams::CreateInt64Param(QStringView name, int64_t value) {
    CreateInt64Param(PooledName(name), value);
}
void TCommParams::CreateSingleParam(QStringView name, float value) {
    CreateSingleParam(PooledName(name), value);
}
void TCommParams::CreateDoubleParam(QStringView name, double value) {
    CreateDoubleParam(PooledName(name), value);
}
void TCommParams::CreateDateTimeParam(QStringView name, TDateTime value) {
    CreateDateTimeParam(PooledName(name), value);
}
void TCommParams::CreateBooleanParam(QStringView name, bool value) {
    CreateBooleanParam(PooledName(name), value);
}
void TCommParams::CreateAnsiStringParam(QStringView name, const AnsiString& value) {
    CreateAnsiStringParam(PooledName(name), value);
}
void TCommParams::CreateStringParam(QStringView name, const QString& value) {
    CreateStringParam(PooledName(name), value);
}
void TCommParams::CreateBytesParam(QStringView name, const QByteArray& value) {
    CreateBytesParam(PooledName(name), value);
}
void TCommParams::CreateStaticAsciiStringParam(QStringView name, std::string_view value) {
    CreateStaticAsciiStringParam(PooledName(name), value);
}

// ---- The shared buffers of names and short values ----------------------------------------------

void TCommParams::ReserveText(qsizetype chars) {
    if (chars <= textFree_)
        return;
    const qsizetype size = std::max({chars, nextTextSize_, kFirstTextSize});
    text_ = QString(size, Qt::Uninitialized);
    textNext_ = text_.data_ptr().data();
    textFree_ = size;
    nextTextSize_ = std::min(size * 2, kLargestTextSize);
}

void TCommParams::ReserveBytes(qsizetype bytes) {
    if (bytes <= bytesFree_)
        return;
    bytes_ = QByteArray(bytes, Qt::Uninitialized);
    bytesNext_ = bytes_.data_ptr().data();
    bytesFree_ = bytes;
}

QString TCommParams::PooledName(QStringView name) {
    if (name.size() > kMaxNameLength)
        name = name.left(kMaxNameLength);
    if (name.isEmpty())
        return QString::fromLatin1("", 0);
    ReserveText(name.size() + 1);
    std::copy(name.utf16(), name.utf16() + name.size(), textNext_);
    textNext_[name.size()] = u'\0';
    QString part = SharedPart(text_, textNext_, name.size());
    textNext_ += name.size() + 1;
    textFree_ -= name.size() + 1;
    return part;
}

QString TCommParams::PooledAscii(const uint8_t* bytes, qsizetype length) {
    ascii_words::WidenToUnits(bytes, std::size_t(length), textNext_);
    textNext_[length] = u'\0';
    QString part = SharedPart(text_, textNext_, length);
    textNext_ += length + 1;
    textFree_ -= length + 1;
    return part;
}

QByteArray TCommParams::PooledBytes(const uint8_t* bytes, qsizetype length) {
    std::memcpy(bytesNext_, bytes, size_t(length));
    bytesNext_[length] = '\0';
    QByteArray part = SharedPart(bytes_, bytesNext_, length);
    bytesNext_ += length + 1;
    bytesFree_ -= length + 1;
    return part;
}

template <typename P>
const P* TCommParams::FindTyped(QStringView name, TParamReadMode mode) const {
    const TCommParam* param = FindParam(name);
    if (param == nullptr) {
        if (mode == rmStrict)
            throw EParamNotFound(QStringLiteral("Parameter not found"));
        return nullptr;
    }
    if (param->ParamType() != P::kType) {
        if (mode == rmStrict)
            throw EInvalidParamType(QStringLiteral("Invalid parameter type"));
        return nullptr;
    }
    return static_cast<const P*>(param);
}

int32_t TCommParams::ReadIntegerParam(QStringView name, TParamReadMode mode, int32_t defaultValue) const {
    const auto* p = FindTyped<TCommParamInteger>(name, mode);
    return p ? p->Value : defaultValue;
}
uint32_t TCommParams::ReadCardinalParam(QStringView name, TParamReadMode mode, uint32_t defaultValue) const {
    const auto* p = FindTyped<TCommParamCardinal>(name, mode);
    return p ? p->Value : defaultValue;
}
int64_t TCommParams::ReadInt64Param(QStringView name, TParamReadMode mode, int64_t defaultValue) const {
    const auto* p = FindTyped<TCommParamInt64>(name, mode);
    return p ? p->Value : defaultValue;
}
float TCommParams::ReadSingleParam(QStringView name, TParamReadMode mode, float defaultValue) const {
    const auto* p = FindTyped<TCommParamSingle>(name, mode);
    return p ? p->Value : defaultValue;
}
double TCommParams::ReadDoubleParam(QStringView name, TParamReadMode mode, double defaultValue) const {
    const auto* p = FindTyped<TCommParamDouble>(name, mode);
    return p ? p->Value : defaultValue;
}
TDateTime TCommParams::ReadDateTimeParam(QStringView name, TParamReadMode mode,
                                         TDateTime defaultValue) const {
    const auto* p = FindTyped<TCommParamDateTime>(name, mode);
    return p ? p->Value : defaultValue;
}
bool TCommParams::ReadBooleanParam(QStringView name, TParamReadMode mode, bool defaultValue) const {
    const auto* p = FindTyped<TCommParamBoolean>(name, mode);
    return p ? p->Value : defaultValue;
}
AnsiString TCommParams::ReadAnsiStringParam(QStringView name, TParamReadMode mode,
                                            const AnsiString& defaultValue) const {
    const auto* p = FindTyped<TCommParamAnsiString>(name, mode);
    return p ? p->Value : defaultValue;
}
QString TCommParams::ReadStringParam(QStringView name, TParamReadMode mode,
                                     const QString& defaultValue) const {
    const auto* p = FindTyped<TCommParamString>(name, mode);
    return p ? p->Value() : defaultValue;
}
QByteArray TCommParams::ReadBytesParam(QStringView name, TParamReadMode mode,
                                       const QByteArray& defaultValue) const {
    const auto* p = FindTyped<TCommParamBytes>(name, mode);
    return p ? p->Value : defaultValue;
}

// ---- The blob ----------------------------------------------------------------------------------

QByteArray TCommParams::Serialize() const {
    if (!blob_.isEmpty())
        return blob_;
    qsizetype size = kBlobHeaderSize;
    for (const auto& param : params_)
        size += 6 + param->AnsiNameSize() + qsizetype(param->DataSize());
    TParamBlobWriter writer(size);
    writer.Params(*this);
    blob_ = writer.Finish();
    return blob_;
}

bool TCommParams::Deserialize(const uint8_t* data, int32_t length) {
    ClearParams();
    if (length < kBlobHeaderSize || data[0] != kBlobVersion)
        return false;
    const int32_t declared = qFromLittleEndian<int32_t>(data + 1);
    // A whole parameter takes at least 6 bytes, so the blob bounds the list it can fill.
    const auto expected = size_t(std::clamp(declared, 0, (length - kBlobHeaderSize) / 6));
    params_.reserve(qsizetype(expected));
    nextBlockSize_ = std::min(expected * kTypicalParamSize, kLargestBlockSize);

    // The ASCII names and the short ASCII texts share one text buffer, the other short values one
    // byte buffer: their sizes, each followed by a zero as every text ends with one, are counted in
    // a first walk over the whole parameters.
    qsizetype textChars = 0;
    qsizetype valueBytes = 0;
    TBlobEntry entry;
    for (int64_t p = kBlobHeaderSize; NextBlobEntry(data, length, p, entry);) {
        if (entry.AsciiName && entry.NameLength > 0)
            textChars += entry.NameLength + 1;
        if (PooledBytesValue(entry.Type, entry.ValueSize))
            valueBytes += qsizetype(entry.ValueSize) + 1;
        else if (PooledTextValue(entry.Type, entry.ValueSize) && IsAscii(entry.Value, entry.ValueSize))
            textChars += qsizetype(entry.ValueSize) + 1;
        else if (PooledTextValue(entry.Type, entry.ValueSize))
            valueBytes += qsizetype(entry.ValueSize) + 1;
    }
    ReserveText(textChars);
    ReserveBytes(valueBytes);

    int32_t parsed = 0;
    for (int64_t p = kBlobHeaderSize; NextBlobEntry(data, length, p, entry); ++parsed) {
        const auto* nameBytes = reinterpret_cast<const char*>(entry.Name);
        // An ASCII name is read as characters only; other bytes are kept as they came.
        const AnsiString ansiName = entry.AsciiName ? AnsiString() : AnsiString(nameBytes, entry.NameLength);
        QString name;
        if (!entry.AsciiName)
            name = FromAnsi(ansiName);
        else if (entry.NameLength == 0)
            name = QString::fromLatin1(nameBytes, 0);
        else
            name = PooledAscii(entry.Name, entry.NameLength);
        TCommParam* param = NewParam(entry.Type, name, ansiName);
        if (param == nullptr)
            break;
        if (!ReadValue(*param, entry.Type, entry.Value, entry.ValueSize)) {
            RemoveLast();
            break;
        }
    }
    if (parsed == declared) {
        // A blob that holds a name twice is refused, and its parameters stay: a reader that looks
        // at the result stops there, and one that reads on fails at its first lookup. The index a
        // reader needs is built now; its first lookup would build it anyway.
        RebuildIndex();
        return !duplicateNames_;
    }
    ClearParams();
    return false;
}

bool TCommParams::Deserialize(const QByteArray& data) {
    if (data.size() > INT32_MAX) {
        ClearParams();
        return false;
    }
    return Deserialize(reinterpret_cast<const uint8_t*>(data.constData()), int32_t(data.size()));
}

bool TCommParams::ReadValue(TCommParam& param, uint8_t type, const uint8_t* value, uint32_t size) {
    if (PooledBytesValue(type, size)) {
        QByteArray bytes = PooledBytes(value, size);
        if (type == ptBytes)
            static_cast<TCommParamBytes&>(param).Value = std::move(bytes);
        else
            static_cast<TCommParamAnsiString&>(param).Value = std::move(bytes);
        return true;
    }
    if (PooledTextValue(type, size)) {
        auto& text = static_cast<TCommParamString&>(param);
        if (IsAscii(value, size)) {
            text.SetAsciiText(PooledAscii(value, size));
        } else {
            // Both forms, as ReadData keeps them, the bytes without an allocation of their own.
            text.utf8_ = PooledBytes(value, size);
            text.value_ = QString::fromUtf8(text.utf8_);
            text.forms_ = TCommParamString::kText | TCommParamString::kUtf8;
        }
        return true;
    }
    return param.ReadData(value, size);
}

TCommParam* TCommParams::NewParam(uint8_t type, const QString& name, const AnsiString& ansiName) {
    const TCommParam::FromBlob tag;
    switch (type) {
    case ptInteger:
        return Emplace<TCommParamInteger>(tag, name, ansiName);
    case ptCardinal:
        return Emplace<TCommParamCardinal>(tag, name, ansiName);
    case ptInt64:
        return Emplace<TCommParamInt64>(tag, name, ansiName);
    case ptDouble:
        return Emplace<TCommParamDouble>(tag, name, ansiName);
    case ptDateTime:
        return Emplace<TCommParamDateTime>(tag, name, ansiName);
    case ptBoolean:
        return Emplace<TCommParamBoolean>(tag, name, ansiName);
    case ptAnsiString:
        return Emplace<TCommParamAnsiString>(tag, name, ansiName);
    case ptString:
        return Emplace<TCommParamString>(tag, name, ansiName);
    case ptBytes:
        return Emplace<TCommParamBytes>(tag, name, ansiName);
    case ptSingle:
        return Emplace<TCommParamSingle>(tag, name, ansiName);
    default:
        return nullptr;
    }
}

void TCommParams::DottedParamPrefix(QString& prefix) const {
    if (dottedParamNames_ && !prefix.isEmpty())
        prefix += u'.';
}

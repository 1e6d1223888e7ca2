#include "foundation/params/CommParams.h"

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/AnsiText.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxNameLength = 255;
constexpr uint8_t kBlobVersion = 1;
constexpr int32_t kBlobHeaderSize = 5;

bool IsAscii(const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    return true;
}

// Writes the characters of an ASCII text as its bytes.
void WriteAscii(QStringView text, uint8_t* out) {
    for (const QChar c : text)
        *out++ = uint8_t(c.unicode());
}

} // namespace

// ---- TCommParam and the typed parameters ------------------------------------------------------

TCommParam::TCommParam(const QString& name)
    : name_(name.size() > kMaxNameLength ? name.left(kMaxNameLength) : name), hash_(HashTextNoCase(name_)),
      asciiName_(IsAscii(name_)) {
    if (asciiName_)
        return;
    ansiName_ = ToAnsi(name_);
    // Every character of the code page is one byte; the guard keeps the length byte exact even so.
    if (ansiName_.size() > kMaxNameLength)
        ansiName_.truncate(kMaxNameLength);
}

TCommParam::TCommParam(FromBlob, const QString& name, const AnsiString& ansiName)
    : name_(name), hash_(HashTextNoCase(name_)), asciiName_(IsAscii(name_)) {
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

void TCommParamString::SetValue(const QString& value) {
    value_ = value;
    if (IsAscii(value)) {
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

TCommParams::~TCommParams() = default;

void TCommParams::ClearParams() {
    params_.clear();
    slots_.clear();
    mask_ = 0;
    indexValid_ = true;
    blob_.clear();
}

void TCommParams::AddParam(std::unique_ptr<TCommParam> param) {
    params_.push_back(std::move(param));
    indexValid_ = false;
    blob_.clear();
}

// Built from the list in list order, so the first of two equal names is the one found.
void TCommParams::RebuildIndex() const {
    uint32_t capacity = 8;
    while (capacity < params_.size() * 2)
        capacity *= 2;
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    for (int32_t i = 0; i < int32_t(params_.size()); ++i) {
        const TCommParam& param = *params_[size_t(i)];
        uint32_t slot = param.hash_ & mask_;
        bool duplicate = false;
        while (slots_[slot] >= 0) {
            const TCommParam& held = *params_[size_t(slots_[slot])];
            if (held.hash_ == param.hash_ && SameTextAscii(held.name_, param.name_)) {
                duplicate = true;
                break;
            }
            slot = (slot + 1) & mask_;
        }
        if (!duplicate)
            slots_[slot] = i;
    }
    indexValid_ = true;
}

const TCommParam* TCommParams::FindParam(QStringView name) const {
    if (params_.empty())
        return nullptr;
    if (!indexValid_)
        RebuildIndex();
    const uint32_t hash = HashTextNoCase(name);
    uint32_t slot = hash & mask_;
    while (slots_[slot] >= 0) {
        const TCommParam* param = params_[size_t(slots_[slot])].get();
        if (param->hash_ == hash && SameTextAscii(param->name_, name))
            return param;
        slot = (slot + 1) & mask_;
    }
    return nullptr;
}

// ---- Adding and reading ------------------------------------------------------------------------

template <typename P, typename V>
void TCommParams::Create(const QString& name, V&& value) {
    AddParam(std::make_unique<P>(name, std::forward<V>(value)));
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
    AddParam(std::unique_ptr<TCommParam>(new TCommParamString(name, value)));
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
    QByteArray blob(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(blob.data());
    const auto* end = out + size;
    *out++ = kBlobVersion;
    qToLittleEndian(int32_t(params_.size()), out);
    out += 4;
    for (const auto& param : params_) {
        const auto nameLength = uint8_t(param->AnsiNameSize());
        *out++ = nameLength;
        param->WriteAnsiName(out);
        out += nameLength;
        *out++ = uint8_t(param->ParamType());
        const uint32_t dataSize = param->DataSize();
        qToLittleEndian(dataSize, out);
        out += 4;
        param->WriteData(out, uint32_t(end - out));
        out += dataSize;
    }
    blob_ = blob;
    return blob;
}

bool TCommParams::Deserialize(const uint8_t* data, int32_t length) {
    ClearParams();
    if (length < kBlobHeaderSize || data[0] != kBlobVersion)
        return false;
    const int32_t declared = qFromLittleEndian<int32_t>(data + 1);
    // A whole parameter takes at least 6 bytes, so the blob bounds the list it can fill.
    params_.reserve(size_t(std::clamp(declared, 0, (length - kBlobHeaderSize) / 6)));
    int64_t p = kBlobHeaderSize;
    int32_t parsed = 0;
    while (p < length) {
        const uint8_t nameLength = data[p];
        if (nameLength > length - p - 1)
            break;
        const auto* nameBytes = reinterpret_cast<const char*>(data + p + 1);
        // An ASCII name is read as characters only; other bytes are kept as they came.
        const bool asciiName = IsAscii(data + p + 1, nameLength);
        const AnsiString ansiName = asciiName ? AnsiString() : AnsiString(nameBytes, nameLength);
        p += nameLength + 1;
        if (p >= length)
            break;
        const uint8_t type = data[p];
        p += 1;
        if (length - p < 4)
            break;
        const uint32_t dataSize = qFromLittleEndian<uint32_t>(data + p);
        p += 4;
        if (dataSize > uint64_t(length - p))
            break;
        std::unique_ptr<TCommParam> param = NewParam(
            type, asciiName ? QString::fromLatin1(nameBytes, nameLength) : FromAnsi(ansiName), ansiName);
        if (!param || !param->ReadData(data + p, dataSize))
            break;
        AddParam(std::move(param));
        p += dataSize;
        ++parsed;
    }
    if (parsed == declared)
        return true;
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

std::unique_ptr<TCommParam> TCommParams::NewParam(uint8_t type, const QString& name,
                                                  const AnsiString& ansiName) {
    switch (type) {
    case ptInteger:
        return std::unique_ptr<TCommParam>(new TCommParamInteger(TCommParam::FromBlob(), name, ansiName));
    case ptCardinal:
        return std::unique_ptr<TCommParam>(new TCommParamCardinal(TCommParam::FromBlob(), name, ansiName));
    case ptInt64:
        return std::unique_ptr<TCommParam>(new TCommParamInt64(TCommParam::FromBlob(), name, ansiName));
    case ptDouble:
        return std::unique_ptr<TCommParam>(new TCommParamDouble(TCommParam::FromBlob(), name, ansiName));
    case ptDateTime:
        return std::unique_ptr<TCommParam>(new TCommParamDateTime(TCommParam::FromBlob(), name, ansiName));
    case ptBoolean:
        return std::unique_ptr<TCommParam>(new TCommParamBoolean(TCommParam::FromBlob(), name, ansiName));
    case ptAnsiString:
        return std::unique_ptr<TCommParam>(new TCommParamAnsiString(TCommParam::FromBlob(), name, ansiName));
    case ptString:
        return std::unique_ptr<TCommParam>(new TCommParamString(TCommParam::FromBlob(), name, ansiName));
    case ptBytes:
        return std::unique_ptr<TCommParam>(new TCommParamBytes(TCommParam::FromBlob(), name, ansiName));
    case ptSingle:
        return std::unique_ptr<TCommParam>(new TCommParamSingle(TCommParam::FromBlob(), name, ansiName));
    default:
        return nullptr;
    }
}

void TCommParams::DottedParamPrefix(QString& prefix) const {
    if (dottedParamNames_ && !prefix.isEmpty())
        prefix += u'.';
}

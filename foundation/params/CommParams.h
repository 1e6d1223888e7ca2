// TCommParams: the ordered set of named, typed parameters that every command, stored record
// and several files carry, and its binary form, the parameter blob.
//
// Blob layout (integers little-endian): version byte 1, the parameter count (32-bit signed),
// then per parameter: name length N (1 byte), N name bytes (Windows-1252), the type byte (a
// TCommParamType 1 to 10), the value length L (32-bit), L value bytes. An empty set is
// 01 00 00 00 00.
//
// Contract:
//  1. Ownership: the set owns its parameters and frees them in `ClearParams` and on
//     destruction. Whoever creates a set owns it. The parameters the set makes itself (the
//     `Create*Param` calls and `Deserialize`) live in blocks of the set's own memory, so that a
//     set of many parameters costs a few allocations instead of one per parameter; `AddParam`
//     keeps a parameter made elsewhere where it is. Either way a parameter never moves: a
//     reference from `Param` or `FindParam` stays valid until `ClearParams`, `Deserialize` or the
//     set's end, however many parameters are added meanwhile.
//  2. Threads: no lock. A set belongs to one thread at a time; even reads fill lazy caches (name
//     index, blob, second form of an ASCII name or text), so concurrent reads are not allowed.
//  3. Names are compared without regard to the case of the letters A to Z. Parameter names are
//     cut to their first 255 characters. Adding never checks for an existing name, and the list
//     and the blob keep whatever was added; but a set in which two parameters share a name (equal,
//     or differing only in case) fails every lookup (`FindParam`, `ParamExists`, every read, strict
//     or not) with `EListError` "Duplicates not allowed" until `ClearParams` or `Deserialize`.
//     Writers never add a name twice. `Deserialize` refuses a blob that holds one twice (false)
//     but keeps its parameters, so a reader that reads on regardless fails at its first lookup.
//  4. Strict reads (`rmStrict`) raise `EParamNotFound` "Parameter not found" for a missing name
//     and `EInvalidParamType` "Invalid parameter type" for a parameter of another type; reads
//     with `rmUseDefaultOnException` return the caller's default instead. Types are never
//     converted into one another.
//  5. `Deserialize` never raises: a bad or truncated blob gives false and an empty set. It
//     allocates no more than the blob's own size warrants, whatever count the blob declares.
//  6. Memory: a small set lives inside the object (its first parameters, their list and name
//     index), so that reading or writing a record of a few fields costs no allocation for them.
//     Names handed over as a view, the ASCII names read from a blob and its short values are
//     copied into shared text and byte buffers of the set, one allocation for many of them; a
//     name or value taken from the set keeps its buffer alive as any shared text does.
#pragma once

#include "platform/base/AnsiText.h"
#include "platform/base/Exception.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

KESTROVA_DECLARE_EXCEPTION(EParamNotFound, Exception);
KESTROVA_DECLARE_EXCEPTION(EInvalidParamType, Exception);

using TDateTime = double;

// The blob's version byte, and the longest parameter name in characters (and in bytes on the wire).
inline constexpr uint8_t kParamBlobVersion = 1;
inline constexpr int kMaxParamNameLength = 255;

// The value is also the type byte of the blob.
enum TCommParamType : uint8_t {
    ptInvalid = 0,
    ptInteger = 1,
    ptCardinal = 2,
    ptInt64 = 3,
    ptDouble = 4,
    ptDateTime = 5,
    ptBoolean = 6,
    ptAnsiString = 7,
    ptString = 8,
    ptBytes = 9,
    ptSingle = 10,
};

// Base of the ten parameter classes.
class TCommParam {
public:
    explicit TCommParam(const QString& name);
    TCommParam(const TCommParam&) = delete;
    TCommParam& operator=(const TCommParam&) = delete;
    virtual ~TCommParam() = default;

    const QString& Name() const { return name_; }
    // The name in Windows-1252, as the blob carries it (at most 255 bytes).
    const AnsiString& AnsiName() const;

    virtual TCommParamType ParamType() const { return ptInvalid; }
    // Number of value bytes on the wire.
    virtual uint32_t DataSize() const { return 0; }
    // Copies exactly DataSize() bytes; false (nothing written) when `length` is smaller.
    virtual bool WriteData(uint8_t* buffer, uint32_t length) const;
    // Sets the value from `length` bytes; false when they cannot form a value.
    virtual bool ReadData(const uint8_t* buffer, uint32_t length);

protected:
    // Made by `Deserialize`: the name comes with its wire bytes, which are kept as they are.
    struct FromBlob {};
    TCommParam(FromBlob, const QString& name, const AnsiString& ansiName);

private:
    friend class TCommParams;
    friend class TParamBlobWriter;
    // Number of name bytes on the wire.
    qsizetype AnsiNameSize() const { return asciiName_ ? name_.size() : ansiName_.size(); }
    // Writes the AnsiNameSize() name bytes.
    void WriteAnsiName(uint8_t* out) const;

    QString name_;
    // An ASCII name is its own wire form: the bytes are made from `name_` only when asked for, so
    // that a parameter costs no second copy of its name.
    mutable AnsiString ansiName_;
    uint32_t hash_;
    bool asciiName_;
    // Made in a set's blocks: the set ends it in place instead of deleting it.
    bool inSetBlock_ = false;
};

// The numeric parameters: a fixed-size little-endian value. A longer value on the wire is read
// from its first bytes; a shorter one fails.
template <typename T, TCommParamType Type>
class TCommParamFixed final : public TCommParam {
public:
    using ValueType = T;
    static constexpr TCommParamType kType = Type;
    explicit TCommParamFixed(const QString& name, T value = T()) : TCommParam(name), Value(value) {}

    TCommParamType ParamType() const override { return Type; }
    uint32_t DataSize() const override { return sizeof(T); }
    bool WriteData(uint8_t* buffer, uint32_t length) const override;
    bool ReadData(const uint8_t* buffer, uint32_t length) override;

    T Value;

private:
    friend class TCommParams;
    TCommParamFixed(FromBlob tag, const QString& name, const AnsiString& ansiName)
        : TCommParam(tag, name, ansiName), Value() {}
};

using TCommParamInteger = TCommParamFixed<int32_t, ptInteger>;
using TCommParamCardinal = TCommParamFixed<uint32_t, ptCardinal>;
using TCommParamInt64 = TCommParamFixed<int64_t, ptInt64>;
using TCommParamDouble = TCommParamFixed<double, ptDouble>;
using TCommParamDateTime = TCommParamFixed<TDateTime, ptDateTime>;
using TCommParamSingle = TCommParamFixed<float, ptSingle>;

// Written as byte 1 or 0; reads true only from the byte 1.
class TCommParamBoolean final : public TCommParam {
public:
    using ValueType = bool;
    static constexpr TCommParamType kType = ptBoolean;
    explicit TCommParamBoolean(const QString& name, bool value = false) : TCommParam(name), Value(value) {}

    TCommParamType ParamType() const override { return ptBoolean; }
    uint32_t DataSize() const override { return 1; }
    bool WriteData(uint8_t* buffer, uint32_t length) const override;
    bool ReadData(const uint8_t* buffer, uint32_t length) override;

    bool Value;

private:
    friend class TCommParams;
    TCommParamBoolean(FromBlob tag, const QString& name, const AnsiString& ansiName)
        : TCommParam(tag, name, ansiName), Value() {}
};

// The variable-length parameters: AnsiString (Windows-1252 bytes) and Bytes carry their bytes
// as they are.
template <TCommParamType Type>
class TCommParamByteData final : public TCommParam {
public:
    using ValueType = QByteArray;
    static constexpr TCommParamType kType = Type;
    explicit TCommParamByteData(const QString& name, QByteArray value = {})
        : TCommParam(name), Value(std::move(value)) {}

    TCommParamType ParamType() const override { return Type; }
    uint32_t DataSize() const override { return uint32_t(Value.size()); }
    bool WriteData(uint8_t* buffer, uint32_t length) const override;
    bool ReadData(const uint8_t* buffer, uint32_t length) override;

    QByteArray Value;

private:
    friend class TCommParams;
    TCommParamByteData(FromBlob tag, const QString& name, const AnsiString& ansiName)
        : TCommParam(tag, name, ansiName) {}
};

using TCommParamAnsiString = TCommParamByteData<ptAnsiString>;
using TCommParamBytes = TCommParamByteData<ptBytes>;

// UTF-16 text that travels as UTF-8 without byte-order mark. A text with a character outside ASCII
// keeps both forms, converted once when the parameter is made or read; an ASCII text is the same
// characters in either form, so it keeps the one it came in and makes the other when asked for.
class TCommParamString final : public TCommParam {
public:
    using ValueType = QString;
    static constexpr TCommParamType kType = ptString;
    explicit TCommParamString(const QString& name, const QString& value = {});

    const QString& Value() const;
    const QByteArray& Utf8() const;
    void SetValue(const QString& value);

    TCommParamType ParamType() const override { return ptString; }
    uint32_t DataSize() const override;
    bool WriteData(uint8_t* buffer, uint32_t length) const override;
    bool ReadData(const uint8_t* buffer, uint32_t length) override;

private:
    friend class TCommParams;
    TCommParamString(FromBlob tag, const QString& name, const AnsiString& ansiName)
        : TCommParam(tag, name, ansiName) {}
    // An ASCII value held by static text (an enumeration's identifier): no copy is made.
    TCommParamString(const QString& name, std::string_view staticAscii);
    // An ASCII value as text, its bytes made when asked for.
    void SetAsciiText(QString text);

    enum Form : uint8_t { kText = 1, kUtf8 = 2 };
    mutable QString value_;
    mutable QByteArray utf8_;
    // Which of the two forms are filled in; at least one, both unless the text is ASCII.
    mutable uint8_t forms_ = kText | kUtf8;
};

// How a read treats a missing or differently typed parameter.
enum TParamReadMode {
    rmStrict,                // raise EParamNotFound or EInvalidParamType
    rmUseDefaultOnException, // return the caller's default
};

class TCommParams {
public:
    TCommParams();
    TCommParams(const TCommParams&) = delete;
    TCommParams& operator=(const TCommParams&) = delete;
    ~TCommParams();

    int32_t Count() const { return int32_t(params_.size()); }
    // The parameter at `index` (0 <= index < Count()), in insertion order.
    const TCommParam& Param(int32_t index) const { return *params_[size_t(index)]; }
    void ClearParams();
    bool ParamExists(const QString& name) const { return FindParam(name) != nullptr; }
    // The parameter of that name, or nullptr; raises EListError when the set holds a name twice.
    const TCommParam* FindParam(QStringView name) const;
    // The parameter of that name when it is of class P (TCommParamInteger and the like), or
    // nullptr: a required field is checked without the exception of a strict read.
    template <typename P>
    const P* FindParamOfType(QStringView name) const {
        const TCommParam* param = FindParam(name);
        return param != nullptr && param->ParamType() == P::kType ? static_cast<const P*>(param) : nullptr;
    }
    // Appends a parameter made elsewhere; the set takes it over.
    void AddParam(std::unique_ptr<TCommParam> param);

    void CreateIntegerParam(const QString& name, int32_t value);
    void CreateCardinalParam(const QString& name, uint32_t value);
    void CreateInt64Param(const QString& name, int64_t value);
    void CreateSingleParam(const QString& name, float value);
    void CreateDoubleParam(const QString& name, double value);
    void CreateDateTimeParam(const QString& name, TDateTime value);
    void CreateBooleanParam(const QString& name, bool value);
    void CreateAnsiStringParam(const QString& name, const AnsiString& value);
    void CreateStringParam(const QString& name, const QString& value);
    void CreateBytesParam(const QString& name, const QByteArray& value);
    // A String parameter whose ASCII value is static text that outlives the set (an identifier
    // from a name table); the value is not copied.
    void CreateStaticAsciiStringParam(const QString& name, std::string_view value);
    // The same with a name the set copies into its own text buffer: for names put together by the
    // caller (a prefix and a key, a tag and an index), which then need no text of their own.
    void CreateIntegerParam(QStringView name, int32_t value);
    void CreateCardinalParam(QStringView name, uint32_t value);
    void CreateInt64Param(QStringView name, int64_t value);
    void CreateSingleParam(QStringView name, float value);
    void CreateDoubleParam(QStringView name, double value);
    void CreateDateTimeParam(QStringView name, TDateTime value);
    void CreateBooleanParam(QStringView name, bool value);
    void CreateAnsiStringParam(QStringView name, const AnsiString& value);
    void CreateStringParam(QStringView name, const QString& value);
    void CreateBytesParam(QStringView name, const QByteArray& value);
    void CreateStaticAsciiStringParam(QStringView name, std::string_view value);

    int32_t ReadIntegerParam(QStringView name, TParamReadMode mode, int32_t defaultValue) const;
    uint32_t ReadCardinalParam(QStringView name, TParamReadMode mode, uint32_t defaultValue) const;
    int64_t ReadInt64Param(QStringView name, TParamReadMode mode, int64_t defaultValue) const;
    float ReadSingleParam(QStringView name, TParamReadMode mode, float defaultValue) const;
    double ReadDoubleParam(QStringView name, TParamReadMode mode, double defaultValue) const;
    TDateTime ReadDateTimeParam(QStringView name, TParamReadMode mode, TDateTime defaultValue) const;
    bool ReadBooleanParam(QStringView name, TParamReadMode mode, bool defaultValue) const;
    AnsiString ReadAnsiStringParam(QStringView name, TParamReadMode mode,
                                   const AnsiString& defaultValue) const;
    QString ReadStringParam(QStringView name, TParamReadMode mode, const QString& defaultValue) const;
    QByteArray ReadBytesParam(QStringView name, TParamReadMode mode, const QByteArray& defaultValue) const;

    // The parameter blob; cached until the next change, so repeated calls cost a copy.
    QByteArray Serialize() const;
    // Replaces the content with the parameters of a blob. True exactly when the number of whole
    // parameters read equals the declared count and no name is held twice; bytes after the last
    // whole parameter are ignored. On false the set is empty, except after a name held twice: the
    // set then holds the blob's parameters and fails every lookup.
    bool Deserialize(const uint8_t* data, int32_t length);
    bool Deserialize(const QByteArray& data);

    // Appends "." to a non-empty prefix when dotted names are on (off on creation), so record
    // writers join a prefix and a field name through it.
    void DottedParamPrefix(QString& prefix) const;
    bool DottedParamNames() const { return dottedParamNames_; }
    void SetDottedParamNames(bool dotted) { dottedParamNames_ = dotted; }

private:
    static constexpr qsizetype kInlineParams = 16;
    static constexpr size_t kInlineBlockSize = 512;

    template <typename P>
    const P* FindTyped(QStringView name, TParamReadMode mode) const;
    template <typename P, typename V>
    void Create(const QString& name, V&& value);
    // Makes a parameter in the set's blocks and appends it.
    template <typename P, typename... A>
    P* Emplace(A&&... args);
    void* Allocate(size_t size);
    void FreeBlocks();
    void ReserveOneMore();
    // Appends a parameter that the set owns from now on; room for it has been reserved.
    void Append(TCommParam* param);
    // Ends the last parameter and takes it off the list.
    void RemoveLast();
    void RebuildIndex() const;
    TCommParam* NewParam(uint8_t type, const QString& name, const AnsiString& ansiName);
    // Sets the value of a parameter just read from a blob; false when the bytes form no value.
    bool ReadValue(TCommParam& param, uint8_t type, const uint8_t* value, uint32_t size);
    // Room for `chars` more characters (zeros included) in the text buffer, or `bytes` in the
    // byte buffer: a new buffer when the current one has less left.
    void ReserveText(qsizetype chars);
    void ReserveBytes(qsizetype bytes);
    // A copy of a name (cut to the longest name a parameter has) in the text buffer.
    QString PooledName(QStringView name);
    // Copies of ASCII bytes as text, and of bytes, in the buffers; room has been reserved.
    QString PooledAscii(const uint8_t* bytes, qsizetype length);
    QByteArray PooledBytes(const uint8_t* bytes, qsizetype length);

    // In insertion order; owned: those with `inSetBlock_` live in the set's blocks, the others were
    // handed over by `AddParam`.
    QVarLengthArray<TCommParam*, kInlineParams> params_;
    // The set's memory for the parameters it makes: the block inside the object, then blocks
    // filled in order, each starting with the address of the one before it, freed only with the
    // set or in `ClearParams`. `blockFree_` bytes are left at `blockNext_` in the current block.
    alignas(16) std::byte inlineBlock_[kInlineBlockSize];
    std::byte* lastBlock_ = nullptr;
    std::byte* blockNext_ = inlineBlock_;
    size_t blockFree_ = kInlineBlockSize;
    // The size of the next block, grown with the set; set by `Deserialize` from the blob's size.
    size_t nextBlockSize_ = 0;
    // The shared buffers of names and short values: `textFree_` characters are left at
    // `textNext_`, `bytesFree_` bytes at `bytesNext_`. `nextTextSize_` grows with the set.
    QString text_;
    char16_t* textNext_ = nullptr;
    qsizetype textFree_ = 0;
    qsizetype nextTextSize_ = 0;
    QByteArray bytes_;
    char* bytesNext_ = nullptr;
    qsizetype bytesFree_ = 0;
    // The name index: open addressing over the parameters' name hashes; a slot holds a list index
    // or -1. Built on the first lookup after a change.
    mutable QVarLengthArray<int32_t, 2 * kInlineParams> slots_;
    mutable uint32_t mask_ = 0;
    mutable bool indexValid_ = true;
    // Set by the index build when two parameters share a name.
    mutable bool duplicateNames_ = false;
    mutable QByteArray blob_;
    bool dottedParamNames_ = false;
};

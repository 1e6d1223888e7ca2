// Run-time type descriptions for field serialization: the serialization lock `TRtti`, class
// descriptions with creation by class name, enumeration name tables and sets.
//
// Contract:
//  1. `TRtti` is a scope: constructing one enters the process-wide serialization lock and
//     destroying it leaves the lock. The lock is re-entrant for the thread that holds it, so
//     nested walks (records in records, records in commands) may open further scopes. All field
//     serialization therefore runs one walk at a time in the process.
//  2. Class descriptions (`TClassInfo`) are made once, on first use, and live until the process
//     ends. A class declared with KESTROVA_CLASS and described with KESTROVA_CLASS_FIELDS
//     (Serialization.h) is registered by its class name during static initialisation; `FindType`
//     finds it by that name (or by a dotted qualified name ending in it), without regard to the
//     case of ASCII letters, from any thread. The registration sits in the class's source file,
//     so that file must be linked: any use of the class (its registration procedure, for a
//     command) links it.
//  3. Enumeration name tables come from KESTROVA_ENUM_NAMES: the identifiers are written once and
//     become both the values and their texts, so the two cannot drift apart. Only enumerations
//     whose values run from 0 without gaps have a name table (checked at compile time).
//  4. Nothing here raises, except what the created objects' constructors raise.
#pragma once

#include "platform/base/Object.h"

#include <QString>
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class TCommParams;
class TRttiObject;
class TClassInfo;

// ---- The serialization lock ---------------------------------------------------------------------

class TRtti {
public:
    TRtti();
    ~TRtti();
    TRtti(const TRtti&) = delete;
    TRtti& operator=(const TRtti&) = delete;

    // The registered class of that name ("TName" or "Unit.TName"), or nullptr.
    static const TClassInfo* FindType(const QString& qualifiedName);
    // Registers a class description; KESTROVA_CLASS_FIELDS calls it. A second description under
    // the same name replaces nothing and is ignored.
    static void RegisterType(const TClassInfo& info);
    // Every registered class, in order of registration (the classes of the files linked in).
    static std::vector<const TClassInfo*> RegisteredTypes();
};

// ---- Classes ------------------------------------------------------------------------------------

// Handles, by field name, the fields of kinds that field serialization does not map: writes or
// reads that field's parameters itself. May be empty.
using TUnsupportedFieldTypeProc = std::function<void(const QString& fieldName, TCommParams& params)>;

// Writes or reads the fields that one class declares itself (not its ancestors'); raises what the
// strict reads raise.
using TOwnFieldsSaver = void (*)(const TRttiObject& object, TCommParams& params,
                                 const TUnsupportedFieldTypeProc& unsupportedProc);
using TOwnFieldsLoader = void (*)(TRttiObject& object, TCommParams& params,
                                  const TUnsupportedFieldTypeProc& unsupportedProc);

class TClassInfo {
public:
    TClassInfo(const char16_t* className, const TClassInfo* parent, TRttiObject* (*create)(),
               TOwnFieldsSaver saveOwnFields, TOwnFieldsLoader loadOwnFields)
        : ClassName(QString::fromUtf16(className)), Parent(parent), Create_(create),
          SaveOwnFields(saveOwnFields), LoadOwnFields(loadOwnFields) {}

    const QString ClassName;
    const TClassInfo* const Parent;

    // True when the class can be created by name (it is concrete and has a plain constructor).
    bool CanCreate() const { return Create_ != nullptr; }
    // A new instance made with the plain constructor, owned by the caller; nullptr when the class
    // cannot be created.
    TRttiObject* Create() const { return Create_ ? Create_() : nullptr; }
    // True when this class is `other` or derives from it.
    bool InheritsFrom(const TClassInfo& other) const;

    TRttiObject* (*const Create_)();
    const TOwnFieldsSaver SaveOwnFields;
    const TOwnFieldsLoader LoadOwnFields;
};

// Root of the classes whose public fields are serialized and that can be created by class name.
// A derived class states its own description with KESTROVA_CLASS (in the class body) and
// KESTROVA_CLASS_FIELDS (in one source file).
class TRttiObject : public TObject {
public:
    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    QString ClassName() const { return ClassInfo().ClassName; }
};

// In the body of a class derived from TRttiObject: its description and its parent. Leaves the
// class body in its public section.
#define KESTROVA_CLASS(Name, ParentClass)                                                                    \
public:                                                                                                      \
    using Inherited = ParentClass;                                                                           \
    static const TClassInfo& StaticClassInfo();                                                              \
    const TClassInfo& ClassInfo() const override {                                                           \
        return StaticClassInfo();                                                                            \
    }

// ---- Enumerations -------------------------------------------------------------------------------

struct TEnumInfo {
    // Static ASCII identifiers: parameters written from them refer to them without a copy.
    const std::string_view* Names;
    int Count;

    // The identifier of an ordinal, or an empty text outside the range.
    QString NameOf(int ordinal) const;
    // The ordinal whose identifier equals `name` without regard to ASCII case, or -1.
    int OrdinalOf(QStringView name) const;
};

namespace rtti_detail {

constexpr int CountNames(std::string_view list) {
    int count = 1;
    for (char c : list)
        count += c == ',' ? 1 : 0;
    return count;
}

constexpr bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

template <int N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    size_t pos = 0;
    for (int i = 0; i < N; ++i) {
        while (pos < list.size() && !IsIdentifierChar(list[pos]))
            ++pos;
        const size_t start = pos;
        while (pos < list.size() && IsIdentifierChar(list[pos]))
            ++pos;
        names[size_t(i)] = list.substr(start, pos - start);
        while (pos < list.size() && list[pos] != ',')
            ++pos;
    }
    return names;
}

template <typename E, size_t N>
constexpr bool IsSequential(const E (&values)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<long long>(values[i]) != static_cast<long long>(i))
            return false;
    }
    return true;
}

} // namespace rtti_detail

// After an unscoped enumeration whose values run from 0: its name table, the identifiers listed
// in value order. Use KESTROVA_MEMBER_ENUM_NAMES for an enumeration declared inside a class body.
#define KESTROVA_ENUM_NAMES(Enum, ...) KESTROVA_ENUM_NAMES_IMPL([[maybe_unused]] inline, Enum, __VA_ARGS__)
#define KESTROVA_MEMBER_ENUM_NAMES(Enum, ...) KESTROVA_ENUM_NAMES_IMPL(friend, Enum, __VA_ARGS__)
#define KESTROVA_ENUM_NAMES_IMPL(Linkage, Enum, ...)                                                         \
    Linkage constexpr int KestrovaEnumCount(const Enum*) {                                                   \
        return rtti_detail::CountNames(#__VA_ARGS__);                                                        \
    }                                                                                                        \
    Linkage const TEnumInfo& KestrovaEnumInfo(const Enum*) {                                                 \
        static constexpr Enum kValues[] = {__VA_ARGS__};                                                     \
        static_assert(rtti_detail::IsSequential(kValues), #Enum " must run from 0 without gaps");            \
        static constexpr auto kNames =                                                                       \
            rtti_detail::SplitNames<rtti_detail::CountNames(#__VA_ARGS__)>(#__VA_ARGS__);                    \
        static_assert(kNames.size() == std::size(kValues));                                                  \
        static constexpr TEnumInfo kInfo{kNames.data(), int(kNames.size())};                                 \
        return kInfo;                                                                                        \
    }

// Booleans travel as "False" and "True".
const TEnumInfo& KestrovaEnumInfo(const bool*);
constexpr int KestrovaEnumCount(const bool*) {
    return 2;
}

template <typename E>
concept NamedEnum = requires(const E* e) {
    { KestrovaEnumInfo(e) } -> std::same_as<const TEnumInfo&>;
};

// ---- Sets ---------------------------------------------------------------------------------------

// A set of values of a named enumeration, stored as the bytes a set of that type occupies on the
// wire: 1, 2 or 4 bytes for up to 8, 16 or 32 values, otherwise one bit per value rounded up to
// whole bytes. Bit (v mod 8) of byte (v div 8) stands for the value v.
template <NamedEnum E>
class TSet {
public:
    static constexpr int ValueCount = KestrovaEnumCount(static_cast<const E*>(nullptr));
    static constexpr size_t kByteSize = ValueCount <= 8    ? 1
                                        : ValueCount <= 16 ? 2
                                        : ValueCount <= 32 ? 4
                                                           : size_t(ValueCount + 7) / 8;

    TSet() = default;
    TSet(std::initializer_list<E> values) {
        for (E v : values)
            Include(v);
    }

    bool Contains(E v) const { return InRange(v) && (bytes_[size_t(v) / 8] >> (size_t(v) % 8) & 1) != 0; }
    void Include(E v) {
        if (InRange(v))
            bytes_[size_t(v) / 8] |= uint8_t(1u << (size_t(v) % 8));
    }
    void Exclude(E v) {
        if (InRange(v))
            bytes_[size_t(v) / 8] &= uint8_t(~(1u << (size_t(v) % 8)));
    }
    bool IsEmpty() const { return *this == TSet(); }

    const uint8_t* Bytes() const { return bytes_.data(); }
    // Takes up to kByteSize bytes; missing bytes are empty.
    void SetBytes(const char* data, size_t size) {
        bytes_.fill(0);
        std::memcpy(bytes_.data(), data, std::min(size, kByteSize));
    }

    friend bool operator==(const TSet&, const TSet&) = default;

private:
    static bool InRange(E v) { return int(v) >= 0 && int(v) < ValueCount; }
    std::array<uint8_t, kByteSize> bytes_{};
};

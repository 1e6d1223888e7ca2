/*
 * Holds the process-wide list of class descriptions and the lock that TRtti scopes enter, and
 * looks up classes and enumeration identifiers by name. RegisterType fills the list during static
 * initialisation, and FindType and RegisteredTypes then read it without taking the lock.
 * Registering a class later, with other threads running, would break that.
 */
#include "foundation/params/Rtti.h"

#include "foundation/util/GeneralFunctions.h"

#include <mutex>
#include <vector>

namespace {

std::recursive_mutex& SerializationLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Written during static initialisation (one thread), read afterwards from any thread.
std::vector<const TClassInfo*>& ClassRegistry() {
    // Made on first call, so registrations from other source files work whatever order their
    // statics are initialised in.
    static std::vector<const TClassInfo*> registry;
    return registry;
}

const TClassInfo* FindRegistered(QStringView name) {
    for (const TClassInfo* info : ClassRegistry()) {
        if (SameTextAscii(info->ClassName, name))
            return info;
    }
    return nullptr;
}

// The position is the ordinal: false is 0 and true is 1.
constexpr std::string_view kBooleanNames[] = {"False", "True"};

} // namespace

TRtti::TRtti() {
    SerializationLock().lock();
}

TRtti::~TRtti() {
    SerializationLock().unlock();
}

const TClassInfo* TRtti::FindType(const QString& qualifiedName) {
    if (const TClassInfo* info = FindRegistered(qualifiedName))
        return info;
    // The whole name is tried first; then "Unit.TName" is looked up as "TName".
    const qsizetype dot = qualifiedName.lastIndexOf(u'.');
    return dot < 0 ? nullptr : FindRegistered(QStringView(qualifiedName).mid(dot + 1));
}

void TRtti::RegisterType(const TClassInfo& info) {
    // The list keeps the address, so `info` must live as long as the process.
    if (FindRegistered(info.ClassName) == nullptr)
        ClassRegistry().push_back(&info);
}

std::vector<const TClassInfo*> TRtti::RegisteredTypes() {
    return ClassRegistry();
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* info = this; info != nullptr; info = info->Parent) {
        // Descriptions are compared by address, not by name.
        if (info == &other)
            return true;
    }
    return false;
}

const TClassInfo& TRttiObject::StaticClassInfo() {
    // The null parent ends the walk in InheritsFrom, and the null creator makes CanCreate false.
    static const TClassInfo info(u"TRttiObject", nullptr, nullptr, nullptr, nullptr);
    return info;
}

QString TEnumInfo::NameOf(int ordinal) const {
    if (ordinal < 0 || ordinal >= Count)
        return {};
    // The names may be slices of one longer literal without a terminator, so the length is passed.
    return QString::fromLatin1(Names[ordinal].data(), qsizetype(Names[ordinal].size()));
}

int TEnumInfo::OrdinalOf(QStringView name) const {
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < Count; ++i)
        if (SameTextAscii(Names[i], name))
            return i;
    return -1;
}

const TEnumInfo& KestrovaEnumInfo(const bool*) {
    static constexpr TEnumInfo kInfo{kBooleanNames, 2};
    return kInfo;
}

/*
 * Keeps a process-wide table of bindings and a set of the handles given out, both behind one
 * mutex. Loading copies a binding, or opens a system library, into a new handle and tracks it;
 * queries answer only for a tracked handle, and releasing removes it from the set before freeing
 * it. Bindings must therefore be registered before they are loaded, but may change afterwards.
 */
#include "platform/module/LibraryBindings.h"

#include <QMutex>
#include <QSet>

#include <dlfcn.h>

class TLibraryHandle {
public:
    QString fileName;
    // Exactly one of the two is set.
    std::optional<TLibraryBinding> binding;
    void* system = nullptr;
};

namespace {

struct TBindingEntry {
    TLibraryBinding binding;
    TLibraryAvailability availability = TLibraryAvailability::laPresent;
};

struct TRegistryState {
    QMutex lock;
    QHash<QString, TBindingEntry> bindings; // guarded by lock, keyed by lower-case file name
    QSet<TLibraryHandle*> handles;          // guarded by lock
};

// Built at first use, so a unit that registers its binding during static initialisation finds it
// ready whatever the order of the units.
TRegistryState& State() {
    static TRegistryState state;
    return state;
}

QString Key(const QString& fileName) {
    return fileName.toLower();
}

// Compares the address only and never looks inside the handle, so a pointer to an already deleted
// one can be asked about.
bool IsLive(TRegistryState& state, TLibraryHandle* handle) {
    const QMutexLocker locker(&state.lock);
    return handle && state.handles.contains(handle);
}

TLibraryHandle* Track(TLibraryHandle* handle) {
    TRegistryState& state = State();
    const QMutexLocker locker(&state.lock);
    state.handles.insert(handle);
    return handle;
}

} // namespace

std::optional<TLibraryBinding> RegisterLibraryBinding(TLibraryBinding binding) {
    TRegistryState& state = State();
    const QMutexLocker locker(&state.lock);
    const QString key = Key(binding.FileName);
    std::optional<TLibraryBinding> previous;
    auto it = state.bindings.find(key);
    if (it != state.bindings.end()) {
        previous = it->binding;
        // Only the binding changes: a name that was set absent stays absent after its binding is
        // replaced.
        it->binding = std::move(binding);
    } else {
        state.bindings.insert(key, TBindingEntry{std::move(binding), TLibraryAvailability::laPresent});
    }
    return previous;
}

std::optional<TLibraryBinding> UnregisterLibraryBinding(const QString& fileName) {
    TRegistryState& state = State();
    const QMutexLocker locker(&state.lock);
    auto it = state.bindings.find(Key(fileName));
    if (it == state.bindings.end())
        return std::nullopt;
    TLibraryBinding previous = it->binding;
    // The availability goes with the entry, so registering the name again starts as present.
    state.bindings.erase(it);
    return previous;
}

void SetLibraryAvailability(const QString& fileName, TLibraryAvailability availability) {
    TRegistryState& state = State();
    const QMutexLocker locker(&state.lock);
    // An unknown name is ignored; its setting is not kept for a later registration.
    auto it = state.bindings.find(Key(fileName));
    if (it != state.bindings.end())
        it->availability = availability;
}

TLibraryHandle* LoadBoundLibrary(const QString& fileName) {
    auto handle = std::make_unique<TLibraryHandle>();
    {
        TRegistryState& state = State();
        const QMutexLocker locker(&state.lock);
        auto it = state.bindings.constFind(Key(fileName));
        if (it == state.bindings.constEnd() || it->availability == TLibraryAvailability::laAbsent)
            return nullptr;
        handle->binding = it->binding;
    }
    handle->fileName = fileName;
    // Track takes the same non-recursive lock, so the block above must have ended or this call
    // would deadlock.
    return Track(handle.release());
}

TLibraryHandle* LoadSystemLibrary(const QString& name, TSystemLibraryRelease release) {
    // A bare name is searched only in the system's library folders; a name with a separator
    // would load whatever file lies at that path, for example in an export folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return nullptr;
    const int keep = release == TSystemLibraryRelease::slStaysMapped ? RTLD_NODELETE : 0;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* system = ::dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | keep);
    if (!system)
        return nullptr;
    auto* handle = new TLibraryHandle;
    handle->fileName = name;
    handle->system = system;
    return Track(handle);
}

bool ReleaseLibrary(TLibraryHandle* handle) {
    TRegistryState& state = State();
    {
        // Removal under the lock lets just one of two competing releases succeed. The lock is
        // dropped before dlclose, which may run the library's own finishing code.
        const QMutexLocker locker(&state.lock);
        if (!handle || !state.handles.remove(handle))
            return false;
    }
    if (handle->system)
        ::dlclose(handle->system);
    delete handle;
    return true;
}

TLibraryEntry GetLibraryEntry(TLibraryHandle* handle, const char* name) {
    if (!IsLive(State(), handle) || !name)
        return nullptr;
    // Entry names are matched with regard to case, unlike file names.
    if (handle->binding)
        return handle->binding->EntryPoints.value(QByteArray(name), nullptr);
    return reinterpret_cast<TLibraryEntry>(::dlsym(handle->system, name));
}

std::optional<TLibraryVersion> GetLibraryVersion(TLibraryHandle* handle) {
    if (!IsLive(State(), handle) || !handle->binding)
        return std::nullopt;
    return handle->binding->Version;
}

QString GetLibraryFileName(TLibraryHandle* handle) {
    return IsLive(State(), handle) ? handle->fileName : QString();
}

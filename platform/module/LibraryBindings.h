// Library bindings: the in-process stand-ins for the maker's helper libraries.
//
// The program was designed around helper libraries that lie beside its executable and are loaded
// at start-up. Here each of them is a binding compiled into the program: a file name, a version,
// named entry points and the files it needs on disk. Code that binds a library asks for it by its
// file name and gets the same answers the loader gave: present or not, which version, which
// entries. Nothing is ever loaded as code from the program's folder, which may be an export that
// came from elsewhere; the only code loaded at run time is a plain system library opened by its
// bare name through the system's own search (for example the graphics cards' management library).
//
// Contract:
//  1. Bindings are registered by the units that provide them (at start-up), keyed by file name
//     without regard to case. Registering a name again replaces the binding and returns the old
//     one, so a test can swap a binding and put the original back.
//  2. `SetLibraryAvailability(name, laAbsent)` makes a binding behave as a missing file until it
//     is set present again; tests use it to walk the "library missing" paths.
//  3. `LoadBoundLibrary` gives a new handle for a present binding, or nullptr. `LoadSystemLibrary`
//     opens a system library by its bare name (a name holding a path separator is refused). Each
//     handle is released once with `ReleaseLibrary`, which refuses (false) a handle it did not
//     give or that was already released.
//  4. A handle keeps the binding it was given: replacing or hiding the binding later does not
//     change handles already given.
//  5. A system library opened with `slStaysMapped` stays in the process after its handle is
//     released, until the process ends: for a library whose start leaves state behind that its
//     stop does not free (a runtime it starts in a library of its own, with locks and tables
//     that only that library points to), which unmapping would strand as unreachable memory.
//  6. Every function may be called from any thread; the registry guards itself with one lock,
//     which is never held while entry points run.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct TLibraryVersion {
    int Major = 0;
    int Minor = 0;
    int Bugfix = 0;
};

// Entry points are stored as a generic function pointer and cast back by the caller to the exact
// type the binding registered (casting between function-pointer types round-trips exactly).
using TLibraryEntry = void (*)();

struct TLibraryBinding {
    // The library's file name as the program asks for it, for example "KSV32Codecs.dll".
    QString FileName;
    TLibraryVersion Version;
    QHash<QByteArray, TLibraryEntry> EntryPoints;
    // Files that must lie beside the program for the binding to work; empty for bindings that
    // live wholly inside the executable.
    QStringList Files;
};

enum class TLibraryAvailability { laPresent, laAbsent };

class TLibraryHandle;

std::optional<TLibraryBinding> RegisterLibraryBinding(TLibraryBinding binding);
// Removes the binding of `fileName`; returns it when there was one.
std::optional<TLibraryBinding> UnregisterLibraryBinding(const QString& fileName);
void SetLibraryAvailability(const QString& fileName, TLibraryAvailability availability);

TLibraryHandle* LoadBoundLibrary(const QString& fileName);
// What releasing the last handle of a system library does to the library (contract 5).
enum class TSystemLibraryRelease { slUnmapped, slStaysMapped };

TLibraryHandle* LoadSystemLibrary(const QString& name,
                                  TSystemLibraryRelease release = TSystemLibraryRelease::slUnmapped);
bool ReleaseLibrary(TLibraryHandle* handle);

// The entry point `name`, or nullptr when the library does not export it.
TLibraryEntry GetLibraryEntry(TLibraryHandle* handle, const char* name);
template <typename Fn>
Fn GetLibraryProc(TLibraryHandle* handle, const char* name) {
    return reinterpret_cast<Fn>(GetLibraryEntry(handle, name));
}
// The binding's version; none for a system library.
std::optional<TLibraryVersion> GetLibraryVersion(TLibraryHandle* handle);
// The file name the handle was loaded by.
QString GetLibraryFileName(TLibraryHandle* handle);

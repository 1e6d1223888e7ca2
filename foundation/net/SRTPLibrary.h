// The binding of the SRTP library: the libsrtp 2 calls under the library name "KSV32SRTP.dll".
//
// The binding registered under that name is used when there is one (tests register stand-ins);
// otherwise the system's libsrtp 2 is opened by its shared-library name, never a file from the
// program's folder. The library is loaded at the library start and unloaded at the stop; nothing
// in the program calls an SRTP function.
//
// Contract:
//  1. `LoadSRTPLibrary` keeps the library only when every one of the 48 entry points is found and
//     srtp_init answers 0; otherwise the library is released and the binding stays unloaded,
//     without any message. Loading twice does nothing.
//  2. `UnloadSRTPLibrary` calls srtp_shutdown and releases the library when it is loaded. The
//     system's library stays mapped after its release: its start leaves the runtime of its
//     crypto library allocated, which its stop does not end.
//  3. Load and unload run on the main thread during start and stop; `IsSRTPLibraryLoaded` and
//     `SRTPEntry` may be read from any thread in between.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <array>

inline constexpr char kSRTPLibraryFileName[] = "KSV32SRTP.dll";
inline constexpr char kSRTPSystemLibraryName[] = "libsrtp2.so.1";

extern const std::array<const char*, 48> kSRTPEntryNames;

bool IsSRTPLibraryLoaded();
void LoadSRTPLibrary();
void UnloadSRTPLibrary();
// The entry point of that name while the library is loaded; null otherwise.
TLibraryEntry SRTPEntry(const char* name);

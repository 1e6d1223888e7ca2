/*
 * Walks a made-up binding through registering, loading, hiding, replacing and releasing, then
 * tries system libraries and the path of the running program. The registry is shared by the whole
 * process, so the first test unregisters its binding at the end.
 */
#include "platform/module/LibraryBindings.h"
#include "platform/module/ModuleFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

int GetMajorVersion() {
    return 4;
}
int Twice(int v) {
    return 2 * v;
}

// Builds a fresh binding at each call, so a test can alter its copy and still register the
// original.
TLibraryBinding TestCodecs() {
    TLibraryBinding b;
    b.FileName = "TestCodecs.dll";
    b.Version = {4, 1, 7};
    b.EntryPoints.insert("GetMajorVersion", reinterpret_cast<TLibraryEntry>(&GetMajorVersion));
    b.EntryPoints.insert("Twice", reinterpret_cast<TLibraryEntry>(&Twice));
    return b;
}

TEST(LibraryBindings, ABoundLibraryAnswersAsTheLoadedFileDid) {
    // No value comes back because nothing was registered under this name before.
    EXPECT_FALSE(RegisterLibraryBinding(TestCodecs()).has_value());
    TLibraryHandle* h = LoadBoundLibrary("testcodecs.DLL");
    ASSERT_NE(h, nullptr);
    // The handle reports the name it was asked for, not the binding's own spelling.
    EXPECT_EQ(GetLibraryFileName(h), "testcodecs.DLL");
    EXPECT_EQ(GetLibraryVersion(h)->Minor, 1);
    EXPECT_EQ(GetLibraryProc<int (*)()>(h, "GetMajorVersion")(), 4);
    EXPECT_EQ(GetLibraryProc<int (*)(int)>(h, "Twice")(21), 42);
    EXPECT_EQ(GetLibraryEntry(h, "NotExported"), nullptr);

    // Hiding or replacing the binding affects later loads only.
    SetLibraryAvailability("TestCodecs.dll", TLibraryAvailability::laAbsent);
    EXPECT_EQ(LoadBoundLibrary("TestCodecs.dll"), nullptr);
    EXPECT_NE(GetLibraryEntry(h, "Twice"), nullptr);
    // Must come before the next load: replacing a binding keeps its availability, and h2 would
    // otherwise be null.
    SetLibraryAvailability("TestCodecs.dll", TLibraryAvailability::laPresent);
    TLibraryBinding older = TestCodecs();
    older.Version = {4, 0, 0};
    const std::optional<TLibraryBinding> original = RegisterLibraryBinding(older);
    ASSERT_TRUE(original.has_value());
    // The first handle still holds its copy of 4.1.7, while h2 below gets 4.0.0.
    EXPECT_EQ(GetLibraryVersion(h)->Minor, 1);
    TLibraryHandle* h2 = LoadBoundLibrary("TestCodecs.dll");
    EXPECT_EQ(GetLibraryVersion(h2)->Minor, 0);

    EXPECT_TRUE(ReleaseLibrary(h));
    EXPECT_TRUE(ReleaseLibrary(h2));
    // A released handle, or one never given, is refused and answers nothing.
    EXPECT_FALSE(ReleaseLibrary(h));
    EXPECT_FALSE(ReleaseLibrary(nullptr));
    // The pointer is only looked up in the set of live handles, not followed.
    EXPECT_EQ(GetLibraryEntry(h, "Twice"), nullptr);
    EXPECT_TRUE(UnregisterLibraryBinding("TESTCODECS.dll").has_value());
    EXPECT_EQ(LoadBoundLibrary("TestCodecs.dll"), nullptr);
}

TEST(LibraryBindings, SystemLibrariesOpenByBareNameOnly) {
    // Needs the zlib runtime library installed on the machine.
    TLibraryHandle* z = LoadSystemLibrary("libz.so.1");
    ASSERT_NE(z, nullptr);
    EXPECT_NE(GetLibraryEntry(z, "zlibVersion"), nullptr);
    EXPECT_FALSE(GetLibraryVersion(z).has_value());
    EXPECT_TRUE(ReleaseLibrary(z));
    // Slash, backslash and the empty name are each refused before dlopen is reached, even where a
    // library exists at the path.
    for (const char* name :
         {"/usr/lib/x86_64-linux-gnu/libz.so.1", "./libz.so.1", "Fisheye\\32bit\\x.dll", ""})
        EXPECT_EQ(LoadSystemLibrary(name), nullptr) << name;
    // This name passes those checks; here it is dlopen that fails.
    EXPECT_EQ(LoadSystemLibrary("libkestrova-no-such-library.so"), nullptr);
}

TEST(ModuleFile, NamesTheRunningExecutable) {
    const QString path = RunningModuleFilePath();
    EXPECT_TRUE(path.startsWith('/'));
    // Tied to the name of the test executable: renaming that target breaks this check.
    EXPECT_TRUE(path.endsWith("platform_module_tests"));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
}

} // namespace

#include "foundation/util/ModuleUtils.h"

#include "foundation/crypto/Crypt.h"
#include "platform/module/LibraryBindings.h"
#include "platform/resources/AppendedResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ModuleUtils, TheModuleDirectoryEndsInOneDelimiter) {
    const QString dir = GetModuleDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    EXPECT_FALSE(dir.endsWith("//"));
    EXPECT_EQ(dir + QFileInfo(GetModuleFilePath()).fileName(), GetModuleFilePath());
}

int Answer() {
    return 42;
}

TEST(ModuleUtils, LibrariesComeFromBindingsOrTheSystemNeverFromTheProgramFolder) {
    TLibraryBinding binding;
    binding.FileName = "KSV32DewarpTest.dll";
    binding.EntryPoints.insert("Answer", reinterpret_cast<TLibraryEntry>(&Answer));
    RegisterLibraryBinding(binding);
    const QString cwd = QDir::currentPath();

    TLibraryHandle* h = LoadLibraryFromModuleDir("Fisheye\\32bit\\KSV32DewarpTest.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLibraryProc<int (*)()>(h, "Answer")(), 42);
    EXPECT_TRUE(FreeLibraryHandle(h));
    EXPECT_EQ(h, nullptr);
    TLibraryHandle* stale = reinterpret_cast<TLibraryHandle*>(&binding);
    EXPECT_FALSE(FreeLibraryHandle(stale));
    EXPECT_EQ(stale, reinterpret_cast<TLibraryHandle*>(&binding));

    SetLibraryAvailability("KSV32DewarpTest.dll", TLibraryAvailability::laAbsent);
    EXPECT_EQ(LoadLibraryFromModuleDir("KSV32DewarpTest.dll"), nullptr);
    UnregisterLibraryBinding("KSV32DewarpTest.dll");

    // A shared object lying in the program's folder is not loaded; a system library is.
    QFile::copy("/usr/lib/x86_64-linux-gnu/libz.so.1", GetModuleDirectory() + "libkestrova-planted.so");
    EXPECT_EQ(LoadLibraryFromModuleDir("libkestrova-planted.so"), nullptr);
    QFile::remove(GetModuleDirectory() + "libkestrova-planted.so");
    TLibraryHandle* z = LoadLibraryFromModuleDir("libz.so.1");
    EXPECT_NE(z, nullptr);
    EXPECT_TRUE(FreeLibraryHandle(z));
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(ModuleUtils, ResourcesOfAnotherProgramFileAreReadFromItsTable) {
    QTemporaryDir dir;
    const QString copy = dir.path() + "/Player.exe";
    ASSERT_TRUE(QFile::copy(GetModuleFilePath(), copy));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer pngOut(&png);
    ASSERT_TRUE(picture.save(&pngOut, "PNG"));
    QByteArray jpeg;
    QBuffer jpegOut(&jpeg);
    ASSERT_TRUE(picture.save(&jpegOut, "JPEG", 100));
    ASSERT_EQ(UpdateAppendedResource(copy, "LOGO_PNG", RT_RCDATA, png), TResourceUpdateResult::ruOK);
    ASSERT_EQ(UpdateAppendedResource(copy, "LOGO_JPG", RT_RCDATA, jpeg), TResourceUpdateResult::ruOK);
    ASSERT_EQ(UpdateAppendedResource(copy, "CURSOR", RT_BITMAP, png), TResourceUpdateResult::ruOK);
    ASSERT_EQ(
        UpdateAppendedResource(copy, "SECRET", RT_RCDATA, TCrypt::Encrypt(QByteArray("plain"), "pw", 0, 1)),
        TResourceUpdateResult::ruOK);
    const TModuleInstance other{copy};

    QBuffer stream;
    stream.setData("untouched");
    EXPECT_FALSE(LoadResourceStreamFrom(other, "NO_SUCH", stream, ""));
    EXPECT_FALSE(LoadResourceStream("LOGO_PNG", stream, ""));
    EXPECT_EQ(stream.data(), "untouched");
    ASSERT_TRUE(LoadResourceStreamFrom(other, "secret", stream, "pw"));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.readAll(), "plain");

    QImage image;
    EXPECT_TRUE(LoadResourcePNGFrom(other, "LOGO_PNG", image, ""));
    EXPECT_EQ(image.size(), QSize(8, 4));
    QImage bitmap;
    EXPECT_TRUE(LoadResourceJPEGToBitmapFrom(other, "LOGO_JPG", bitmap, ""));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    EXPECT_GT(qRed(bitmap.pixel(3, 2)), 200);
    // The wrong picture format or resource type is a failure that leaves the target alone.
    QImage untouched(1, 1, QImage::Format_RGB32);
    EXPECT_FALSE(LoadResourceJPEGFrom(other, "LOGO_PNG", untouched, ""));
    EXPECT_FALSE(LoadResourceBitmapFrom(other, "LOGO_PNG", untouched));
    EXPECT_EQ(untouched.size(), QSize(1, 1));
    EXPECT_TRUE(LoadResourceBitmapFrom(other, "CURSOR", untouched));
}

TEST(ModuleUtils, DeviceDriversReportOnlyChangedPositions) {
    struct Listener : TObject {
        int calls = 0;
        void Changed(TObject*) { ++calls; }
    } listener;
    TDeviceDriver driver;
    driver.OnCoordinatesChanged = TNotifyEvent::Of<&Listener::Changed>(&listener);
    driver.SetCoordinates(0.0f, 0.0f);
    EXPECT_EQ(listener.calls, 0);
    driver.SetCoordinates(-23.5f, -46.6f);
    driver.SetCoordinates(-23.5f, -46.6f);
    driver.SetCoordinates(-23.5f, -46.7f);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FLOAT_EQ(driver.Longitude(), -46.7f);
    EXPECT_FALSE(TDeviceDriver::SupportsCoordinates());
}

TEST(ModuleUtils, UrlsSplitIntoTheirParts) {
    const struct {
        const char* url;
        TURLData expected;
        const char* host;
    } cases[] = {
        {"192.168.0.10:8080", {"", "192.168.0.10", "8080", "", "", "", Id_IPv4}, "192.168.0.10"},
        {"rtsp://admin:p%40ss@cam.local:554/live/ch1?stream=2&fps=5",
         {"rtsp", "cam.local", "554", "/live/ch1?stream=2&fps=5", "admin", "p%40ss", Id_IPv4},
         "cam.local"},
        // Passwords keep "#", "?", ":" and "@"; host names keep their case, paths their escapes.
        {"rtsp://admin:a#b?c@Cam-01.Local:554/Live%20Ch/1#frag",
         {"rtsp", "Cam-01.Local", "554", "/Live%20Ch/1", "admin", "a#b?c", Id_IPv4},
         "Cam-01.Local"},
        {"http://op:p@ss:w0rd@10.0.0.7/cgi?x=1",
         {"http", "10.0.0.7", "", "/cgi?x=1", "op", "p@ss:w0rd", Id_IPv4},
         "10.0.0.7"},
        {"user:#?@[2001:db8::7]:8080/a b",
         {"", "2001:db8::7", "8080", "/a b", "user", "#?", Id_IPv6},
         "[2001:db8::7]"},
        {"http://server?q=1", {"http", "server", "", "?q=1", "", "", Id_IPv4}, "server"},
        {"http://server/doc?", {"http", "server", "", "/doc", "", "", Id_IPv4}, "server"},
        {"http://[::1]:80/cgi-bin/snap.cgi",
         {"http", "::1", "80", "/cgi-bin/snap.cgi", "", "", Id_IPv6},
         "[::1]"},
        {"https://server", {"https", "server", "", "", "", "", Id_IPv4}, "server"},
        {"[fe80::1]", {"", "fe80::1", "", "", "", "", Id_IPv6}, "[fe80::1]"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        TURLData d;
        d.Parse(c.url);
        EXPECT_EQ(d.Protocol, c.expected.Protocol) << c.url;
        EXPECT_EQ(d.Address, c.expected.Address) << c.url;
        EXPECT_EQ(d.Port, c.expected.Port) << c.url;
        EXPECT_EQ(d.Params, c.expected.Params) << c.url;
        EXPECT_EQ(d.Username, c.expected.Username) << c.url;
        EXPECT_EQ(d.Password, c.expected.Password) << c.url;
        EXPECT_EQ(d.IPVersion, c.expected.IPVersion) << c.url;
        EXPECT_EQ(GetURLHost(c.url), c.host) << c.url;
    }
}

} // namespace

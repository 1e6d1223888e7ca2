// Module and resource helpers: the program's own file and folder, the maker's helper libraries,
// resources of the program file, the base of device drivers that report a position, and URLs.
//
// Contract:
//  1. GetModuleFilePath and GetModuleDirectory name the running executable and its folder (with
//     one trailing "/"), whatever the length of the path.
//  2. LoadLibraryFromModuleDir gives the in-process binding registered under the library's file
//     name (the folder part of the name, "\" or "/" separated, does not matter), and otherwise
//     the system library of that bare name; nothing is loaded as code from the program's folder,
//     which may be an export from elsewhere. The current folder is never changed. It returns
//     nullptr when neither exists; nothing here raises on a missing library or resource.
//  3. Resource loaders read raw data by name: from the program's own file they try the table
//     appended to the executable, then the compiled-in resources (":/<name>"); from another
//     program file (a `TModuleInstance` naming it) only its appended table. With a password the
//     bytes are deciphered first (cipher 0, hash 1); every caller in the program passes none.
//     A missing or undecodable resource gives false and leaves the target untouched.
//  4. TDeviceDriver belongs to the thread that created it; OnCoordinatesChanged runs on the thread
//     that calls SetCoordinates.
//  5. URL parsing is a plain function of its text: any thread.
#pragma once

#include "foundation/util/LatLngValue.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <QString>

class QBuffer;
class QImage;
class TLibraryHandle;

// The program file a resource is read from: empty for the running program.
struct TModuleInstance {
    QString FilePath;
};
inline TModuleInstance HInstance() {
    return {};
}

QString GetModuleFilePath();
QString GetModuleDirectory();
TLibraryHandle* LoadLibraryFromModuleDir(const QString& name);
// Releases the library and clears `handle`; false (and `handle` kept) when it cannot be released.
bool FreeLibraryHandle(TLibraryHandle*& handle);

bool LoadResourceStreamFrom(const TModuleInstance& instance, const QString& name, QBuffer& stream,
                            const QString& password);
bool LoadResourceStream(const QString& name, QBuffer& stream, const QString& password);
bool LoadResourceJPEGFrom(const TModuleInstance& instance, const QString& name, QImage& image,
                          const QString& password);
bool LoadResourceJPEG(const QString& name, QImage& image, const QString& password);
// The JPEG resource as a 24-bit bitmap.
bool LoadResourceJPEGToBitmapFrom(const TModuleInstance& instance, const QString& name, QImage& bitmap,
                                  const QString& password);
bool LoadResourceJPEGToBitmap(const QString& name, QImage& bitmap, const QString& password);
bool LoadResourcePNGFrom(const TModuleInstance& instance, const QString& name, QImage& image,
                         const QString& password);
bool LoadResourcePNG(const QString& name, QImage& image, const QString& password);
// A bitmap resource (type RT_BITMAP) in any picture format the program reads.
bool LoadResourceBitmapFrom(const TModuleInstance& instance, const QString& name, QImage& bitmap);
bool LoadResourceBitmap(const QString& name, QImage& bitmap);

// The base of device drivers that may report a geographic position.
class TDeviceDriver : public TObject {
public:
    virtual void SetCoordinates(TLatLngValue latitude, TLatLngValue longitude);
    virtual void StartCoordinatesMonitoring() {}
    virtual void StopCoordinatesMonitoring() {}
    // Whether the class reports positions; a class that does hides this with its own answer.
    static bool SupportsCoordinates() { return false; }

    TLatLngValue Latitude() const { return latitude_; }
    TLatLngValue Longitude() const { return longitude_; }
    TNotifyEvent OnCoordinatesChanged;

protected:
    void DoCoordinatesChanged();

private:
    TLatLngValue latitude_;
    TLatLngValue longitude_;
};

enum TIPVersion { Id_IPv4 = 0, Id_IPv6 = 1 };

// The parts of a URL as written, without decoding or normalising any of them. A URL without "://"
// is an address without protocol. The user and password end at the last "@" in front of the
// first "/", so passwords may hold "#", "?", ":" and "@".
struct TURLData {
    QString Protocol;
    QString Address;
    QString Port;
    // Path and document, then "?" and the query when there is one.
    QString Params;
    QString Username;
    QString Password;
    TIPVersion IPVersion = Id_IPv4;

    void Parse(const QString& url);
};

// The host of `url`, in brackets when it is an IPv6 address.
QString GetURLHost(const QString& url);

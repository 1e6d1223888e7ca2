#include "foundation/util/ModuleUtils.h"

#include "foundation/crypto/Crypt.h"
#include "platform/module/LibraryBindings.h"
#include "platform/module/ModuleFile.h"
#include "platform/resources/AppendedResources.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <optional>

namespace {

std::optional<QByteArray> FindResource(const TModuleInstance& instance, const QString& name,
                                       std::uint16_t type) {
    std::optional<QByteArray> bytes = FindAppendedResource(instance.FilePath, name, type);
    if (!bytes && instance.FilePath.isEmpty())
        bytes = LoadBuiltInResource(name);
    return bytes;
}

std::optional<QByteArray> ResourceBytes(const TModuleInstance& instance, const QString& name,
                                        const QString& password) {
    std::optional<QByteArray> bytes = FindResource(instance, name, RT_RCDATA);
    if (bytes && !password.isEmpty())
        bytes = TCrypt::Decrypt(*bytes, password, ciBlowfish, hiSHA1);
    return bytes;
}

bool LoadPicture(const std::optional<QByteArray>& bytes, const char* format, QImage& image) {
    QImage loaded;
    if (!bytes || !loaded.loadFromData(*bytes, format))
        return false;
    image = loaded;
    return true;
}

} // namespace

QString GetModuleFilePath() {
    return RunningModuleFilePath();
}

QString GetModuleDirectory() {
    const QString path = GetModuleFilePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

TLibraryHandle* LoadLibraryFromModuleDir(const QString& name) {
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    fileName = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (TLibraryHandle* bound = LoadBoundLibrary(fileName))
        return bound;
    return LoadSystemLibrary(name);
}

bool FreeLibraryHandle(TLibraryHandle*& handle) {
    if (!ReleaseLibrary(handle))
        return false;
    handle = nullptr;
    return true;
}

bool LoadResourceStreamFrom(const TModuleInstance& instance, const QString& name, QBuffer& stream,
                            const QString& password) {
    const std::optional<QByteArray> bytes = ResourceBytes(instance, name, password);
    if (!bytes)
        return false;
    stream.close();
    stream.setData(*bytes);
    stream.open(QIODevice::ReadWrite);
    return true;
}

bool LoadResourceStream(const QString& name, QBuffer& stream, const QString& password) {
    return LoadResourceStreamFrom(HInstance(), name, stream, password);
}

bool LoadResourceJPEGFrom(const TModuleInstance& instance, const QString& name, QImage& image,
                          const QString& password) {
    return LoadPicture(ResourceBytes(instance, name, password), "JPEG", image);
}

bool LoadResourceJPEG(const QString& name, QImage& image, const QString& password) {
    return LoadResourceJPEGFrom(HInstance(), name, image, password);
}

bool LoadResourceJPEGToBitmapFrom(const TModuleInstance& instance, const QString& name, QImage& bitmap,
                                  const QString& password) {
    QImage picture;
    if (!LoadResourceJPEGFrom(instance, name, picture, password))
        return false;
    bitmap = picture.convertToFormat(QImage::Format_RGB888);
    return true;
}

bool LoadResourceJPEGToBitmap(const QString& name, QImage& bitmap, const QString& password) {
    return LoadResourceJPEGToBitmapFrom(HInstance(), name, bitmap, password);
}

bool LoadResourcePNGFrom(const TModuleInstance& instance, const QString& name, QImage& image,
                         const QString& password) {
    return LoadPicture(ResourceBytes(instance, name, password), "PNG", image);
}

bool LoadResourcePNG(const QString& name, QImage& image, const QString& password) {
    return LoadResourcePNGFrom(HInstance(), name, image, password);
}

bool LoadResourceBitmapFrom(const TModuleInstance& instance, const QString& name, QImage& bitmap) {
    return LoadPicture(FindResource(instance, name, RT_BITMAP), nullptr, bitmap);
}

bool LoadResourceBitmap(const QString& name, QImage& bitmap) {
    return LoadResourceBitmapFrom(HInstance(), name, bitmap);
}

void TDeviceDriver::SetCoordinates(TLatLngValue latitude, TLatLngValue longitude) {
    const bool changed = latitude_ != latitude.Value || longitude_ != longitude.Value;
    latitude_ = latitude;
    longitude_ = longitude;
    if (changed)
        DoCoordinatesChanged();
}

void TDeviceDriver::DoCoordinatesChanged() {
    if (OnCoordinatesChanged)
        OnCoordinatesChanged(this);
}

void TURLData::Parse(const QString& url) {
    // The text is split as written: no letter case, escape or path is normalised, since camera
    // passwords and paths are passed on to devices exactly as the user typed them.
    *this = TURLData();
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    QStringView rest(url);
    if (scheme >= 0) {
        Protocol = url.left(scheme);
        rest = rest.mid(scheme + 3);
    }
    // User and password end at the last "@" before the first "/", so a password may hold "#",
    // "?", ":" and "@" of its own.
    const qsizetype at = rest.left(rest.indexOf(QLatin1Char('/'))).lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QStringView userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        Username = userInfo.left(colon).toString();
        if (colon >= 0)
            Password = userInfo.mid(colon + 1).toString();
        rest = rest.mid(at + 1);
    }
    qsizetype hostEnd = rest.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype found = rest.indexOf(end);
        if (found >= 0)
            hostEnd = std::min(hostEnd, found);
    }
    const QStringView hostPort = rest.left(hostEnd);
    const qsizetype closing = hostPort.indexOf(QLatin1Char(']'));
    if (hostPort.startsWith(QLatin1Char('[')) && closing > 0) {
        Address = hostPort.mid(1, closing - 1).toString();
        IPVersion = Id_IPv6;
        const QStringView afterHost = hostPort.mid(closing + 1);
        if (afterHost.startsWith(QLatin1Char(':')))
            Port = afterHost.mid(1).toString();
    } else {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        Address = hostPort.left(colon).toString();
        if (colon >= 0)
            Port = hostPort.mid(colon + 1).toString();
    }
    // Path and document, then "?" and the query; a fragment is not part of either.
    QStringView tail = rest.mid(hostEnd);
    tail = tail.left(tail.indexOf(QLatin1Char('#')));
    const qsizetype question = tail.indexOf(QLatin1Char('?'));
    Params = tail.left(question).toString();
    if (question >= 0 && question + 1 < tail.size())
        Params += tail.mid(question).toString();
}

QString GetURLHost(const QString& url) {
    TURLData data;
    data.Parse(url);
    return data.IPVersion == Id_IPv6 ? QLatin1Char('[') + data.Address + QLatin1Char(']') : data.Address;
}

#include "foundation/util/ModuleUtils.h"

#include "foundation/crypto/Crypt.h"
#include "platform/module/LibraryBindings.h"
#include "platform/module/ModuleFile.h"
#include "platform/resources/AppendedResources.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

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
    // A URL without a protocol is read as an address with an empty protocol.
    const bool hasProtocol = url.contains(QLatin1String("://"));
    const QUrl parsed(hasProtocol ? url : QStringLiteral("none://") + url, QUrl::TolerantMode);
    *this = TURLData();
    if (!parsed.isValid())
        return;
    Protocol = hasProtocol ? url.left(url.indexOf(QLatin1String("://"))) : QString();
    Address = parsed.host(QUrl::FullyDecoded);
    Port = parsed.port() >= 0 ? QString::number(parsed.port()) : QString();
    Params = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        Params += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    Username = parsed.userName(QUrl::FullyDecoded);
    Password = parsed.password(QUrl::FullyDecoded);
    IPVersion = Address.contains(QLatin1Char(':')) ? Id_IPv6 : Id_IPv4;
}

QString GetURLHost(const QString& url) {
    TURLData data;
    data.Parse(url);
    return data.IPVersion == Id_IPv6 ? QLatin1Char('[') + data.Address + QLatin1Char(']') : data.Address;
}

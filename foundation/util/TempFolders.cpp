#include "foundation/util/TempFolders.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/PrivateFolder.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString KindFolder(int kind) {
    switch (kind) {
    case tbkPlayer:
        return QStringLiteral("Player");
    case tbkMaps:
        return QStringLiteral("Maps");
    default:
        return QStringLiteral("General");
    }
}

// One folder name made of outside data, kept inside its parent.
QString SafeFolderName(QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(u'\0'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    return name;
}

// The root and the names below it that this program owns: everything from the first of them
// down must be private.
struct TBufferPath {
    QString Base; // an existing place the program does not own (the user's temporary folder)
    QStringList Owned;
};

TBufferPath BufferPath(std::optional<int> kind, const QString& name, const QString& sub) {
    TBufferPath path;
    path.Base = GetUserTempFolder();
    path.Owned << QStringLiteral("Kestrova") << QStringLiteral("Buffer");
    if (!kind)
        return path;
    path.Owned << KindFolder(*kind);
    if (!sub.isEmpty())
        path.Owned << SafeFolderName(name + QLatin1Char('_') + sub);
    return path;
}

QString Join(const TBufferPath& path) {
    QString result = path.Base;
    for (const QString& part : path.Owned)
        result += part + QLatin1Char('/');
    return result;
}

TTempFolderResult FromPrivateFolderResult(TPrivateFolderResult result) {
    switch (result) {
    case TPrivateFolderResult::pfOK:
        return TTempFolderResult::tfOK;
    case TPrivateFolderResult::pfNotAFolder:
        return TTempFolderResult::tfNotAFolder;
    case TPrivateFolderResult::pfWrongOwner:
        return TTempFolderResult::tfWrongOwner;
    case TPrivateFolderResult::pfWritableByOthers:
        return TTempFolderResult::tfWritableByOthers;
    case TPrivateFolderResult::pfFailed:
        break;
    }
    return TTempFolderResult::tfFailed;
}

} // namespace

QString GetTempBufferRoot() {
    return Join(BufferPath(std::nullopt, QString(), QString()));
}

QString GetTempBufferFolder(int kind, const QString& name, const QString& sub) {
    return Join(BufferPath(kind, name, sub));
}

TTempFolderResult EnsureTempBufferFolder(int kind, const QString& name, const QString& sub) {
    const TBufferPath path = BufferPath(kind, name, sub);
    // Every level the program owns is made private in turn, so no level above the cache can be
    // another user's.
    QString current = path.Base;
    for (const QString& part : path.Owned) {
        current += part;
        const TTempFolderResult result = FromPrivateFolderResult(EnsurePrivateFolder(current));
        if (result != TTempFolderResult::tfOK)
            return result;
        current += QLatin1Char('/');
    }
    return TTempFolderResult::tfOK;
}

bool CleanTempBufferFolder(int kind, const QString& name, const QString& sub) {
    QString folder = GetTempBufferFolder(kind, name, sub);
    folder.chop(1); // a trailing "/" would make O_NOFOLLOW follow a link
    const QByteArray native = QFile::encodeName(folder);
    // Open the folder itself without following a link, and check that very folder: a folder
    // swapped after a check by path could otherwise have its files deleted in our place.
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    if (CheckPrivateFolder(fd) != TPrivateFolderResult::pfOK) {
        close(fd);
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool cleaned = true;
    while (const dirent* entry = readdir(dir)) {
        struct stat entryInfo {};
        if (fstatat(fd, entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(entryInfo.st_mode))
            continue;
        if (unlinkat(fd, entry->d_name, 0) != 0)
            cleaned = false;
    }
    closedir(dir);
    if (!sub.isEmpty() && rmdir(native.constData()) != 0)
        cleaned = false;
    return cleaned;
}

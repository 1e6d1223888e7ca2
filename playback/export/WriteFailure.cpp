#include "playback/export/WriteFailure.h"

#include "foundation/l10n/DTraducao.h"
#include "platform/base/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex standInLock;
QString standInFolder;

// The error the file system gave, or the read-only refusal a test stands in for it.
int FileSystemError(int Error, const QString& Folder) {
    if (Error != EACCES && Error != EPERM)
        return Error;
    const std::lock_guard<std::mutex> guard(standInLock);
    // The added slash keeps siblings out: with /t/disc set, /t/disc/a matches and /t/disc2 does
    // not.
    if (!standInFolder.isEmpty() &&
        (Folder == standInFolder || Folder.startsWith(standInFolder + QLatin1Char('/'))))
        return EROFS;
    return Error;
}

// A refusal is blamed on the folder that was to take the new entry, a missing path on the entry
// itself: when mkdir of /r/a fails, EACCES names /r and ENOENT names /r/a.
TWriteFailure WriteCheckFailure(int Error, const QString& Folder, const QString& Missing) {
    const TWriteFailureCause cause = WriteFailureCauseOfError(FileSystemError(Error, Folder));
    return {cause, cause == wfPathMissing ? Missing : Folder};
}

// Makes the file, reserves Bytes in it and removes it again.
TWriteFailure CheckWriteFile(const QString& Folder, std::int64_t Bytes) {
    QByteArray name = QFile::encodeName(QDir(Folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    const int file = ::mkstemp(name.data());
    if (file < 0)
        return WriteCheckFailure(errno, Folder, Folder);
    // posix_fallocate gives its error instead of setting errno.
    const int reserved = ::posix_fallocate(file, 0, std::max<std::int64_t>(Bytes, 1));
    ::close(file);
    ::unlink(name.constData());
    if (reserved != 0)
        return WriteCheckFailure(reserved, Folder, Folder);
    return {wfUnknown, Folder};
}

} // namespace

TWriteFailureCause WriteFailureCauseOfError(int Error) {
    switch (Error) {
    case EACCES:
    case EPERM:
        return wfNoPermission;
    case EROFS:
        return wfReadOnly;
    case ENOSPC:
    case EDQUOT:
        return wfDiskFull;
    case ENOENT:
    case ENOTDIR:
        return wfPathMissing;
    default:
        return wfUnknown;
    }
}

TWriteFailure DiagnoseWriteFailure(const QString& Root, const QString& Folder, std::int64_t Bytes) {
    const QString root = QDir::cleanPath(Root);
    const QString folder = QDir::cleanPath(Folder);
    // A folder the person chose but may not look into refuses the write as much as a read-only one.
    struct stat status {};
    if (::stat(QFile::encodeName(root).constData(), &status) != 0)
        return WriteCheckFailure(errno, root, root);
    if (!S_ISDIR(status.st_mode))
        return {wfPathMissing, root};
    // The folders between Root and Folder, outermost first.
    QStringList below;
    // Root /r and folder /r/a/b give /r/a, then /r/a/b. A folder equal to the root gives an empty
    // list, and the check file is tried in the root itself.
    if (folder.startsWith(root + QLatin1Char('/'))) {
        for (QString at = folder; at.size() > root.size(); at = QFileInfo(at).path())
            below.prepend(at);
    }
    std::vector<QString> made;
    TWriteFailure failure{wfUnknown, folder};
    QString parent = root;
    for (const QString& at : below) {
        const QFileInfo info(at);
        if (info.isDir()) {
            parent = at;
            continue;
        }
        // Something that is no folder stands where one goes.
        if (info.exists() || info.isSymLink()) {
            failure = {wfPathMissing, at};
            break;
        }
        if (::mkdir(QFile::encodeName(at).constData(), 0777) != 0) {
            failure = WriteCheckFailure(errno, parent, at);
            break;
        }
        // Folders that were already there are not recorded, so the removal below leaves them
        // alone.
        made.push_back(at);
        parent = at;
    }
    // An mkdir error that maps to no cause also leaves wfUnknown here; the folder is then absent,
    // and isDir keeps the check file from being tried.
    if (failure.Cause == wfUnknown && QFileInfo(folder).isDir())
        failure = CheckWriteFile(folder, Bytes);
    // Innermost first, as rmdir removes only empty folders.
    for (auto at = made.rbegin(); at != made.rend(); ++at)
        ::rmdir(QFile::encodeName(*at).constData());
    return failure;
}

QString WriteFailureText(const TWriteFailure& Failure) {
    const char* key = "IDS_111020";
    switch (Failure.Cause) {
    case wfNoPermission:
        key = "IDS_111017";
        break;
    case wfDiskFull:
        key = "IDS_111018";
        break;
    case wfPathMissing:
        key = "IDS_111019";
        break;
    case wfReadOnly:
        key = "IDS_111023";
        break;
    case wfUnknown:
        break;
    }
    return Format(GetLocalizedText(QString::fromLatin1(key)), {Failure.Folder});
}

void SetReadOnlyFileSystemStandIn(const QString& Folder) {
    const std::lock_guard<std::mutex> guard(standInLock);
    // Cleaned like the paths it is compared with, so a trailing slash does not prevent a match.
    standInFolder = Folder.isEmpty() ? QString() : QDir::cleanPath(Folder);
}

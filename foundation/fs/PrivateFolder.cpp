/*
 * Creates, checks and empties folders through open descriptors, so that what was checked is the
 * very folder that is then narrowed or emptied, whatever its name comes to mean meanwhile. Both
 * path-taking functions clean the path, open its last component without following a link and hand
 * the descriptor to CheckPrivateFolder. Only after pfOK does one set the mode and the other call
 * RemoveFolderContents, which descends with calls relative to each open folder.
 */
#include "foundation/fs/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the folder itself, refusing a symbolic link in its last component.
int OpenFolderNoFollow(int parentFd, const char* name) {
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool RemoveFolderContents(int fd) {
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
    // caller's fd stays open for the calls below.
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since it was listed counts as deleted.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int childFd = OpenFolderNoFollow(fd, name);
            if (childFd < 0) {
                ok = false;
                continue;
            }
            // The call stands before "&& ok" so that an earlier failure does not stop the
            // remaining entries from being deleted.
            ok = RemoveFolderContents(childFd) && ok;
            ::close(childFd);
            ok = ::unlinkat(fd, name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(fd, name, 0) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ok;
}

TPrivateFolderResult CheckPrivateFolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return TPrivateFolderResult::pfFailed;
    if (!S_ISDIR(st.st_mode))
        return TPrivateFolderResult::pfNotAFolder;
    if (st.st_uid != ::geteuid())
        return TPrivateFolderResult::pfWrongOwner;
    // Only write bits refuse: 0755 passes, 0775 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return TPrivateFolderResult::pfWritableByOthers;
    return TPrivateFolderResult::pfOK;
}

TPrivateFolderResult EnsurePrivateFolder(const QString& path) {
    if (path.trimmed().isEmpty())
        return TPrivateFolderResult::pfFailed;
    // Cleaning drops a trailing slash, which would make the open follow a link and QFileInfo take
    // "a/b" as the parent of "a/b/".
    const QString cleaned = QDir::cleanPath(path);
    if (!QDir().mkpath(QFileInfo(cleaned).path()))
        return TPrivateFolderResult::pfFailed;
    const QByteArray native = QFile::encodeName(cleaned);
    // An existing name of whatever kind is left for the open and the check to judge.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return TPrivateFolderResult::pfFailed;
    const int fd = OpenFolderNoFollow(AT_FDCWD, native.constData());
    if (fd < 0)
        return errno == ENOTDIR || errno == ELOOP ? TPrivateFolderResult::pfNotAFolder
                                                  : TPrivateFolderResult::pfFailed;
    TPrivateFolderResult result = CheckPrivateFolder(fd);
    if (result == TPrivateFolderResult::pfOK && ::fchmod(fd, 0700) != 0)
        result = TPrivateFolderResult::pfFailed;
    ::close(fd);
    return result;
}

bool CleanPrivateFolder(const QString& path, TPrivateFolderCleaning cleaning) {
    if (path.trimmed().isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    const int fd = OpenFolderNoFollow(AT_FDCWD, native.constData());
    if (fd < 0)
        return false;
    bool ok = CheckPrivateFolder(fd) == TPrivateFolderResult::pfOK && RemoveFolderContents(fd);
    ::close(fd);
    // rmdir removes only an empty folder, so it waits for a complete emptying.
    if (ok && cleaning == TPrivateFolderCleaning::pcContentsAndFolder)
        ok = ::rmdir(native.constData()) == 0;
    return ok;
}

// Test support for write failures: folders that the test process cannot write into, also when the
// tests run as root (CI does), whom no file mode stops. While a TWithoutRootPrivileges lives, the
// process's effective user is "nobody": every thread's (the C library changes them all), so the
// export's own threads meet the same refusals. What the test reads meanwhile must be open to others.
// A TReadOnlyFileSystem is a folder on a file system that takes no writes.
#pragma once

#include "playback/export/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

class TWithoutRootPrivileges {
public:
    TWithoutRootPrivileges() {
        if (::geteuid() == 0)
            switched_ = ::seteuid(kNobody) == 0;
    }
    ~TWithoutRootPrivileges() {
        if (switched_)
            static_cast<void>(::seteuid(0));
    }
    TWithoutRootPrivileges(const TWithoutRootPrivileges&) = delete;
    TWithoutRootPrivileges& operator=(const TWithoutRootPrivileges&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

// Lets others read and enter Folder (a QTemporaryDir is its owner's alone).
inline bool OpenToOthers(const QString& Folder) {
    return QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
}

// Makes the folder Name in Parent, which others may read and enter but nobody but root write into;
// gives its path.
inline QString MakeReadOnlyFolder(const QString& Parent, const QString& Name) {
    const QString folder = QDir(Parent).filePath(Name);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return folder;
}

// A folder on a small file system of its own, Kilobytes in size, named Name in Parent, writable
// (writers run out of room there as on a full disk) or read-only (every writer meets the system's
// own "read-only file system"). Only where the process may mount (root with the right to);
// Mounted() says whether it could, and a test without it has nothing to try there.
class TSmallFileSystem {
public:
    enum TAccess { fsWritable, fsReadOnly };

    TSmallFileSystem(const QString& Parent, const QString& Name, int Kilobytes, TAccess Access = fsWritable)
        : path_(QDir(Parent).filePath(Name)) {
        QDir().mkpath(path_);
        const QByteArray options = "size=" + QByteArray::number(Kilobytes) + "k,mode=0755";
        mounted_ = ::mount("kestrova-test", QFile::encodeName(path_).constData(), "tmpfs",
                           (Access == fsReadOnly ? MS_RDONLY : 0) | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                           options.constData()) == 0;
    }
    ~TSmallFileSystem() {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    const QString& Path() const { return path_; }
    bool Mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

// A folder on a read-only file system, named Name in Parent. Where the process may mount (root with
// the right to), it is a small empty file system of its own mounted read-only, which refuses every
// writer with the system's own "read-only file system". Where it may not (CI's containers), it is a
// read-only folder whose refusals the write check is told to take for a read-only file system
// (SetReadOnlyFileSystemStandIn): the writers then meet a refused permission, so a test writes into
// it under a TWithoutRootPrivileges, which the mounted form refuses as well. Mounted() says which
// form the test got.
class TReadOnlyFileSystem {
public:
    TReadOnlyFileSystem(const QString& Parent, const QString& Name)
        : disc_(Parent, Name, 64, TSmallFileSystem::fsReadOnly) {
        if (disc_.Mounted())
            return;
        MakeReadOnlyFolder(Parent, Name);
        SetReadOnlyFileSystemStandIn(Path());
    }
    ~TReadOnlyFileSystem() {
        if (disc_.Mounted())
            return;
        SetReadOnlyFileSystemStandIn(QString());
        QFile::setPermissions(Path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TReadOnlyFileSystem(const TReadOnlyFileSystem&) = delete;
    TReadOnlyFileSystem& operator=(const TReadOnlyFileSystem&) = delete;

    const QString& Path() const { return disc_.Path(); }
    bool Mounted() const { return disc_.Mounted(); }

private:
    TSmallFileSystem disc_;
};

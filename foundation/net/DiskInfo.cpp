/*
 * Fills a plain record about a mounted file system from two sources: statvfs gives the identifier
 * and the sizes, and the process's mount table gives the device and the type.
 */
#include "foundation/net/DiskInfo.h"

#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

namespace {

// The mount-table entry whose mount point is `path` (the last one, which is the one in force).
void ReadMountTable(const QString& path, QString& device, QString& type) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || QString::fromUtf8(fields[1]) != path)
            continue;
        device = QString::fromUtf8(fields[0]);
        type = QString::fromUtf8(fields[2]);
    }
}

} // namespace

TDiskInfo::TDiskInfo() {
    ReadMountPoint(QStringLiteral("/"));
}

bool TDiskInfo::ReadMountPoint(const QString& path) {
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Cleaned so that a path such as "/mnt/" compares equal to the table's "/mnt".
    MountPoint = QDir::cleanPath(path);
    SerialNumber = std::uint32_t(info.f_fsid & 0xFFFFFFFFu);
    const QString hex = QStringLiteral("%1").arg(SerialNumber, 8, 16, QLatin1Char('0')).toUpper();
    SerialText = hex.left(4) + QLatin1Char('-') + hex.mid(4);
    // Both factors are widened first, so the product is formed in 64 bits. FreeSpace uses
    // f_bavail, the blocks open to unprivileged users.
    Size = std::int64_t(info.f_blocks) * std::int64_t(info.f_frsize);
    FreeSpace = std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
    // ReadMountTable leaves its outputs alone when no entry matches, so values from an earlier
    // read must go first.
    VolumeName.clear();
    FileSystemName.clear();
    ReadMountTable(MountPoint, VolumeName, FileSystemName);
    return true;
}

// TDiskInfo: what the system says about the file system mounted at a folder: its identifier
// (the serial of the volume), type, device, size and free space.
//
// Contract: a plain value filled by `ReadMountPoint` on the calling thread; nothing raises. A
// folder that cannot be read leaves the fields unchanged and answers false.
#pragma once

#include <QString>

#include <cstdint>

class TDiskInfo {
public:
    // Reads the root file system ("/").
    TDiskInfo();

    bool ReadMountPoint(const QString& path);

    QString MountPoint;
    // The low 32 bits of the file-system identifier as 8 upper-case hexadecimal digits with "-"
    // after the fourth ("1A2B-3C4D").
    QString SerialText;
    std::uint32_t SerialNumber = 0;
    // The mounted device, as the mount table names it.
    QString VolumeName;
    // The file-system type, as the mount table names it ("ext4").
    QString FileSystemName;
    std::int64_t Size = 0;
    std::int64_t FreeSpace = 0;
};

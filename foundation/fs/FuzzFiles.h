// Support for fuzz targets that hand their input to code reading files: writes the bytes as a
// whole file with plain system calls, so that an input costs no buffered-file object and no
// buffer of its own.
//
// Contract: header-only, no state; any thread. A file that cannot be written whole ends the process
// (std::abort), since the input would then not reach the code under test. Used only by *_fuzz.cpp
// targets.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// The path in the file system's encoding, made once per path by the caller.
inline QByteArray FuzzNativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Replaces the content of the file (made when missing) with the `size` bytes at `data`.
inline void FuzzWriteFile(const QByteArray& nativePath, const void* data, std::size_t size) {
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            std::abort();
        bytes += written;
        size -= std::size_t(written);
    }
    if (::close(fd) != 0)
        std::abort();
}

// Support for fuzz targets that hand their input to code reading files: writes the bytes as a
// whole file with plain system calls, so that an input costs no buffered-file object and no
// buffer of its own.
//
// Contract: header-only; a TFuzzFile owns one open descriptor; one thread at a time. A file that
// cannot be written whole ends the process (std::abort), since the input would then not reach the
// code under test. Used only by *_fuzz.cpp targets.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

// The path in the file system's encoding, made once per path by the caller.
inline QByteArray FuzzNativePath(const QString& path) {
    return QFile::encodeName(path);
}

// A file held open for the whole run, whose content each input replaces in place: no path is looked
// up and nothing is opened per input. Only for a file that nothing renames, replaces or removes
// while the run lasts (a reader sees the file the descriptor writes to).
class TFuzzFile {
public:
    explicit TFuzzFile(const QByteArray& nativePath)
        : fd_(::open(nativePath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0)
            std::abort();
    }
    ~TFuzzFile() { ::close(fd_); }
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    // The file holds exactly the `size` bytes at `data` afterwards. The file is cut only when it
    // held more than that, or when nothing is written (so that every input changes the file).
    void Write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        for (std::size_t at = 0; at < size;) {
            const ssize_t written = ::pwrite(fd_, bytes + at, size - at, off_t(at));
            if (written <= 0)
                std::abort();
            at += std::size_t(written);
        }
        if ((size < size_ || size == 0) && ::ftruncate(fd_, off_t(size)) != 0)
            std::abort();
        size_ = size;
    }

private:
    int fd_;
    // What the file holds; it is made empty.
    std::size_t size_ = 0;
};

/*
 * Replaces a file in one step and reads one whole, using plain system calls. The writer goes
 * through open, write, fchmod, fsync and rename in that order, and a failure after the open
 * removes the temporary file. The two functions share no state.
 */
#include "platform/files/AtomicFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, unsigned permissions) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    // A newly created file is open to its owner alone until the fchmod below; O_TRUNC drops what
    // an interrupted run left under this name.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // An incomplete write ends the chain here. Unlike the mode given to open, fchmod is not cut by
    // the umask, and fsync precedes the rename so that the target name does not take over bytes
    // still unwritten.
    const bool ok = written == bytes.size() && ::fchmod(fd, static_cast<mode_t>(permissions & 07777)) == 0 &&
                    ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadWholeFile(const QByteArray& nativePath, struct stat* facts, bool* missing) {
    if (missing)
        *missing = false;
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        return std::nullopt;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    QByteArray bytes;
    // A regular file is read into storage of its size (and one read more to see its end); the
    // storage doubles for whatever else, or for a file that grows meanwhile.
    if (ok && S_ISREG(st.st_mode))
        bytes.reserve(qsizetype(std::clamp<off_t>(st.st_size + 1, 1, off_t(1) << 30)));
    while (ok) {
        if (bytes.size() == bytes.capacity())
            bytes.reserve(std::max<qsizetype>(4096, bytes.capacity() * 2));
        const qsizetype had = bytes.size();
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(fd, bytes.data() + had, std::size_t(bytes.size() - had));
        // Cuts off what read did not fill: with 4096 bytes had and 17 got the size becomes 4113;
        // after an error (-1) it stays 4096.
        bytes.resize(had + std::max<qsizetype>(got, 0));
        if (got == 0)
            break;
        if (got < 0)
            ok = errno == EINTR;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    if (facts)
        *facts = st;
    return bytes;
}

#include "tools/sampleexport/SampleFolderLock.h"

#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleFolderEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray Native(const QString& Path) {
    return QFile::encodeName(Path);
}

// A lock the system's table of locks (/proc/locks) lists on a folder: its process, and whether it
// is held for that process alone (a run writes in the folder) or shared (a run writes below it).
struct TFolderLockEntry {
    pid_t Pid = 0;
    bool Alone = false;
    dev_t Device = 0;
    ino_t Inode = 0;
};

// The locks the table lists, those waiting for theirs left out; none where it cannot be read.
std::vector<TFolderLockEntry> FolderLocks() {
    std::vector<TFolderLockEntry> locks;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return locks;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131075 0 EOF"; a waiting one has "->" after the number.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> place = fields[5].split(':');
        bool pid = false;
        bool major = false;
        bool minor = false;
        bool inode = false;
        TFolderLockEntry entry;
        entry.Pid = pid_t(fields[4].toInt(&pid));
        entry.Alone = fields[3] == "WRITE";
        if (place.size() == 3) {
            entry.Device = makedev(place[0].toUInt(&major, 16), place[1].toUInt(&minor, 16));
            entry.Inode = ino_t(place[2].toULongLong(&inode));
        }
        if (pid && major && minor && inode)
            locks.push_back(entry);
    }
    return locks;
}

bool IsLockOn(const TFolderLockEntry& Lock, const struct stat& Status) {
    return Lock.Device == Status.st_dev && Lock.Inode == Status.st_ino;
}

// The folder the run of process Pid writes into: the outermost of the folders it holds for itself
// alone, found among the files it has open; empty where they cannot be looked at (another user's).
QString FolderOfRun(pid_t Pid, const std::vector<TFolderLockEntry>& Locks) {
    const QString open = QStringLiteral("/proc/%1/fd").arg(Pid);
    QString outermost;
    for (const QString& fd : QDir(open).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = QFile::symLinkTarget(open + u'/' + fd);
        struct stat status {};
        if (path.isEmpty() || ::stat(Native(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        const bool alone = std::any_of(Locks.begin(), Locks.end(), [&](const TFolderLockEntry& Lock) {
            return Lock.Pid == Pid && Lock.Alone && IsLockOn(Lock, status);
        });
        if (alone && (outermost.isEmpty() || path.size() < outermost.size()))
            outermost = path;
    }
    return outermost;
}

// The name the system gives the program of process Pid ("self" for this one).
QString ProgramName(const QString& Pid) {
    QFile name(QStringLiteral("/proc/%1/comm").arg(Pid));
    return name.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(name.readAll()).trimmed() : QString();
}

// The line that refuses a run because another run holds Folder (Status), naming that run: its
// process and the folder it writes into, where the system tells them; or the other program that
// holds the folder's lock.
QString HeldByAnotherRunText(const QString& Folder, const struct stat& Status) {
    const std::vector<TFolderLockEntry> locks = FolderLocks();
    const auto holder = std::find_if(locks.begin(), locks.end(), [&Status](const TFolderLockEntry& Lock) {
        return IsLockOn(Lock, Status);
    });
    QString run = QStringLiteral("another run of the sample tool");
    QString into = Folder;
    if (holder != locks.end()) {
        const QString program = ProgramName(QString::number(holder->Pid));
        if (!program.isEmpty() && program != ProgramName(QStringLiteral("self")))
            return QStringLiteral(
                       "another program (%1, process %2) holds the lock of %3: nothing was changed; run "
                       "the tool again once it has let it go")
                .arg(program)
                .arg(holder->Pid)
                .arg(Folder);
        run += QStringLiteral(" (process %1)").arg(holder->Pid);
        if (const QString written = FolderOfRun(holder->Pid, locks); !written.isEmpty())
            into = written;
    }
    return QStringLiteral(
               "%1 is writing into %2: nothing was changed; run the tool again once that run has ended")
        .arg(run, into);
}

// Where the open folder Fd really lies, whatever link named it (Named); Named where the system
// does not say.
QString RealFolderPath(int Fd, const QString& Named) {
    const QString real = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(Fd));
    return real.isEmpty() ? QFileInfo(Named).canonicalFilePath() : real;
}

// The folders above Path, the outermost ("/") first.
QStringList FoldersAbove(const QString& Path) {
    QStringList above;
    for (QString folder = QFileInfo(Path).path(); !folder.isEmpty(); folder = QFileInfo(folder).path()) {
        above.prepend(folder);
        if (folder == QStringLiteral("/") || folder == QStringLiteral("."))
            break;
    }
    return above;
}

// A folder to lock: where it really lies, its descriptor (opened when its turn comes where none is
// given), whether the run writes in it (held for the run alone) or below it (shared), and what it is.
struct TFolderToLock {
    QString Path;
    TSampleDescriptor Fd;
    bool Alone = false;
    struct stat Status {};
};

// A folder that could not be locked: because another process holds it (Held), or for the reason
// errno Error gives.
struct TLockFailure {
    QString Path;
    struct stat Status {};
    bool Held = false;
    int Error = 0;
};

QString CannotLockText(const QString& Path, int Error) {
    return QStringLiteral("cannot lock %1 for this run of the sample tool: %2: nothing was changed")
        .arg(Path, QString::fromLocal8Bit(std::strerror(Error)));
}

// Whether one of Held (descriptors of locked folders) is the folder Status.
bool IsHeld(const std::vector<int>& Held, const struct stat& Status) {
    return std::any_of(Held.begin(), Held.end(), [&Status](int Fd) {
        struct stat held {};
        return ::fstat(Fd, &held) == 0 && held.st_dev == Status.st_dev && held.st_ino == Status.st_ino;
    });
}

// Locks the open folders Own (each with the path that named it), for the run alone when Alone and
// shared otherwise, and every folder above them shared: each folder once however many ways lead to
// it, from the outermost inwards, none that Held holds already. The descriptors of the locks taken
// go into Held; false with the folder that could not be locked in Failure.
bool LockFolders(std::vector<std::pair<TSampleDescriptor, QString>> Own, bool Alone, std::vector<int>& Held,
                 TLockFailure& Failure) {
    std::vector<TFolderToLock> folders;
    const auto add = [&folders](TFolderToLock Locked) {
        for (TFolderToLock& known : folders) {
            if (known.Status.st_dev != Locked.Status.st_dev || known.Status.st_ino != Locked.Status.st_ino)
                continue;
            // A folder the run writes in is held for it alone, also where it lies above another.
            if (Locked.Alone && !known.Alone)
                known = std::move(Locked);
            return;
        }
        folders.push_back(std::move(Locked));
    };
    const auto fail = [&Failure](const QString& Path) {
        Failure = {.Path = Path, .Error = errno};
        return false;
    };
    for (auto& [fd, named] : Own) {
        TFolderToLock locked{.Path = RealFolderPath(fd.Get(), named), .Fd = std::move(fd), .Alone = Alone};
        ::fstat(locked.Fd.Get(), &locked.Status);
        add(std::move(locked));
    }
    const std::size_t ownCount = folders.size();
    for (std::size_t i = 0; i < ownCount; ++i) {
        for (const QString& above : FoldersAbove(folders[i].Path)) {
            TFolderToLock locked{.Path = above, .Fd = TSampleDescriptor()};
            if (::stat(Native(above).constData(), &locked.Status) != 0)
                return fail(above);
            add(std::move(locked));
        }
    }
    // From the outermost folder inwards: of two runs, one in a folder inside the other's, the one
    // that reaches the outer folder first goes on.
    std::stable_sort(folders.begin(), folders.end(), [](const TFolderToLock& A, const TFolderToLock& B) {
        return A.Path.count(u'/') - (A.Path == QStringLiteral("/")) <
               B.Path.count(u'/') - (B.Path == QStringLiteral("/"));
    });
    for (TFolderToLock& locked : folders) {
        if (IsHeld(Held, locked.Status))
            continue;
        if (!locked.Fd.Valid())
            locked.Fd = TSampleDescriptor(
                ::open(Native(locked.Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!locked.Fd.Valid())
            return fail(locked.Path);
        if (::flock(locked.Fd.Get(), (locked.Alone ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            Held.push_back(locked.Fd.Release());
            continue;
        }
        if (errno != EWOULDBLOCK)
            return fail(locked.Path);
        Failure = {.Path = locked.Path, .Status = locked.Status, .Held = true};
        return false;
    }
    return true;
}

} // namespace

TSampleFolderLock::~TSampleFolderLock() {
    Release();
}

void TSampleFolderLock::Release() {
    for (const int fd : held_)
        ::close(fd);
    held_.clear();
}

void TSampleFolderLock::RemoveMade() {
    Release();
    // A folder goes only while the run can hold it alone: a run that holds it writes in or below it.
    for (auto made = made_.crbegin(); made != made_.crend(); ++made) {
        const TSampleDescriptor fd(
            ::open(Native(*made).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Valid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            ::rmdir(Native(*made).constData());
    }
    made_.clear();
}

bool TSampleFolderLock::Take(const QString& Folder, QString& Error, const QStringList& Inside) {
    // A refused run removes what it made and lets its locks go.
    const auto refuse = [this, &Error](const QString& Line) {
        RemoveMade();
        Error = Line;
        return false;
    };
    const auto refuseLock = [this, &Error](const TLockFailure& Failure) {
        RemoveMade();
        // Named once this run's own locks are gone, so that only the other run's are left to name.
        Error = Failure.Held ? HeldByAnotherRunText(Failure.Path, Failure.Status)
                             : CannotLockText(Failure.Path, Failure.Error);
        return false;
    };
    // The folders of Folder's path that are not there, the outermost first, below the innermost one
    // that is: that one and those above it are locked before anything is made.
    QString there = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    QStringList missing;
    for (struct stat status{};
         (::stat(Native(there).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) &&
         QFileInfo(there).path() != there;
         there = QFileInfo(there).path())
        missing.prepend(there);
    TLockFailure failure;
    if (!missing.isEmpty()) {
        TSampleDescriptor fd(::open(Native(there).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.Valid())
            return refuse(CannotLockText(there, errno));
        std::vector<std::pair<TSampleDescriptor, QString>> above;
        above.emplace_back(std::move(fd), there);
        if (!LockFolders(std::move(above), false, held_, failure))
            return refuseLock(failure);
        for (const QString& path : missing) {
            if (::mkdir(Native(path).constData(), 0777) == 0)
                made_ << path;
            else if (errno != EEXIST)
                return refuse(QStringLiteral("cannot write into %1: %2")
                                  .arg(Folder, SampleWriteFailureText(there, Folder)));
        }
    }
    TSampleDescriptor folder(::open(Native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        // Says why it cannot be opened.
        QString line;
        if (MakeSampleFolder(Folder, line))
            line = QStringLiteral("cannot write into %1: it cannot be opened").arg(Folder);
        return refuse(line);
    }
    std::vector<std::pair<TSampleDescriptor, QString>> own;
    own.emplace_back(std::move(folder), Folder);
    for (const QString& name : Inside) {
        const QString inside = QDir(Folder).filePath(name);
        TSampleDescriptor fd(::open(Native(inside).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.Valid())
            own.emplace_back(std::move(fd), inside);
        else if (errno != ENOENT && errno != ENOTDIR)
            return refuse(CannotLockText(inside, errno));
    }
    if (!LockFolders(std::move(own), true, held_, failure))
        return refuseLock(failure);
    return true;
}

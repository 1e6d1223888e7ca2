/*
 * Reaches the Linux file system directly for tests, copies, deletions and listings, and sends the
 * DFS... calls either to a given manager or to these direct functions. A listing starts in a
 * ...Direct function, which creates a set of visited folders and passes it down the recursion;
 * ReadFolder returns the entries of one folder, and the walkers filter them and append to the
 * caller's list. TFileNameMask decides which names pass, by a direct ASCII comparison or by a
 * regular expression it builds when first needed. Failures come back as false, null or an empty
 * result, mostly by testing what each system call returns.
 */
#include "foundation/fs/FileSystem.h"

#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSManager.h"
#include "platform/base/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The returned bytes own the storage that constData() points to. A temporary passed straight into
// a system call lives until that call returns; the pointer must not be kept beyond it.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// stat follows links, so a link is judged by its target and a dangling link counts as missing.
bool StatPath(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0;
}

// Opens the regular file at `path` for reading; -1 for anything else. Opening without waiting keeps
// a named pipe that nobody writes to from holding the caller for ever.
int OpenRegularFile(const QString& path, struct stat& st) {
    const int fd = path.isEmpty() ? -1 : ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The type is tested on the open descriptor, not on the path, so the facts in st belong to the
    // very file the caller goes on to read, even if the name is replaced meanwhile.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The recursive walkers build paths as folder + name + "/", so the first folder must already end
// in the delimiter.
QString WithDelimiter(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Last write as a date-time in local time, cut to the two seconds of a DOS time stamp.
TDateTime LocalDateTime(time_t when) {
    struct tm local {};
    TDateTime date = 0;
    TDateTime time = 0;
    // tm counts years from 1900 and months from 0. A leap second (60) is first held at 59, then
    // clearing the lowest bit makes seconds even: 31 becomes 30, 60 becomes 58. A time that cannot
    // be converted or encoded gives 0.
    if (!::localtime_r(&when, &local) ||
        !TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
        !TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59) & ~1, 0, time))
        return 0;
    return date + time;
}

TFindRecord MakeRecord(const QString& name, const struct stat& st) {
    TFindRecord record;
    record.Name = name;
    if (S_ISDIR(st.st_mode))
        record.Attr |= faDirectory;
    else
        record.Attr |= faArchive;
    // Hidden comes from the name alone, and read-only from the owner's write bit in the mode,
    // whoever the calling user is.
    if (name.startsWith(QLatin1Char('.')))
        record.Attr |= faHidden;
    if ((st.st_mode & S_IWUSR) == 0)
        record.Attr |= faReadOnly;
    record.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    record.Date = LocalDateTime(st.st_mtime);
    return record;
}

using TVisited = std::set<std::pair<dev_t, ino_t>>;

struct TDirEntry {
    QString name;
    struct stat st;
};

// The entries of `folder` (links resolved, dangling ones dropped), or nothing when the folder
// was already visited in this listing or cannot be read.
// One descriptor gives the folder's identity, its names (read in blocks into storage on the stack)
// and the facts of each entry.
std::vector<TDirEntry> ReadFolder(const QString& folder, TVisited& visited) {
    std::vector<TDirEntry> entries;
    if (folder.isEmpty())
        return entries;
    // O_DIRECTORY makes the open fail for anything but a folder, so a plain file yields an empty
    // result here.
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    struct stat self {};
    // Device and inode together identify a folder whatever path led to it. insert reports false
    // for a pair already held, which is what ends a walk through a link to a parent folder.
    if (::fstat(fd, &self) != 0 || !visited.insert({self.st_dev, self.st_ino}).second) {
        ::close(fd);
        return entries;
    }
    // The records are read in place through a cast pointer, hence the alignment of dirent64.
    alignas(dirent64) char block[16384];
    for (ssize_t got; (got = ::getdents64(fd, block, sizeof block)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            // Records vary in length, so the step comes from the record itself. It is taken before
            // the tests below, since a continue would otherwise meet the same record for ever.
            at += entry->d_reclen;
            if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0)
                continue;
            TDirEntry e{QFile::decodeName(entry->d_name), {}};
            // The name is resolved relative to the open folder, and flag 0 follows links. A
            // dangling link, or an entry deleted since its name was read, fails here and is left
            // out.
            if (::fstatat(fd, entry->d_name, &e.st, 0) == 0)
                entries.push_back(e);
        }
    }
    ::close(fd);
    return entries;
}

// Appends the matching files of `folder`, which must end in "/", and descends into sub-folders.
// ReadFolder has closed its descriptor before the recursion starts, so a deep tree does not hold
// one open per level.
void FindFilesIn(const QString& folder, const TFileNameMask& mask, TDFSFileList& list, int depth,
                 TVisited& visited) {
    for (const TDirEntry& e : ReadFolder(folder, visited)) {
        // The mask is applied before files and folders are told apart, so a folder whose name does
        // not match is not entered: "*.dix" reaches sub.dix/y.dix but not Indices/x.dix.
        if (!mask.Matches(e.name))
            continue;
        const TFindRecord record = MakeRecord(e.name, e.st);
        if ((record.Attr & faDirectory) == 0) {
            list.Add(folder, record);
            continue;
        }
        // Depth counts down by one per level and stops at 0, while -1 is passed on unchanged and
        // so sets no limit.
        if ((depth == -1 || depth >= 1) && (record.Attr & (faHidden | faSysFile)) == 0)
            FindFilesIn(folder + e.name + QLatin1Char('/'), mask, list, depth == -1 ? -1 : depth - 1,
                        visited);
    }
}

// Names are collected in a first pass and entered in a second, which puts a whole level in the
// list before its children. A link back to a visited folder is still listed by name, but its own
// read returns nothing.
void FindDirectoriesIn(const QString& folder, TDFSDirList& list, int depth, TVisited& visited) {
    std::vector<QString> children;
    for (const TDirEntry& e : ReadFolder(folder, visited)) {
        if (!S_ISDIR(e.st.st_mode))
            continue;
        list.Add(folder, e.name);
        children.push_back(e.name);
    }
    if (depth != -1 && depth < 1)
        return;
    for (const QString& child : children)
        FindDirectoriesIn(folder + child + QLatin1Char('/'), list, depth == -1 ? -1 : depth - 1, visited);
}

// Whether the ASCII `name` matches the ASCII wildcard `pattern` ("*" any run, "?" one character)
// without regard to case. After a mismatch the last "*" takes one character more, which finds a
// match whenever there is one (a later "*" can absorb whatever an earlier one would have).
bool MatchesAsciiWildcard(QStringView pattern, QStringView name) {
    // p and n walk pattern and name; star and starName remember the last "*" and where its run
    // ended. For "*ab" against "aab", the first "a" matches, then "b" meets the second "a": p
    // returns to 1 and n moves to 1, from where "ab" matches to the end.
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                          FoldAscii(pattern[p].unicode()) == FoldAscii(name[n].unicode()))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may stand for nothing, can remain: "a*" matches
    // "a", "a?" does not.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

// Anything that exists and is not a folder counts, a named pipe included; callers that need a
// regular file go through OpenRegularFile.
bool FileExistsDirect(const QString& path) {
    struct stat st {};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExistsDirect(const QString& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectoriesDirect(const QString& path) {
    return !path.trimmed().isEmpty() && QDir().mkpath(path);
}

bool CreateFileDirect(const QString& path) {
    if (path.isEmpty())
        return false;
    // O_TRUNC empties a file that already exists, so success does not mean the file is new. The
    // mode 0666 is reduced by the process's umask.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CopyFileDirect(const QString& source, const QString& target, const std::function<bool()>& keepGoing) {
    struct stat st {};
    if (target.isEmpty())
        return false;
    const int in = OpenRegularFile(source, st);
    if (in < 0)
        return false;
    // The temporary name lies in the target's own folder, which keeps both on one file system as
    // rename requires.
    const QByteArray temporary = Native(target + kCopyingSuffix);
    // A link planted at the temporary name is refused, not followed.
    const int out =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = out >= 0;
    std::vector<char> block(1 << 20);
    // The answer of keepGoing is stored in ok, so a stop takes the same path as a failure: the
    // steps after the loop are skipped and the temporary file is removed.
    while (ok && (!keepGoing || (ok = keepGoing()))) {
        const ssize_t read = ::read(in, block.data(), block.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        // write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped. An interrupted call adds nothing and is repeated; a result of 0 or another
        // error ends the copy.
        for (ssize_t written = 0; ok && written < read;) {
            const ssize_t now = ::write(out, block.data() + written, std::size_t(read - written));
            ok = now > 0 || (now < 0 && errno == EINTR);
            written += std::max<ssize_t>(now, 0);
        }
    }
    ::close(in);
    // fchmod is not subject to the umask, so the source's bits arrive whole. The data is synced
    // before the rename, so that the target name is not given to contents still waiting to be
    // written.
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
    // close stands first in the expression so that it runs even after a failure; its own error
    // also makes the copy fail.
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    if (ok && ::rename(temporary.constData(), Native(target).constData()) == 0)
        return true;
    // Only a temporary file this call managed to open is removed; whatever made the open fail is
    // left alone.
    if (out >= 0)
        ::unlink(temporary.constData());
    return false;
}

// lstat looks at the link itself, so a link is removed without touching its target, even when it
// dangles or points to a folder. A real folder is refused.
bool DeleteFileDirect(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(Native(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(Native(path).constData()) == 0;
}

bool RemoveDirectoryDirect(const QString& path) {
    return !path.isEmpty() && ::rmdir(Native(path).constData()) == 0;
}

std::unique_ptr<TDFSFileHandle> OpenFileDirect(const QString& path, std::uint32_t flags) {
    try {
        return std::make_unique<TDFSFileHandle>(path, flags);
    } catch (const EFileOpenError&) {
        return nullptr;
    }
}

// The file has to be opened, so one the caller may not read gives false although it exists. On
// failure `size` keeps its old value.
bool GetFileSizeDirect(const QString& path, std::int64_t& size) {
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0)
        return false;
    ::close(fd);
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool GetFindRecordDirect(const QString& path, TFindRecord& record) {
    struct stat st {};
    if (!StatPath(path, st) || S_ISDIR(st.st_mode))
        return false;
    // Without a "/" lastIndexOf gives -1, and mid(0) takes the whole path as the name.
    record = MakeRecord(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), st);
    return true;
}

void FindFilesDirect(const QString& directory, const QString& mask, TDFSFileList& list, int depth) {
    const QString folder = directory.trimmed();
    if (folder.isEmpty())
        return;
    // The set lives for one listing only, so a later call may report the same folders again.
    TVisited visited;
    FindFilesIn(WithDelimiter(folder), TFileNameMask(mask), list, depth, visited);
}

void FindDirectoriesDirect(const QString& directory, TDFSDirList& list, int depth) {
    if (directory.trimmed().isEmpty())
        return;
    TVisited visited;
    FindDirectoriesIn(WithDelimiter(directory), list, depth, visited);
}

QString GetUserTempFolder() {
    for (const char* variable : {"TEMP", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        // An unset variable reads as empty, and one holding only blanks becomes empty when
        // trimmed; both pass on to the next variable. Whether the folder exists is not tested.
        const QString folder = QString::fromLocal8Bit(qgetenv(variable)).trimmed();
        if (!folder.isEmpty())
            return WithDelimiter(folder);
    }
    return QStringLiteral("/tmp/");
}

QString GetTempDirectory() {
    return GetUserTempFolder() + QStringLiteral("Kestrova/");
}

TFileNameMask::TFileNameMask(const QString& mask) {
    // Taken as a plain pattern, "*.*" would demand a dot and miss names such as "noext", so it is
    // handled apart.
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*")) {
        matchesAll_ = true;
        return;
    }
    pattern_ = mask;
    // "name." asks for names without an extension.
    if (pattern_.endsWith(QLatin1Char('.')) && pattern_.size() > 1) {
        // "*." becomes the pattern "*" plus the rule that the name holds no dot. A mask of "."
        // alone stays a literal dot.
        withoutExtension_ = true;
        pattern_.chop(1);
    }
    asciiPattern_ = IsAscii(pattern_);
}

const QRegularExpression& TFileNameMask::Expression() const {
    if (expression_)
        return *expression_;
    QString expression;
    for (const QChar c : pattern_) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the expression cover the whole name, as the direct comparison does, and the
    // dot option lets "*" and "?" match a line break too.
    expression_.emplace(QRegularExpression::anchoredPattern(expression),
                        QRegularExpression::CaseInsensitiveOption |
                            QRegularExpression::DotMatchesEverythingOption);
    return *expression_;
}

bool TFileNameMask::Matches(const QString& name) const {
    if (matchesAll_)
        return true;
    if (withoutExtension_ && name.contains(QLatin1Char('.')))
        return false;
    // Both sides must be ASCII for the direct comparison, which folds only ASCII letters. "É*.DAR"
    // against "éclair.dar" needs the expression.
    if (asciiPattern_ && IsAscii(name))
        return MatchesAsciiWildcard(pattern_, name);
    return Expression().match(name).hasMatch();
}

bool MatchesFileMask(const QString& name, const QString& mask) {
    return TFileNameMask(mask).Matches(name);
}

// `sync` matters only to a manager; the direct form has no model to synchronise and drops it.
bool DFSForceDirectories(TDFSManager* manager, const QString& path, TDFSSubdirectorySync sync) {
    return manager ? manager->ForceDirectories(path, sync) : ForceDirectoriesDirect(path);
}

bool DFSCreateFile(TDFSManager* manager, const QString& path) {
    return manager ? manager->CreateFile(path) : CreateFileDirect(path);
}

bool DFSDeleteFile(TDFSManager* manager, const QString& path) {
    return manager ? manager->DeleteFile(path) : DeleteFileDirect(path);
}

// The list comes last here but before the depth in FindFilesDirect. Either way entries are added
// to what the caller's list already holds.
void DFSFindFiles(TDFSManager* manager, const QString& directory, const QString& mask, int depth,
                  TDFSFileList& list) {
    if (manager)
        manager->FindFiles(directory, mask, depth, list);
    else
        FindFilesDirect(directory, mask, list, depth);
}

std::unique_ptr<TDFSFileHandle> DFSOpenFile(TDFSManager* manager, const QString& path, std::uint32_t flags) {
    return manager ? manager->OpenFile(path, flags) : OpenFileDirect(path, flags);
}

bool DFSGetFileSize(TDFSManager* manager, const QString& path, std::int64_t& size) {
    return manager ? manager->GetFileSize(path, size) : GetFileSizeDirect(path, size);
}

bool DFSFileExists(TDFSManager* manager, const QString& path) {
    return manager ? manager->FileExists(path) : FileExistsDirect(path);
}

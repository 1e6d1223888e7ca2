// The entries below a sample folder, reached from the folder opened once and one name at a time:
// looked at, read, listed, made, moved and removed without following a link on the way, so that
// nothing outside the folder is touched whatever a record names; and what an entry is now, told
// against what the record lists. Used by the sample tool's scan, writer and lock only.
//
// Contract:
//  1. Any thread; an object is used by one thread at a time. Nothing raises: a call that fails
//     answers false, an empty value or an invalid descriptor, errno as the system left it.
//  2. A link below the folder is looked at, read, moved and removed as a link, and an entry below a
//     link is not in the folder. The folder itself may be named through a link: it is the folder
//     meant.
//  3. Only regular files are read, and opening one never waits: a named pipe is refused by its
//     kind, not waited on.
//  4. A move never replaces anything: it fails with errno EEXIST where something is at the new
//     name, and with ENOTSUP for a folder on a file system that cannot refuse to move one over an
//     entry there (no RENAME_NOREPLACE), where a look at the name and then a move could replace an
//     empty folder made there in between.
//  5. Every descriptor is opened close-on-exec and closed by the TSampleDescriptor that holds it.
#pragma once

#include "tools/sampleexport/SampleFolderRecord.h"

#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <utility>
#include <vector>

// A descriptor, closed when it goes.
class TSampleDescriptor {
public:
    explicit TSampleDescriptor(int Fd = -1) : fd_(Fd) {}
    ~TSampleDescriptor();
    TSampleDescriptor(TSampleDescriptor&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}
    TSampleDescriptor& operator=(TSampleDescriptor&& Other) noexcept;
    TSampleDescriptor(const TSampleDescriptor&) = delete;
    TSampleDescriptor& operator=(const TSampleDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The sample folder, opened once; every path is relative to it, "/" between names.
class TSampleFolderAt {
public:
    explicit TSampleFolderAt(const QString& Folder);
    // The folder at Path below At, reached as At reaches it.
    TSampleFolderAt(const TSampleFolderAt& At, const QString& Path) : root_(At.Folder(Path)) {}

    bool Valid() const { return root_.Valid(); }

    // The folder at Path ("" for the sample folder); invalid when a name on the way is missing or
    // is no folder of its own (a link among them).
    TSampleDescriptor Folder(const QString& Path) const;
    // What is at Path, a link as a link.
    bool Stat(const QString& Path, struct stat& Status) const;
    // The text of the link at Path; empty when there is none.
    QString LinkText(const QString& Path) const;
    // SHA-256 of the regular file at Path, in hexadecimal; empty when it is none or cannot be read.
    QByteArray Digest(const QString& Path) const;
    // Every name in the folder at Path, hidden ones and special files too, in name order.
    QStringList Names(const QString& Path) const;
    // Removes the entry at Path: a folder only when it is empty, a link as a link.
    bool Remove(const QString& Path, bool IsFolder) const;
    // Removes the folder of recordings at Path: its folders and its recordings' data and index
    // files; anything else stays, with the folders it is in. True when it all went.
    bool RemoveRecordings(const QString& Path) const;
    // Makes a folder at Path where nothing is; false (with errno) otherwise.
    bool MakeFolder(const QString& Path, mode_t Mode = 0777) const;
    // Moves the entry at Path to ToPath below To (on the same file system), never over anything
    // (see the contract); false with errno otherwise.
    bool Move(const QString& Path, const TSampleFolderAt& To, const QString& ToPath) const;

    // Whether Name (Status) is a recording's data or index file.
    static bool IsRecordingFile(const QString& Name, const struct stat& Status);

private:
    TSampleDescriptor root_;
};

// Relative, the name Name in the folder at Relative ("" for the sample folder).
QString JoinSamplePath(const QString& Relative, const QString& Name);

// The folders on the way to the relative path Path, the outermost first.
QStringList SampleFoldersOnTheWay(const QString& Path);

// The entries at Path as they are now: the entry and, for a folder, everything in it; empty when
// nothing is there or Path lies below a link.
std::vector<TSampleEntry> SampleEntriesAt(const TSampleFolderAt& At, const QString& Path);

// Whether what is at Entry's path (Status) is Entry as listed; a file's content is compared too
// when the record gives its digest.
bool IsSampleEntryAsListed(const TSampleFolderAt& At, const TSampleEntry& Entry, const struct stat& Status);

// Whether what is at Writing's name in the working folder (Status) is of the kind the run writes
// there.
bool IsSampleWritingOfItsKind(const TSampleWriting& Writing, const struct stat& Status);

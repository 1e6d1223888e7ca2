// The folders a run of the sample tool writes in, taken for that run alone.
//
// The run holds the system's lock (flock) on each open folder it writes in for itself alone, and on
// each folder above those (by where the folder really lies, whatever link named it) a lock that
// other runs writing below it share. So while the object lives, another run that asks for one of
// those folders, for a folder above one of them or for a folder below one of them is refused, and
// so is a run that asks for those of another run. The system releases the locks when the process
// ends however it ends: a killed run leaves no lock behind, and nothing is added to a folder for
// them. The locks are taken from the outermost folder inwards, so that of two runs asking at once
// one goes on.
//
// Contract:
//  1. Owned by the run, on its thread; nothing raises. Take answers false with a one-line reason in
//     Error: the line that names the other run (its process and the folder it writes into) or the
//     other program that holds a lock, or the line that says why a folder cannot be made, opened or
//     locked.
//  2. A refusal changes nothing (see Take).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TSampleFolderLock {
public:
    TSampleFolderLock() = default;
    ~TSampleFolderLock();
    TSampleFolderLock(const TSampleFolderLock&) = delete;
    TSampleFolderLock& operator=(const TSampleFolderLock&) = delete;

    // Takes Folder, making it first (with the folders above it) when it is not there, so that two
    // runs that find it missing meet on the lock of the one folder; and the folders in it that the
    // run writes in too (Inside: their names; where one is a link, the folder it names), those
    // that are there. False with the line that names the other run (its process and the folder
    // it writes into) when another run holds one of them, or with the line that says why a folder
    // cannot be made, opened or locked; nothing was changed then (a folder that the call made is
    // removed again, but where another run holds it).
    bool Take(const QString& Folder, QString& Error, const QStringList& Inside = {});
    // Whether Take made the folder.
    bool Made() const { return made_; }

private:
    void Release();

    std::vector<int> held_;
    bool made_ = false;
};

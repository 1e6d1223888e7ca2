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
//  2. A refused run changes nothing: the folders that are there are locked before any folder is
//     made, so that a run refused by another run's lock, or by a folder it cannot lock, has made
//     nothing (see Take).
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

    // Takes Folder, and the folders in it that the run writes in too (Inside: their names; where
    // one is a link, the folder it names), those that are there. Where Folder is not there, the
    // innermost folder of its path that is there is taken first, with those above it, as one the
    // run writes below; only then are the missing folders made (Folder among them) and taken, so
    // that two runs that find Folder missing meet on its lock. False with the line that names the
    // other run when another run holds one of those folders, or with the line that says why a
    // folder cannot be made, opened or locked; nothing was changed then (of the folders the call
    // made before another run came to hold one of them, all the others are removed again).
    bool Take(const QString& Folder, QString& Error, const QStringList& Inside = {});
    // Lets every folder go and removes those Take made, the innermost first, each only where it is
    // empty and no other run holds it (one that does writes in it or below it): for a run that ends
    // without a sample after all.
    void RemoveMade();

private:
    void Release();

    std::vector<int> held_;
    QStringList made_; // the folders Take made, the outermost first
};

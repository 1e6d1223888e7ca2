// What a folder holds of the sample tool's own, as the tool's record in it ("SampleExport.txt")
// lists it, and the writing of a sample under that record. The tool removes or replaces only what
// the record lists and what is still as the record says; whatever else is in the folder belongs to
// someone else and is left alone.
//
// The record says with which settings the sample was made and whether it was finished, and lists
// every entry the tool placed in the folder with what it can check: a folder as a folder
// (everything in it is listed too), a file by its size, its modification time to the nanosecond
// and a digest of its content, a link by its text. A run writes nothing at the folder's names while
// it writes: it makes a working folder of its own in the folder (".SampleExport-" and sixteen
// random letters and digits, named in the record before it is made, so that no one else's file can
// be there), writes every entry there at the name it takes in the folder, lists what each holds,
// and then moves each to its name with a move that never replaces anything. A name that holds an
// entry the record lists (a player copy written again) is emptied first by moving that entry into
// the working folder, where it is checked before it goes. So a run killed at any point leaves, at
// the folder's names, only entries the record lists as they are, and beside them its working
// folder; the next run removes that working folder when it is the one the record names and holds
// only what the record says the run was writing there (folders of recordings, files, links of
// those names); anything else in it is someone's. A record alone never makes a folder the tool's:
// a file it lists must be there with the size, time and content it lists, or the working folder it
// names must be there, so a record copied into another folder or a file whose first line is the
// record's claims nothing.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. Functions that write answer false
//     with a one-line reason in Error. One run at a time writes a folder: TSampleFolderLock.
//  2. Nothing here follows a link below the folder: every entry is looked at, read, moved and
//     removed relative to the opened folder, one name at a time, and an entry below a link is not
//     in the folder, whatever the record says. A link is listed, checked and removed as a link.
//     Only regular files are read, and opening one never waits (a named pipe is no file of the
//     tool's).
//  3. A TSampleFolderWriter keeps the record in step with the folder: it names its working folder
//     before making it, names what a step writes there before the step writes it, and lists what
//     it moves into the folder before moving it, so that a stop, a failure or a kill at any point
//     leaves a folder whose record lists all that the tool wrote, and nothing else.
//  4. What lies in a killed run's working folder at a name the record says the run was writing is
//     taken for the run's: a file there tells nothing of who wrote into it last.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The name of the record in a sample folder.
inline const QString kSampleRecordFile = QStringLiteral("SampleExport.txt");

// One entry the tool wrote, with what identifies it.
struct TSampleEntry {
    enum TKind : std::uint8_t { seFolder, seFile, seLink };
    TKind Kind = seFile;
    QString Path{};              // relative to the sample folder, "/" between names
    std::int64_t Size = 0;       // of a file
    std::int64_t ModifiedNs = 0; // of a file: its last modification, in ns since 1970
    QString Target{};            // of a link: its text
    QByteArray Digest{};         // of a file: SHA-256 of its content, hexadecimal; empty in old records

    bool operator==(const TSampleEntry&) const = default;
};

// An entry a run writes in its working folder, named as in the sample folder.
struct TSampleWriting {
    enum TKind : std::uint8_t {
        swFolder,  // a folder of recordings: folders and ".dar" and ".dix" files only
        swFile,    // a file, moved into the folder once written
        swLink,    // a link, moved into the folder once made
        swScratch, // a file made and removed in the working folder on the way (never moved)
    };
    QString Name;
    TKind Kind = swFile;

    bool operator==(const TSampleWriting&) const = default;
};

struct TSampleRecord {
    QStringList Settings{}; // the lines that say with which settings the sample was made
    bool Finished = false;
    // Placed in the folder; two entries of one path (an entry placed over an earlier one) each
    // make what is there the tool's.
    std::vector<TSampleEntry> Entries{};
    QString Working{}; // the name of the working folder of the run that writes, while there is one
    std::vector<TSampleWriting> Writing{}; // what that run writes in it
};

// What a folder holds, told against its record.
struct TSampleFolderScan {
    // Something in the folder that the tool did not write: an entry the record does not list, or
    // (Changed) one it lists that is not as it lists it.
    struct TStranger {
        QString Path;
        bool Changed = false;
    };

    bool Empty = true;     // missing, or holds nothing
    bool Recorded = false; // holds a record of the tool's
    // The record; without its working folder when that is not there.
    TSampleRecord Record;
    // A file the record lists is there as listed, or the working folder it names is there.
    bool Owned = false;
    // In path order; the record itself when it is no record of the tool's, or when nothing it
    // lists is there (a record alone); what lies in the working folder and is not what the run
    // writes there, by its path in the folder.
    std::vector<TStranger> Strangers;

    // The entry for which the tool may not write into the folder; none when it may. In a folder
    // that is not the tool's (no record of its own, or a record alone) the first stranger, or the
    // record; in the tool's own folder the first stranger, or with OthersStay (someone's files
    // may stay beside the sample) the first entry the record lists that is not as listed.
    std::optional<TStranger> Refusal(bool OthersStay = false) const;
};
TSampleFolderScan ScanSampleFolder(const QString& Folder);

// Whether the relative path Path is Top or lies below it.
bool IsSamplePathAtOrBelow(const QString& Path, const QString& Top);

// The line that refuses Folder for Stranger (its path named as in the folder), and says that
// nothing was changed.
QString SampleStrangerText(const QString& Folder, const TSampleFolderScan::TStranger& Stranger);

// The folders a run writes in, taken for it alone: while the object lives, another run that asks
// for one of them, for a folder above one of them or for a folder below one of them is refused,
// and so is a run that asks for those of another run. The run holds the system's lock on each open
// folder it writes in for itself alone, and on each folder above those (by where the folder really
// lies, whatever link named it) a lock that other runs writing below it share; the system releases
// them when the process ends however it ends, so a killed run leaves no lock behind and nothing is
// added to a folder for them. The locks are taken from the outermost folder inwards, so that of two
// runs asking at once one goes on. Owned by the run, on its thread.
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

// Writes a sample into a folder under its record.
class TSampleFolderWriter {
public:
    // Record: what the folder holds of the tool's already and the settings of the sample to write.
    TSampleFolderWriter(QString Folder, TSampleRecord Record);

    const TSampleRecord& Record() const { return record_; }

    // Records the sample as unfinished, removes the working folder of a killed run that the record
    // names, and makes the run's own (the folder must be there).
    bool Begin(QString& Error);
    // The path of the working folder, after Begin.
    QString WorkingFolder() const;
    // Records Pieces as being written in the working folder and runs Write, which writes them
    // there, each at the name it takes in the folder.
    bool Step(const std::vector<TSampleWriting>& Pieces, const std::function<bool(QString&)>& Write,
              QString& Error);
    // Lists what each piece written holds at the name it takes and moves it there. An entry the
    // record lists at that name is moved into the working folder first and goes once it is found
    // as listed there (it is moved back otherwise); anything else at a name is never replaced, and
    // the piece stays out, named in Error.
    bool Place(QString& Error);
    // Removes the working folder and records the sample as finished.
    bool Finish(QString& Error);
    // Removes the working folder; the sample stays recorded as unfinished.
    bool End(QString& Error);
    // Removes every entry the record lists that is still as listed, the working folder with what
    // the record says is being written in it, and then the record itself; false when something
    // stayed.
    bool RemoveAll(QString& Error);

private:
    bool Save(QString& Error);
    // Removes what the record says is being written in the working folder, and the folder when
    // nothing else is in it; false when something stayed.
    bool RemoveWorking();

    QString folder_;
    TSampleRecord record_;
};

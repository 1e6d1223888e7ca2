// What a folder holds of the sample tool's own, as the tool's record in it ("SampleExport.txt")
// lists it, and the writing of a sample under that record. The tool removes or replaces only what
// the record lists and what is still as the record says; whatever else is in the folder belongs to
// someone else and is left alone.
//
// The record says with which settings the sample was made and whether it was finished, and lists
// every entry the tool wrote with what it can check: a folder as a folder (everything in it is
// listed too), a file by its size, its modification time to the nanosecond and a digest of its
// content, a link by its text. While a step writes, the record lists what the step is about to
// write with what makes it the tool's: a folder by the device and inode it was made with (it then
// holds only recording files, ".dar" and ".dix", in folders); a file the step made exclusively
// (empty, before anything is written into it) by its device and inode; a link by the text it is
// made with; and a name the step replaces by renaming one of those files onto it, which is the
// tool's while it holds one of them (or the file listed there before). A record alone never makes
// a folder the tool's: a file it lists must be there with the size, time and content it lists, or
// an entry being written with its identity, so a record copied into another folder, a file whose
// first line is the record's, or a line that names an entry being written without saying what
// makes it the tool's claims nothing.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. Functions that write answer false
//     with a one-line reason in Error.
//  2. Nothing here follows a link below the folder: every entry is looked at, read and removed
//     relative to the opened folder, one name at a time, and an entry below a link is not in the
//     folder, whatever the record says. A link is listed, checked and removed as a link. Only
//     regular files are read, and opening one never waits (a named pipe is no file of the tool's).
//  3. A TSampleFolderWriter keeps the record in step with the folder: before a step it lists what
//     the step is about to write, after it what the step wrote, so that a stop, a failure or a kill
//     at any point leaves a folder whose record lists all that the tool wrote, and nothing else.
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

// An entry of the sample folder that a step is writing, with what makes it the tool's.
struct TSampleWriting {
    enum TKind : std::uint8_t {
        swName,     // named alone (records of earlier versions): claims nothing
        swFolder,   // a folder made for the step, known by Device and Inode
        swFile,     // a file made exclusively for the step, known by Device and Inode
        swLink,     // a link the step makes, with the text Target
        swReplaced, // a name the step renames one of its swFile files onto
    };
    QString Name;
    TKind Kind = swName;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    QString Target{};

    bool operator==(const TSampleWriting&) const = default;
};

struct TSampleRecord {
    QStringList Settings{}; // the lines that say with which settings the sample was made
    bool Finished = false;
    std::vector<TSampleEntry> Entries{}; // written whole
    std::vector<TSampleWriting> Writing{};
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
    // The record, less the entries being written that are not the tool's: they are strangers.
    TSampleRecord Record;
    // A file the record lists is there as listed, or a folder or file being written is the one the
    // tool made.
    bool Owned = false;
    // In path order; the record itself when it is no record of the tool's, or when nothing it
    // lists is there (a record alone).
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

// Writes a sample into a folder under its record.
class TSampleFolderWriter {
public:
    // Record: what the folder holds of the tool's already and the settings of the sample to write.
    TSampleFolderWriter(QString Folder, TSampleRecord Record);

    const TSampleRecord& Record() const { return record_; }

    // Records the sample as unfinished (the folder must be there).
    bool Begin(QString& Error);
    // Makes each of Folders in the folder and each swFile of Others, exclusively (none may be
    // there), records them and the other entries of Others (links with their text, names that the
    // step replaces) as being written, runs Write, and then records what each of them holds of the
    // tool's, also when Write failed.
    bool Step(const QStringList& Folders, const std::vector<TSampleWriting>& Others,
              const std::function<bool(QString&)>& Write, QString& Error);
    // Records the sample as finished.
    bool Finish(QString& Error);
    // Removes every entry the record lists that is still as listed, those being written too when
    // they are still the tool's (what such a folder holds with it), and then the record itself;
    // false when something stayed.
    bool RemoveAll(QString& Error);

private:
    bool Save(QString& Error);

    QString folder_;
    TSampleRecord record_;
};

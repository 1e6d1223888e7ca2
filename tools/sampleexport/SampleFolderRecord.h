// The sample tool's record in a sample folder ("SampleExport.txt"): with which settings the sample
// was made, whether it was finished, and every entry the tool placed in the folder with what it can
// check: a folder as a folder (everything in it is listed too), a file by its size, its modification
// time to the nanosecond and a digest of its content, a link by its text. While a run writes, the
// record names the run's working folder (".SampleExport-" and sixteen random letters and digits)
// and what the run writes in it. The tool removes or replaces only what the record lists and what
// is still as the record says (SampleFolderScan.h); whatever else is in the folder is someone
// else's and is left alone.
//
// The record is text: the line "Kestrova sample export", the settings (lines without a tab),
// "finished" or "unfinished", then one line for each entry ("folder", "file", "link"), for the
// working folder ("working") and for each piece written in it ("piece"), their fields separated by
// tabs.
//
// Contract:
//  1. Plain values and functions of them: any thread; nothing raises.
//  2. ParseSampleRecord takes only a record of the tool's in which every path stays inside the
//     folder (relative, without an empty, "." or ".." part) and whose working folder bears a name
//     of the tool's, so that no record can name a place outside the folder or someone's folder as
//     the run's.
//  3. Lines of earlier versions are read as they still tell something: a file listed without a
//     digest is known by its size and time alone; the entries an earlier version named as being
//     written by their device and inode claim nothing (a file that took the place of one that went
//     may have them again) and are dropped.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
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

// The text of Record, as the record file holds it.
QString SampleRecordText(const TSampleRecord& Record);

// The record in Text; false when Text is no record of the tool's, or names a place outside the
// folder.
bool ParseSampleRecord(const QString& Text, TSampleRecord& Record);

// A new working folder's name, drawn from the system's source of randomness, so that nobody can
// have put anything at it before the run makes it.
QString NewSampleWorkingName();

// Whether the relative path Path is Top or lies below it.
bool IsSamplePathAtOrBelow(const QString& Path, const QString& Top);

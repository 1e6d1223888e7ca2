// What a folder holds, told against the sample tool's record in it (SampleFolderRecord.h): which
// entries the tool wrote and are still as the record lists them, and which are someone else's.
//
// A record alone never makes a folder the tool's: a file it lists must be there with the size, time
// and content it lists, or the working folder it names must be there, so a record copied into
// another folder, or a file whose first line is the record's, claims nothing. What lies in the
// working folder of a killed run at a name the record says the run was writing is taken for the
// run's (a file there tells nothing of who wrote into it last); anything else there is someone's.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. The scan only looks: it changes
//     nothing in the folder.
//  2. Nothing below the folder is followed through a link (SampleFolderEntries.h): an entry below a
//     link is not in the folder, whatever the record says, and only regular files are read.
#pragma once

#include "tools/sampleexport/SampleFolderRecord.h"

#include <QString>

#include <optional>
#include <vector>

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

// The line that refuses Folder for Stranger (its path named as in the folder), and says that
// nothing was changed.
QString SampleStrangerText(const QString& Folder, const TSampleFolderScan::TStranger& Stranger);

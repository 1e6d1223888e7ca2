// The writing of a sample into a folder under the tool's record (SampleFolderRecord.h), so that the
// folder's names only ever hold what the record lists.
//
// A run writes nothing at the folder's names while it writes: it makes a working folder of its own
// in the folder (".SampleExport-" and sixteen random letters and digits, named in the record before
// it is made, so that no one else's file can be there), writes every entry there at the name it
// takes in the folder, lists what each holds, and then moves each to its name with a move that
// never replaces anything (SampleFolderMoves.cpp). A name that holds an entry the record lists (a
// player copy written again) is emptied first by moving that entry into the working folder, where
// it is checked before it goes. So a run killed at any point leaves, at the folder's names, only
// entries the record lists as they are, and beside them its working folder; the next run removes
// that working folder when it is the one the record names, and of what it holds only what the
// record says the run was writing there (folders of recordings, files, links of those names).
//
// Contract:
//  1. Owned by the run, on its thread; one writer per folder at a time, which the run ensures by
//     holding the folder's lock (SampleFolderLock.h). Nothing raises: a call that fails answers
//     false with a one-line reason in Error.
//  2. The writer keeps the record in step with the folder: it names its working folder before
//     making it, names what a step writes there before the step writes it, and lists what it moves
//     into the folder before moving it, so that a stop, a failure or a kill at any point leaves a
//     folder whose record lists all that the tool wrote, and nothing else.
//  3. Every entry is looked at, moved and removed relative to the opened folder without following a
//     link (SampleFolderEntries.h); only what the record lists and what is still as listed is ever
//     removed or replaced.
#pragma once

#include "tools/sampleexport/SampleFolderRecord.h"

#include <QString>

#include <functional>
#include <vector>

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

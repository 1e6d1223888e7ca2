// ThreadName: names the calling thread for debuggers, ps and top, and keeps its full name for the
// program's own diagnostics.
//
// Linux keeps at most 15 bytes of a thread name, so the program's long names ("Playback Timeline
// Scheduler #2") are shortened: the names of the program's threads through a fixed table
// ("PlayTimeline#2"), any other name by a fixed rule (see `LinuxThreadName`).
//
// Contract:
//  1. `SetCurrentThreadName` names only the calling thread and never fails: naming is a diagnostic
//     aid, so an error of the system call is ignored.
//  2. `CurrentThreadLongName` gives the name last set on the calling thread, unshortened; a thread
//     never named gives the name the system holds for it.
//  3. `LinuxThreadName` is pure; the other two work on the calling thread only.
#pragma once

#include <QByteArray>
#include <QString>

void SetCurrentThreadName(const QString& longName);
QString CurrentThreadLongName();

// The name given to the system, at most 15 bytes of UTF-8 (never a cut character):
//  1. a name of at most 15 bytes stays as it is;
//  2. a name from the table, or one followed by a suffix such as " #3", becomes its short form
//     followed by the suffix without spaces;
//  3. otherwise the spaces are dropped, and when it is still too long, its start is cut so that a
//     trailing number (a pool thread's index) survives whole.
QByteArray LinuxThreadName(const QString& longName);

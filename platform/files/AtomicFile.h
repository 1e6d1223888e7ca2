// Atomic replacement of a whole file.
//
// Contract:
//  1. `ReplaceFileAtomically` writes the bytes to a temporary file beside the target, gives it the
//     permission bits asked for, flushes it to the disk and renames it over the target, so a
//     reader sees either the old file or the new one, never a part; after a failure the old file
//     is untouched and no temporary file is left. A symbolic link at the temporary name is never
//     followed.
//  2. Concurrent writers of the same target must be serialised by the caller (two writers would
//     share the temporary name); the last rename wins.
//  3. A free function: any thread may call it.
#pragma once

#include <QByteArray>
#include <QString>

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, unsigned permissions = 0644);

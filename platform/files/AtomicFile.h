// Whole files: atomic replacement, and reading through one descriptor.
//
// Contract:
//  1. `ReplaceFileAtomically` writes the bytes to a temporary file beside the target, gives it the
//     permission bits asked for, flushes it to the disk and renames it over the target, so a
//     reader sees either the old file or the new one, never a part; after a failure the old file
//     is untouched and no temporary file is left. A symbolic link at the temporary name is never
//     followed.
//  2. Concurrent writers of the same target must be serialised by the caller (two writers would
//     share the temporary name); the last rename wins.
//  3. `ReadWholeFile` reads the file through one descriptor, with no buffered-file object: its
//     bytes, and, when asked, the facts of the file read (taken from that descriptor before its
//     bytes, so that a file replaced while its path was looked at shows as the file it is). None
//     when the file cannot be opened or read (a folder cannot be read), `missing` telling whether
//     nothing is there.
//  4. Free functions: any thread may call them.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, unsigned permissions = 0644);

std::optional<QByteArray> ReadWholeFile(const QByteArray& nativePath, struct stat* facts = nullptr,
                                        bool* missing = nullptr);

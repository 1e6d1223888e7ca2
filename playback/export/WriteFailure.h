// Why a file could not be written into a folder, named so that a person can act on it: no
// permission to write there, a file system that takes no writes at all (a disc, a card locked
// against writing, a medium mounted read-only), no room left on its disk, or a folder that is not
// there. The writers of the exports (the media vault, the MP4, AVI and JPEG files) report only
// that a write failed; DiagnoseWriteFailure finds the cause afterwards by taking the writer's
// steps again.
//
// Contract:
//  1. Any thread; nothing raises. The check leaves the file system as it found it: the folders it
//     makes and its check file are removed again.
//  2. Root is never made: a folder the person chose that has gone is a missing path. Only the
//     folders between Root and Folder are made, as the writers make them.
//  3. A check that finds nothing wrong answers wfUnknown: the write failed for a reason that is no
//     longer there (or that the check cannot see), and no cause is guessed.
//  4. A read-only file system is told apart from a refused permission: a person can do nothing
//     about the first on that medium, while the second may be a matter of the folder's rights.
#pragma once

#include <QString>

#include <cstdint>

enum TWriteFailureCause : std::uint8_t { wfUnknown, wfNoPermission, wfDiskFull, wfPathMissing, wfReadOnly };

struct TWriteFailure {
    TWriteFailureCause Cause = wfUnknown;
    // The folder the cause concerns: the one that refused the write, whose disk is full, that is
    // missing, or that lies on the read-only file system.
    QString Folder;
};

// The bytes the check reserves in the folder: room for a frame or a picture of any common size.
inline constexpr std::int64_t WriteCheckBytes = 1024 * 1024;

// The cause of a failed system call's error number (errno).
TWriteFailureCause WriteFailureCauseOfError(int Error);

// Why writing a file of Bytes bytes into Folder (Root or a folder below it) fails: the folders
// between Root and Folder are made, a file is made in Folder and Bytes are reserved in it; the
// first step that fails names the cause.
TWriteFailure DiagnoseWriteFailure(const QString& Root, const QString& Folder,
                                   std::int64_t Bytes = WriteCheckBytes);

// The cause as a phrase of the program's language that completes a message after a colon
// ("sem permissão para gravar na pasta "/media/usb"").
QString WriteFailureText(const TWriteFailure& Failure);

// For tests that may not mount a read-only file system: while Folder is set, a refused write in
// it or below it counts as the refusal of a read-only file system (an empty Folder ends that).
// WriteFailureTestSupport.h sets it; the program never does. Any thread.
void SetReadOnlyFileSystemStandIn(const QString& Folder);

// Private folders: folders for the program's temporary files that belong to the current user
// alone.
//
// Why: a temporary folder at a fixed name in a shared place (a common TEMP, an export folder on
// a shared disk) could be created first by another user, who would then own what the player
// writes there, or plant a symbolic link in it and have the player's cleaning delete files
// elsewhere. Every temporary folder of the program therefore goes through these two calls.
//
// Contract:
//  1. `EnsurePrivateFolder` creates the folder (and any missing parent) with mode 0700, or
//     accepts an existing one only when it is a real folder (not a symbolic link), owned by the
//     effective user and writable by nobody else; an accepted folder that others may still read
//     or enter is narrowed to 0700. The result names the reason of a refusal.
//  2. `CleanPrivateFolder` deletes everything below the folder, and the folder itself when asked.
//     It never follows a symbolic link: a link is deleted as a link, its target is left alone.
//     It refuses (and deletes nothing) when the folder is not private in the sense of item 1.
//     It returns true when everything it was asked to delete is gone.
//  3. `RemoveFolderContents` deletes every entry of a folder already open (without following
//     links) the same way, checking nothing of the folder itself; for callers that opened it
//     relative to a folder of their own.
//  4. Free functions, no shared state: any thread may call them at any time.
#pragma once

#include <QString>

enum class TPrivateFolderResult {
    pfOK,
    // The folder could not be created or examined (no such parent, no rights, empty path).
    pfFailed,
    // The name exists but is a symbolic link or not a folder.
    pfNotAFolder,
    // The folder belongs to another user.
    pfWrongOwner,
    // The folder belongs to the user but others may write to it.
    pfWritableByOthers,
};

enum class TPrivateFolderCleaning { pcContentsOnly, pcContentsAndFolder };

TPrivateFolderResult EnsurePrivateFolder(const QString& path);
// Checks the folder open at `fd` (opened without following links) as item 1 does, changing nothing.
TPrivateFolderResult CheckPrivateFolder(int fd);
bool CleanPrivateFolder(const QString& path, TPrivateFolderCleaning cleaning);
// Deletes every entry below the folder open at `fd`, links as links; true when all are gone.
bool RemoveFolderContents(int fd);

// Temp buffer folders: where the server playback driver keeps its frame cache.
//
// Why private: the root lies in a shared place (TEMP, or /tmp when nothing better is set).
// Another user who created one of these folders first would own what the player writes there, or
// could plant a symbolic link and have the cleaning delete files elsewhere. So every folder from
// "Kestrova" down is created with mode 0700 and accepted only
// when it is a real folder of the effective user that nobody else may write to, and cleaning
// never follows a symbolic link.
//
// Contract:
//  1. `GetTempBufferRoot` is "Kestrova/Buffer/" in the user's temporary folder: $TEMP (trimmed)
//     when set, else $XDG_RUNTIME_DIR, $TMPDIR or /tmp (GetUserTempFolder). Never beside the
//     program, which is the export folder, often on read-only media. `GetTempBufferFolder`
//     appends the kind's folder and, when Sub is not empty, "<Name>_<Sub>/". Both only compute.
//     Name and Sub come from server and camera names: a "/" or a NUL in them becomes "_", and a
//     folder name of "." or ".." becomes "_", so the result always lies inside the root.
//  2. `EnsureTempBufferFolder` creates the folder as described above; its result says why a
//     folder was refused. Callers write to the folder only after tfOK.
//  3. `CleanTempBufferFolder` deletes the files (and links, as links) directly in the folder and,
//     when Sub is not empty, removes the folder itself; it deletes nothing in a folder that is
//     not private. True when everything it was asked to delete is gone (a missing folder counts
//     as cleaned).
//  4. Free functions without shared state: any thread may call them.
#pragma once

#include <QString>

// The kind of cache; any other value is the "General" folder.
enum TTempBufferKind : int { tbkPlayer = 0, tbkMaps = 1, tbkGeneral = 2 };

enum class TTempFolderResult {
    tfOK,
    tfFailed,           // the folder could not be created or examined
    tfNotAFolder,       // the name is a symbolic link or not a folder
    tfWrongOwner,       // the folder belongs to another user
    tfWritableByOthers, // others may write to the folder
};

QString GetTempBufferRoot();
QString GetTempBufferFolder(int kind, const QString& name, const QString& sub);
TTempFolderResult EnsureTempBufferFolder(int kind, const QString& name, const QString& sub);
bool CleanTempBufferFolder(int kind, const QString& name, const QString& sub);

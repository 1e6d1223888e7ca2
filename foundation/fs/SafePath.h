// Safe paths: file and folder names built from outside data, and stored names written on Windows.
//
// Contract:
//  1. `SafePathComponent` turns any text taken from data (a camera, server or export name) into
//     exactly one path component: never empty, never "." or "..", without path delimiters,
//     control characters or the characters Windows refuses (\ / : * ? " < > |), without trailing
//     dots or spaces, not a Windows device name (CON, NUL, COM1...), at most 255 bytes in UTF-8.
//     An exported folder therefore opens on Windows too. Harmless names come back unchanged.
//  2. `PathInsideRoot` joins a root and such a component and returns the path only when it stays
//     inside the root: an existing symbolic link at that place that leads out of the root gives
//     an empty result.
//  3. `FromStoredPath` converts the "\" delimiters of names stored by the Windows program to "/".
//  4. `ResolvePathIgnoringCase` returns the path unchanged when it exists; otherwise, walking from
//     the first component that is missing, it takes the one entry of each folder whose name
//     differs only in case (exports copied from Windows), and returns the original path when
//     no such entry exists or more than one does.
//  5. Free functions without shared state: any thread may call them.
#pragma once

#include <QString>

QString SafePathComponent(const QString& name);
QString PathInsideRoot(const QString& root, const QString& nameFromData);
QString FromStoredPath(const QString& storedPath);
QString ResolvePathIgnoringCase(const QString& path);

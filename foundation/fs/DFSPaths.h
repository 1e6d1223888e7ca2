// Names and paths of the cached directory model (DFSManager.h).
//
// Contract:
//  1. There are no drives: one root, "/", stands for every absolute path. A path relative to no
//     root has no place in the model.
//  2. Names are told apart exactly as the file system does ("a.dix" and "A.dix" are two names);
//     only their order ignores case, by the user's locale, with an exact tie-break so that two
//     different names never compare equal.
//  3. Free functions without shared state: any thread may call them; nothing raises.
#pragma once

#include <QString>
#include <QStringList>

// The name of the one root.
inline const QString& DFSRootName() {
    static const QString name = QStringLiteral("/");
    return name;
}

// Negative, 0 or positive as a sorts before, equal to or after b; 0 only for equal names.
int CompareDFSNames(const QString& a, const QString& b);
// folder + "/" + name, without doubling the "/" of a folder that ends in one.
QString JoinDFSPath(const QString& folder, const QString& name);
// The path with one trailing "/".
QString WithDFSDelimiter(const QString& path);
// True for a path that starts with "/" (surrounding blanks trimmed).
bool IsAbsoluteDFSPath(const QString& path);
// True for a name the model may hold: not empty, not "." or "..", without "/" or NUL.
bool IsValidDFSName(const QString& name);
// The names of a path below a folder, in order: leading, trailing and repeated "/" are skipped,
// so "/a//b/" gives "a" and "b", and "/" gives none. False when a name is "." or "..": the model
// holds no such directory, and a walk never leaves the folder it starts from.
bool SplitDFSNames(const QString& path, QStringList& names);

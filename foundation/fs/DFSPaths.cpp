#include "foundation/fs/DFSPaths.h"

#include <QCollator>

int CompareDFSNames(const QString& a, const QString& b) {
    // One collator per thread, freed with the thread: collators are not safe to share, and the
    // one QString keeps behind localeAwareCompare is never freed.
    thread_local const QCollator collator;
    const int ignoringCase = collator.compare(a.toLower(), b.toLower());
    return ignoringCase != 0 ? ignoringCase : QString::compare(a, b, Qt::CaseSensitive);
}

QString JoinDFSPath(const QString& folder, const QString& name) {
    return WithDFSDelimiter(folder) + name;
}

QString WithDFSDelimiter(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool IsAbsoluteDFSPath(const QString& path) {
    return path.trimmed().startsWith(QLatin1Char('/'));
}

bool IsValidDFSName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool SplitDFSNames(const QString& path, QStringList& names) {
    names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (!IsValidDFSName(name))
            return false;
    }
    return true;
}

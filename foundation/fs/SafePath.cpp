/*
 * Turns names from data into single path components, joins them to a root, and finds stored paths
 * whose case differs on disk. PathInsideRoot relies on SafePathComponent to leave no delimiter or
 * "..", so only a symbolic link can still lead out of the root, and that is what it then examines.
 * The last two functions work on whole paths and do no such filtering.
 */
#include "foundation/fs/SafePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kMaxComponentBytes = 255;

bool IsRefusedCharacter(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|").contains(c);
}

// A device name counts alone or before an extension: "lpt1.txt" matches, "CONSOLE" does not.
bool IsDeviceName(const QString& name) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

} // namespace

QString SafePathComponent(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe += IsRefusedCharacter(c) ? QLatin1Char('_') : c;
    safe = safe.trimmed();
    // Dots and spaces may alternate at the end, so both are taken in one loop; "." and ".." end up
    // empty here and become "_" below.
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    if (safe.isEmpty())
        return QStringLiteral("_");
    // The prefix comes before the length limit, so that the limit counts it too.
    if (IsDeviceName(safe))
        safe.prepend(QLatin1Char('_'));
    while (safe.toUtf8().size() > kMaxComponentBytes) {
        // Never cut a surrogate pair in two.
        safe.chop(safe.size() >= 2 && safe.at(safe.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return safe;
}

QString PathInsideRoot(const QString& root, const QString& nameFromData) {
    const QString cleanRoot = QDir::cleanPath(root);
    const QString path = cleanRoot + QLatin1Char('/') + SafePathComponent(nameFromData);
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    // An empty target means a link that leads nowhere. The added slash keeps a root "/data/a" from
    // accepting "/data/ab".
    if (target.isEmpty() || canonicalRoot.isEmpty() || !target.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    return path;
}

QString FromStoredPath(const QString& storedPath) {
    QString path = storedPath;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString ResolvePathIgnoringCase(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        // An exact match wins, so a folder is listed only for a component that does not exist as
        // written.
        const QString exact = resolved + part;
        if (QFileInfo::exists(exact)) {
            resolved = exact + QLatin1Char('/');
            continue;
        }
        const QString folder = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QStringList matches;
        for (const QString& entry :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (entry.compare(part, Qt::CaseInsensitive) == 0)
                matches << entry;
        // The original path is returned whole, never with some components already replaced.
        if (matches.size() != 1)
            return path;
        resolved += matches.first() + QLatin1Char('/');
    }
    // Each component added a slash behind itself; the last one is dropped.
    resolved.chop(1);
    return resolved;
}

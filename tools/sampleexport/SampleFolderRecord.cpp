/*
 * Writes a sample record as lines of text and reads such text back, with no file access of its
 * own. SampleRecordText and ParseSampleRecord share the header, the two state lines and the table
 * of piece words, so a change to the format has to reach both directions. Reading goes strictly
 * forward: header, settings up to the state line, then one tab-separated line after another, and
 * the first line that fits no known form refuses the whole text. The small checks on paths,
 * working names and digests decide what a line may claim. The remaining functions draw a working
 * name that passes those checks and compare paths.
 */
#include "tools/sampleexport/SampleFolderRecord.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// These lines are compared letter for letter on reading, so changing one makes records already
// written unreadable.
const QString RecordHeader = QStringLiteral("Kestrova sample export");
const QString FinishedLine = QStringLiteral("finished");
const QString UnfinishedLine = QStringLiteral("unfinished");
// IsWorkingName spells this prefix out again in its pattern; if the two differ, a record naming a
// new working folder is refused.
const QString WorkingPrefix = QStringLiteral(".SampleExport-");

// Whether Path is a relative path that stays inside the folder: no empty, "." or ".." part.
bool IsInsidePath(const QString& Path) {
    if (Path.isEmpty() || Path.startsWith(u'/'))
        return false;
    // Empty parts are kept by the split, so "a//b" and "a/" are refused as well as "a/../b".
    const QStringList parts = Path.split(u'/');
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& Part) {
        return Part.isEmpty() || Part == QStringLiteral(".") || Part == QStringLiteral("..");
    });
}

// Whether Name is that of a working folder of the tool's: the prefix and sixteen letters and
// digits, which a record cannot use to name anything else in the folder.
bool IsWorkingName(const QString& Name) {
    static const QRegularExpression name(QStringLiteral("^\\.SampleExport-[A-Za-z0-9]{16}$"));
    return name.match(Name).hasMatch();
}

// The words of the record for what a run writes in its working folder.
const std::pair<TSampleWriting::TKind, QString> WritingKinds[] = {
    {TSampleWriting::swFolder, QStringLiteral("folder")},
    {TSampleWriting::swFile, QStringLiteral("file")},
    {TSampleWriting::swLink, QStringLiteral("link")},
    {TSampleWriting::swScratch, QStringLiteral("scratch")},
};

// Lower-case digits only: 64 of them are the 32 bytes of a SHA-256.
bool IsDigest(const QString& Text) {
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(Text).hasMatch();
}

} // namespace

QString SampleRecordText(const TSampleRecord& Record) {
    QStringList lines{RecordHeader};
    // Settings go out unescaped, so none may contain a tab or a line break or equal one of the
    // state lines, which is where the reader stops taking settings.
    lines << Record.Settings << (Record.Finished ? FinishedLine : UnfinishedLine);
    for (const TSampleEntry& entry : Record.Entries) {
        switch (entry.Kind) {
        case TSampleEntry::seFolder:
            lines << QStringLiteral("folder\t%1").arg(entry.Path);
            break;
        case TSampleEntry::seFile:
            lines << QStringLiteral("file\t%1\t%2\t%3\t%4")
                         .arg(entry.Path)
                         .arg(entry.Size)
                         .arg(entry.ModifiedNs)
                         .arg(QString::fromLatin1(entry.Digest));
            break;
        case TSampleEntry::seLink:
            lines << QStringLiteral("link\t%1\t%2").arg(entry.Path, entry.Target);
            break;
        }
    }
    if (!Record.Working.isEmpty())
        lines << QStringLiteral("working\t%1").arg(Record.Working);
    // A kind without a row in WritingKinds would get no line here, so a new kind needs its word
    // there.
    for (const TSampleWriting& writing : Record.Writing)
        for (const auto& [kind, word] : WritingKinds)
            if (kind == writing.Kind)
                lines << QStringLiteral("piece\t%1\t%2").arg(writing.Name, word);
    // The closing line break is required on reading: without it the text counts as cut short.
    return lines.join(u'\n') + u'\n';
}

// Lines are appended to Record, which is not cleared first: pass a fresh one, and drop it on
// false, since it may be partly filled.
bool ParseSampleRecord(const QString& Text, TSampleRecord& Record) {
    QStringList lines = Text.split(u'\n');
    // The shortest record, header and state line, splits into three: the last is the empty text
    // after the final line break.
    if (lines.size() < 3 || lines.front() != RecordHeader || !lines.back().isEmpty())
        return false;
    lines.removeLast();
    qsizetype at = 1;
    // A tab before the state line means an entry line came too early, so it is not taken for a
    // setting.
    while (at < lines.size() && lines[at] != FinishedLine && lines[at] != UnfinishedLine) {
        if (lines[at].contains(u'\t'))
            return false;
        Record.Settings << lines[at++];
    }
    if (at == lines.size())
        return false;
    Record.Finished = lines[at++] == FinishedLine;
    for (; at < lines.size(); ++at) {
        const QStringList fields = lines[at].split(u'\t');
        bool numbers = true;
        // A failed conversion cannot leave the function from inside the initializer of an entry,
        // so it is noted in numbers and looked at after the branches. Callers test the field count
        // first, as Field is not checked here.
        const auto number = [&fields, &numbers](qsizetype Field) {
            bool valid = false;
            const std::int64_t value = fields[Field].toLongLong(&valid);
            numbers = numbers && valid;
            return value;
        };
        if (fields.size() < 2 || !IsInsidePath(fields[1]))
            return false;
        const QString& kind = fields[0];
        const QString what = fields.size() > 2 ? fields[2] : QString();
        // Looked up for every line but used only for a piece; in a file line the third field is
        // the size, which matches no word.
        const auto writingKind = std::find_if(
            std::begin(WritingKinds), std::end(WritingKinds),
            [&what](const std::pair<TSampleWriting::TKind, QString>& K) { return K.second == what; });
        if (kind == QStringLiteral("folder") && fields.size() == 2)
            Record.Entries.push_back({.Kind = TSampleEntry::seFolder, .Path = fields[1]});
        // Records of earlier versions give no digest.
        else if (kind == QStringLiteral("file") &&
                 (fields.size() == 4 || (fields.size() == 5 && IsDigest(fields[4]))))
            Record.Entries.push_back({.Kind = TSampleEntry::seFile,
                                      .Path = fields[1],
                                      .Size = number(2),
                                      .ModifiedNs = number(3),
                                      .Digest = fields.size() == 5 ? fields[4].toLatin1() : QByteArray()});
        else if (kind == QStringLiteral("link") && fields.size() == 3)
            Record.Entries.push_back({.Kind = TSampleEntry::seLink, .Path = fields[1], .Target = fields[2]});
        else if (kind == QStringLiteral("working") && fields.size() == 2 && IsWorkingName(fields[1]) &&
                 Record.Working.isEmpty())
            Record.Working = fields[1];
        else if (kind == QStringLiteral("piece") && fields.size() == 3 &&
                 writingKind != std::end(WritingKinds))
            Record.Writing.push_back({.Name = fields[1], .Kind = writingKind->first});
        // Earlier versions wrote at the folder's own names and named each entry being written by its
        // device and inode, which a file that takes its place after it went may have again: such a
        // line claims nothing.
        else if (kind == QStringLiteral("writing") &&
                 (fields.size() == 2 || (fields.size() == 3 && what == QStringLiteral("replaced")) ||
                  (fields.size() == 4 && what == QStringLiteral("link")) ||
                  (fields.size() == 5 &&
                   (what == QStringLiteral("folder") || what == QStringLiteral("file")) && number(3) >= 0 &&
                   number(4) >= 0)))
            continue;
        else
            return false;
        // The file entry is already in Record by now, one more reason not to use it after false.
        if (!numbers)
            return false;
    }
    return true;
}

QString NewSampleWorkingName() {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString name = WorkingPrefix;
    // The count has to match the sixteen in IsWorkingName. bounded leaves out its upper limit, so
    // the index runs from 0 to 61 over the 62 characters.
    for (int i = 0; i < 16; ++i)
        name += letters[qsizetype(QRandomGenerator::system()->bounded(quint32(letters.size())))];
    return name;
}

bool IsSamplePathAtOrBelow(const QString& Path, const QString& Top) {
    // The added slash keeps siblings apart: for Top "a/b", "a/b/c" lies below it but "a/bc" does
    // not. Place relies on this to pick the earlier entries of a piece.
    return Path == Top || Path.startsWith(Top + u'/');
}

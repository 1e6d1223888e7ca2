#include "foundation/config/IniFile.h"

#include "platform/base/AnsiText.h"
#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

TIniFile::TIniFile(const QString& path) : path_(path) {
    sections_.append(QStringView());
    std::optional<QByteArray> read = ReadWholeFile(QFile::encodeName(path));
    if (!read)
        return;
    QByteArray bytes = *std::move(read);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    text_ = utf8.decode(bytes);
    if (utf8.hasError())
        text_ = FromAnsi(bytes);
    const QStringView text(text_);
    // The lines are written in place into a list of as many entries as the text has lines, cut to
    // the lines that are entries at the end.
    entries_.resize(text.count(QLatin1Char('\n')) + 1);
    Entry* const first = entries_.data();
    Entry* next = first;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (!line.isEmpty() && line.back() == QLatin1Char('\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        const bool bracketed =
            trimmed.size() >= 2 && trimmed.front() == QLatin1Char('[') && trimmed.back() == QLatin1Char(']');
        if (bracketed) {
            sections_.append(trimmed.sliced(1, trimmed.size() - 2).trimmed());
            continue;
        }
        const int section = int(sections_.size() - 1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')))
            *next++ = Entry{line.first(eq).trimmed(), line.sliced(eq + 1).trimmed(), section, -1, true};
        else
            *next++ = Entry{{}, line, section, -1, false};
    }
    // A final line break leaves one empty piece after it; it is not a line of the file.
    if (next != first && next[-1].section == sections_.size() - 1 && !next[-1].isPair &&
        next[-1].value.isEmpty())
        --next;
    entries_.resize(next - first);
}

int TIniFile::FindSection(const QString& name) const {
    for (qsizetype s = 0; s < sections_.size(); ++s)
        if (sections_[s].compare(name, Qt::CaseInsensitive) == 0)
            return int(s);
    return -1;
}

std::optional<QString> TIniFile::ReadValue(const QString& section, const QString& key) const {
    const int s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    for (const Entry& e : entries_)
        if (e.section == s && e.isPair && e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value.toString();
    return std::nullopt;
}

void TIniFile::WriteValue(const QString& section, const QString& key, const QString& value) {
    // A key or section name holding a line break or "=" would write a different file than the one
    // asked for; such a name cannot be stored and the write is dropped.
    const auto breaksLine = [](const QString& s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    if (key.trimmed().isEmpty() || key.contains(QLatin1Char('=')) || breaksLine(key) || breaksLine(section) ||
        breaksLine(value) || section.contains(QLatin1Char(']')))
        return;
    int s = FindSection(section);
    if (s < 0) {
        int slot = -1;
        sections_.append(Keep(section, slot));
        s = int(sections_.size() - 1);
    }
    modified_ = true;
    // A new key goes after the section's last line: before the first line of a later section.
    qsizetype place = 0;
    for (; place < entries_.size() && entries_[place].section <= s; ++place) {
        Entry& e = entries_[place];
        if (e.section == s && e.isPair && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = Keep(value, e.written);
            return;
        }
    }
    int keySlot = -1;
    Entry added{Keep(key, keySlot), {}, s, -1, true};
    added.value = Keep(value, added.written);
    entries_.insert(place, added);
}

QStringView TIniFile::Keep(const QString& text, int& slot) {
    if (slot < 0) {
        slot = int(written_.size());
        written_.append(text);
    } else {
        written_[slot] = text;
    }
    return written_[slot];
}

bool TIniFile::UpdateFile() {
    QString text;
    qsizetype next = 0;
    for (qsizetype s = 0; s < sections_.size(); ++s) {
        if (s > 0) {
            text += QLatin1Char('[');
            text += sections_[s];
            text += QLatin1String("]\n");
        }
        for (; next < entries_.size() && entries_[next].section == s; ++next) {
            const Entry& e = entries_[next];
            if (e.isPair) {
                text += e.key;
                text += QLatin1Char('=');
            }
            text += e.value;
            text += QLatin1Char('\n');
        }
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return false;
    modified_ = false;
    return true;
}

#include "foundation/config/IniFile.h"

#include "platform/base/AnsiText.h"
#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

TIniFile::TIniFile(const QString& path) : path_(path) {
    sections_.append(Section{});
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
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            sections_.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')))
            sections_.last().entries.append(
                Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), -1, true});
        else
            sections_.last().entries.append(Entry{{}, line, -1, false});
    }
    // A final line break leaves one empty piece after it; it is not a line of the file.
    QList<Entry>& last = sections_.last().entries;
    if (!last.isEmpty() && !last.last().isPair && last.last().value.isEmpty())
        last.removeLast();
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const {
    for (const Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::optional<QString> TIniFile::ReadValue(const QString& section, const QString& key) const {
    const Section* s = FindSection(section);
    if (!s)
        return std::nullopt;
    for (const Entry& e : s->entries)
        if (e.isPair && e.key.compare(key, Qt::CaseInsensitive) == 0)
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
    Section* s = FindSection(section);
    if (!s) {
        int slot = -1;
        s = &sections_.emplaceBack(Section{Keep(section, slot), {}});
    }
    modified_ = true;
    for (Entry& e : s->entries) {
        if (e.isPair && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = Keep(value, e.written);
            return;
        }
    }
    int keySlot = -1;
    Entry added{Keep(key, keySlot), {}, -1, true};
    added.value = Keep(value, added.written);
    s->entries.append(added);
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
    for (const Section& s : sections_) {
        if (&s != &sections_.first()) {
            text += QLatin1Char('[');
            text += s.name;
            text += QLatin1String("]\n");
        }
        for (const Entry& e : s.entries) {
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

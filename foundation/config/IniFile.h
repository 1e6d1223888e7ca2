// TIniFile: an INI file held in memory, for the INI back end of TConfig.
//
// Contract:
//  1. Section and key names compare without regard to case; the first spelling is kept. Lines
//     that are neither a section, a "key=value" pair nor a comment are kept as they are.
//  2. The file is read once at construction: as UTF-8 when it is valid UTF-8, otherwise as
//     Windows-1252 (files written by the Windows program). It is written as UTF-8.
//  3. Changes stay in memory until UpdateFile, which replaces the file atomically and returns
//     whether it succeeded; nothing raises.
//  4. One thread at a time.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class TIniFile {
public:
    explicit TIniFile(const QString& path);

    std::optional<QString> ReadValue(const QString& section, const QString& key) const;
    void WriteValue(const QString& section, const QString& key, const QString& value);
    bool UpdateFile();
    bool Modified() const { return modified_; }

private:
    struct Entry {
        QString key;
        QString value;
        // Lines that are not pairs (comments, blank lines) keep their text in `value`.
        bool isPair = true;
    };
    struct Section {
        // Empty for the lines before the first section header.
        QString name;
        QList<Entry> entries;
    };
    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;

    QString path_;
    QList<Section> sections_;
    bool modified_ = false;
};

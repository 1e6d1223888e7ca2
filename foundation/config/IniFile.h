// TIniFile: an INI file held in memory, for the INI back end of TConfig.
//
// Contract:
//  1. Section and key names compare without regard to case; the first spelling is kept. Lines
//     that are neither a section, a "key=value" pair nor a comment are kept as they are.
//  2. The file is read once at construction: as UTF-8 when it is valid UTF-8, otherwise as
//     Windows-1252 (files written by the Windows program). It is written as UTF-8.
//  3. Changes stay in memory until UpdateFile, which replaces the file atomically and returns
//     whether it succeeded; nothing raises.
//  4. One thread at a time. Not copyable: names and values read from the file are views into the
//     text it holds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class TIniFile {
public:
    explicit TIniFile(const QString& path);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    std::optional<QString> ReadValue(const QString& section, const QString& key) const;
    void WriteValue(const QString& section, const QString& key, const QString& value);
    bool UpdateFile();
    bool Modified() const { return modified_; }

private:
    // Names and values are views: into the file's text for what was read, into `written_` for
    // what was written since. Entries hold no string of their own, so that the list of them is
    // made once, of plain bytes.
    struct Entry {
        QStringView key;
        QStringView value;
        // The place of the entry's section in `sections_`.
        int section = 0;
        // The place in `written_` of the value written last, -1 while the value is the one read.
        int written = -1;
        // Lines that are not pairs (comments, blank lines) keep their text in `value`.
        bool isPair = true;
    };
    // Keeps a text written since the file was read (in place of the one at `slot` when it is not
    // -1) and gives a view of it with its place.
    QStringView Keep(const QString& text, int& slot);
    // The place of the first section of that name; -1 when there is none.
    int FindSection(const QString& name) const;

    QString path_;
    // The file's text as read; never changed, so that the views into it stay valid.
    QString text_;
    // Names and values written since; a value written again replaces its own.
    QStringList written_;
    // Section names in file order; the first, empty, holds the lines before the first header.
    QList<QStringView> sections_;
    // Every line in file order, and so grouped by section in the order of `sections_`.
    QList<Entry> entries_;
    bool modified_ = false;
};

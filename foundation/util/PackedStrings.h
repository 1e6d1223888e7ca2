// Packed string lists, object reference texts and delimited-text splitting.
//
// A packed string list is one text that concatenates items, each written as its length in
// characters (decimal), "-" and the item's characters; empty items are never written. Items of
// the form name ":" value make a small key-value list. An object reference is a packed list of
// exactly three items: "DI:" + identifier text, "NA:" + name, "SV:" + server identifier.
//
// Contract:
//  1. Free functions without shared state: callable from any thread; nothing raises.
//  2. Reading is tolerant: the scan stops at the first length field that is not a decimal
//     number, and an item whose length runs past the end of the text is cut there. So texts
//     from files and peers never fail, they only yield fewer items.
//  3. `Start` arguments are 0-based character positions.
#pragma once

#include "foundation/util/DUID.h"
#include "foundation/util/GeneralFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <climits>
#include <cstdint>
#include <utility>

// A number's decimal digits, held by the object: a view of them costs no allocation.
class TDecimalDigits {
public:
    explicit TDecimalDigits(std::int64_t value);
    QStringView View() const { return QStringView(digits_ + start_, kSize - start_); }

private:
    static constexpr int kSize = 21;
    char16_t digits_[kSize] = {};
    int start_ = kSize;
};

// Writes a packed string list into one text, with no item built on its own: an item's length
// goes in front of it once the item is written, so that an item may hold a packed list of its
// own (one level of nesting). Owned by its caller, on the caller's thread; nothing raises.
class TPackedStringWriter {
public:
    // `reserve`: the characters expected, for a text reserved once.
    explicit TPackedStringWriter(qsizetype reserve = 0);
    // Starts an item name ":" whose value the caller writes (Add, or a nested list) until End.
    void Begin(QStringView name);
    void End();
    void Add(QStringView name, QStringView value);
    // A whole item; an empty one is not written.
    void AddItem(QStringView item);
    QString Text() && { return std::move(text_); }

private:
    QString text_;
    qsizetype starts_[2] = {};
    int depth_ = 0;
};

QString PackStringList(const QStringList& items);
int CountPackedStrings(const QString& text);
int CountPackedStringsInRange(const QString& text, int start, int length);
// Clears `items`, then stores every item whose index is at most `maxIndex`; gives the number of
// items in the range, stored or not.
int UnpackStringList(const QString& text, int start, int length, int maxIndex, QStringList& items);
void UnpackWholeStringList(const QString& text, QStringList& items, int maxIndex = INT_MAX);
// The items of the whole text as views into it, nothing copied: the views are valid while the
// text is alive and unchanged. Clears `items` first; gives the number of items.
int UnpackStringViews(QStringView text, QList<QStringView>& items);

// The value of the first item that begins with name + ":", compared without regard to case;
// empty when none.
QString FindNamedValue(const QStringList& items, const QString& name);
// The same over items read as views (UnpackStringViews): the value is a view into the item.
QStringView FindNamedValue(const QList<QStringView>& items, QStringView name);
QString FindPackedValue(QStringView text, const QString& name);
// The values of several names in one walk over a packed text: `values[i]` becomes what
// FindNamedValue gives for `names[i]` over the text's items (a view into the text, empty when no
// item has that name). The walk ends once every name has its value.
void FindPackedValues(QStringView text, const QStringView* names, QStringView* values, qsizetype count);
template <qsizetype N>
void FindPackedValues(QStringView text, const QStringView (&names)[N], QStringView (&values)[N]) {
    FindPackedValues(text, names, values, N);
}
// True when an item begins with name + ":" exactly (case-sensitive).
bool HasNamedValue(const QStringList& items, const QString& name);
bool HasPackedValue(QStringView text, const QString& name);

QString EncodeObjectReference(const TDUID& duid, const QString& name, const QString& serverId);
void DecodeObjectReference(const QString& text, TDUID& duid, QString& name, QString& serverId);

// Trims the text and splits it at `delimiter` into trimmed parts. An empty or blank text gives
// no part; a delimiter at the very end adds no empty part, while empty pieces at the start or
// between two delimiters are kept as empty texts.
int SplitDelimitedString(const QString& text, QStringList& parts, QChar delimiter);
// Hands the parts SplitDelimitedString makes, as views into `text`, to `part` in order while it
// returns true; false when it stopped at a part.
template <typename Part>
bool ForEachDelimitedPart(QStringView text, QChar delimiter, Part&& part) {
    text = TrimBlanks(text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype next = text.indexOf(delimiter, pos);
        if (next < 0)
            next = text.size();
        if (!part(TrimBlanks(text.sliced(pos, next - pos))))
            return false;
        pos = next + 1;
    }
    return true;
}

// TSerializableStringArray and the free functions on string arrays.
//
// Serialized form: Integer "Count", then per element a String "Item" + index in decimal (from 0).
//
// Contract:
//  1. A plain value; no shared state, callable from any thread on its own instance.
//  2. Nothing raises: `GetItem` gives an empty text outside the range; `Deserialize` gives false
//     for bytes that are no blob and leaves the array unchanged then. The count read from data is
//     capped by the number of parameters present.
//  3. Unique additions compare trimmed texts without regard to case by the user's locale.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

enum TUniqueness { unAllowDuplicates, unUnique };

void StringArrayAdd(QStringList& array, const QString& value, TUniqueness uniqueness);
void StringArrayAddArray(QStringList& array, const QStringList& other, TUniqueness uniqueness);
int StringArrayCount(const QStringList& array);
void StringArrayClear(QStringList& array);
// Fills the array with the parts of `text` split at `delimiter` (SplitDelimitedString).
int StringArraySplit(QStringList& array, const QString& text, QChar delimiter);
// The first element equal to `text`, both trimmed, without regard to case; -1 when none.
int StringArrayIndexOf(const QStringList& array, const QString& text);

struct TSerializableStringArray {
    QStringList Items;

    void Add(const QString& value, TUniqueness uniqueness) { StringArrayAdd(Items, value, uniqueness); }
    void Clear() { Items.clear(); }
    int Count() const { return int(Items.size()); }
    int IndexOf(const QString& text) const { return StringArrayIndexOf(Items, text); }
    QString GetItem(int index) const { return index >= 0 && index < Items.size() ? Items[index] : QString(); }

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
};

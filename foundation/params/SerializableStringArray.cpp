/*
 * Keeps a list of texts as a numbered parameter set and offers adding with or without duplicates.
 * Unique adds go through StringArrayIndexOf, which alone decides when two texts are equal.
 * Serialize and Deserialize name each element by its index, so the order survives the round trip.
 */
#include "foundation/params/SerializableStringArray.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <algorithm>

void StringArrayAdd(QStringList& array, const QString& value, TUniqueness uniqueness) {
    if (uniqueness == unUnique && StringArrayIndexOf(array, value) >= 0)
        return;
    // The text is stored as given; trimming serves only the comparison.
    array.append(value);
}

void StringArrayAddArray(QStringList& array, const QStringList& other, TUniqueness uniqueness) {
    if (uniqueness == unAllowDuplicates) {
        array.append(other);
        return;
    }
    // Adding one by one also checks each text against those just added, so b and B in other leave
    // only b.
    for (const QString& value : other)
        StringArrayAdd(array, value, unUnique);
}

int StringArrayCount(const QStringList& array) {
    return int(array.size());
}

void StringArrayClear(QStringList& array) {
    array.clear();
}

int StringArraySplit(QStringList& array, const QString& text, QChar delimiter) {
    return SplitDelimitedString(text, array, delimiter);
}

int StringArrayIndexOf(const QStringList& array, const QString& text) {
    const QString wanted = TrimBlanks(text);
    for (int i = 0; i < array.size(); ++i) {
        if (CompareTextNoCase(TrimBlanks(array[i]), wanted) == 0)
            return i;
    }
    return -1;
}

QByteArray TSerializableStringArray::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Count"), int32_t(Items.size()));
    for (int i = 0; i < Items.size(); ++i)
        params.CreateStringParam(QStringLiteral("Item") + QString::number(i), Items[i]);
    return params.Serialize();
}

bool TSerializableStringArray::Deserialize(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    const int count =
        std::clamp(params.ReadIntegerParam(u"Count", rmUseDefaultOnException, 0), 0, params.Count());
    QStringList items;
    items.reserve(count);
    // A missing element reads as an empty text, which keeps the later ones at their own index.
    for (int i = 0; i < count; ++i)
        items.append(
            params.ReadStringParam(QStringLiteral("Item") + QString::number(i), rmUseDefaultOnException, {}));
    Items = items;
    return true;
}

#include "foundation/util/PackedStrings.h"

#include "foundation/util/GeneralFunctions.h"

#include <QVarLengthArray>

#include <algorithm>
#include <type_traits>

namespace {

// Walks the items of text[start, start + length) and calls `visit` (index, item start, item
// length) for each, the item cut at the end of the range; gives the number of items. A `visit`
// that answers a bool ends the walk with false, after that item.
template <typename Visit>
int ScanPackedStrings(QStringView text, int start, int length, Visit&& visit) {
    const qsizetype begin = qBound<qsizetype>(0, qsizetype(start), text.size());
    const qsizetype end = qBound<qsizetype>(begin, begin + qsizetype(qMax(length, 0)), text.size());
    qsizetype pos = begin;
    int count = 0;
    while (pos < end) {
        const qsizetype dash = text.indexOf(u'-', pos);
        if (dash < 0 || dash >= end || dash == pos)
            break;
        qsizetype itemLength = 0;
        bool number = true;
        for (qsizetype i = pos; i < dash && number; ++i) {
            const char16_t c = text[i].unicode();
            number = c >= u'0' && c <= u'9';
            // Saturates at the range size: a longer length is cut at the end anyway.
            itemLength = qMin<qsizetype>(itemLength * 10 + (c - u'0'), end);
        }
        if (!number)
            break;
        const qsizetype itemStart = dash + 1;
        const qsizetype itemEnd = qMin(end, itemStart + itemLength);
        ++count;
        pos = itemEnd;
        if constexpr (std::is_same_v<decltype(visit(count, itemStart, itemEnd - itemStart)), bool>) {
            if (!visit(count - 1, itemStart, itemEnd - itemStart))
                break;
        } else {
            visit(count - 1, itemStart, itemEnd - itemStart);
        }
    }
    return count;
}

// Whether `item` is name ":" value (the name compared by `sensitivity`); if so, `value` is a view
// of the value in it.
bool NamedItemValue(QStringView item, QStringView name, Qt::CaseSensitivity sensitivity, QStringView& value) {
    if (item.size() <= name.size() || item[name.size()] != u':' || !item.startsWith(name, sensitivity))
        return false;
    value = item.mid(name.size() + 1);
    return true;
}

// The value of the first of `items` that is name ":" value; `found` tells whether one is.
template <typename Items>
QStringView NamedValue(const Items& items, QStringView name, Qt::CaseSensitivity sensitivity, bool& found) {
    QStringView value;
    found = false;
    for (const auto& item : items)
        if ((found = NamedItemValue(item, name, sensitivity, value)))
            break;
    return found ? value : QStringView();
}

// NamedValue over the items of a packed text, read in place: the value is a view into the text.
QStringView PackedNamedValue(QStringView text, QStringView name, Qt::CaseSensitivity sensitivity,
                             bool& found) {
    found = false;
    QStringView value;
    ScanPackedStrings(text, 0, int(text.size()), [&](int, qsizetype itemStart, qsizetype itemLength) {
        if (!found)
            found = NamedItemValue(text.mid(itemStart, itemLength), name, sensitivity, value);
    });
    return found ? value : QStringView();
}

} // namespace

TDecimalDigits::TDecimalDigits(std::int64_t value) {
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    do {
        digits_[--start_] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits_[--start_] = u'-';
}

TPackedStringWriter::TPackedStringWriter(qsizetype reserve) {
    if (reserve > 0)
        text_.reserve(reserve);
}

void TPackedStringWriter::Begin(QStringView name) {
    starts_[depth_++] = text_.size();
    text_ += name;
    text_ += u':';
}

// An item begun is never empty: it holds at least its name and ":".
void TPackedStringWriter::End() {
    const qsizetype start = starts_[--depth_];
    const TDecimalDigits digits(text_.size() - start);
    const QStringView length = digits.View();
    // The length and its dash go in front of the item in one move of the item.
    char16_t head[24];
    std::copy(length.utf16(), length.utf16() + length.size(), head);
    head[length.size()] = u'-';
    text_.insert(start, QStringView(head, length.size() + 1));
}

void TPackedStringWriter::Add(QStringView name, QStringView value) {
    Begin(name);
    text_ += value;
    End();
}

void TPackedStringWriter::AddItem(QStringView item) {
    if (item.isEmpty())
        return;
    text_ += TDecimalDigits(item.size()).View();
    text_ += u'-';
    text_ += item;
}

QString PackStringList(const QStringList& items) {
    TPackedStringWriter writer;
    for (const QString& item : items)
        writer.AddItem(item);
    return std::move(writer).Text();
}

int CountPackedStrings(const QString& text) {
    return CountPackedStringsInRange(text, 0, int(text.size()));
}

int CountPackedStringsInRange(const QString& text, int start, int length) {
    return ScanPackedStrings(text, start, length, [](int, qsizetype, qsizetype) {});
}

int UnpackStringList(const QString& text, int start, int length, int maxIndex, QStringList& items) {
    items.clear();
    return ScanPackedStrings(text, start, length, [&](int index, qsizetype itemStart, qsizetype itemLength) {
        if (index <= maxIndex)
            items.append(text.mid(itemStart, itemLength));
    });
}

void UnpackWholeStringList(const QString& text, QStringList& items, int maxIndex) {
    UnpackStringList(text, 0, int(text.size()), maxIndex, items);
}

int UnpackStringViews(QStringView text, QList<QStringView>& items) {
    items.clear();
    return ScanPackedStrings(text, 0, int(text.size()), [&](int, qsizetype itemStart, qsizetype itemLength) {
        items.append(text.mid(itemStart, itemLength));
    });
}

QString FindNamedValue(const QStringList& items, const QString& name) {
    bool found = false;
    return NamedValue(items, name, Qt::CaseInsensitive, found).toString();
}

QStringView FindNamedValue(const QList<QStringView>& items, QStringView name) {
    bool found = false;
    return NamedValue(items, name, Qt::CaseInsensitive, found);
}

QString FindPackedValue(QStringView text, const QString& name) {
    bool found = false;
    return PackedNamedValue(text, name, Qt::CaseInsensitive, found).toString();
}

void FindPackedValues(QStringView text, const QStringView* names, QStringView* values, qsizetype count) {
    std::fill(values, values + count, QStringView());
    // Which names have their value; a record's texts look up a handful of names.
    QVarLengthArray<bool, 8> found(count, false);
    qsizetype left = count;
    ScanPackedStrings(text, 0, int(text.size()), [&](int, qsizetype itemStart, qsizetype itemLength) {
        const QStringView item = text.mid(itemStart, itemLength);
        for (qsizetype i = 0; i < count; ++i) {
            if (!found[i] && NamedItemValue(item, names[i], Qt::CaseInsensitive, values[i])) {
                found[i] = true;
                --left;
            }
        }
        return left > 0;
    });
}

bool HasNamedValue(const QStringList& items, const QString& name) {
    bool found = false;
    NamedValue(items, name, Qt::CaseSensitive, found);
    return found;
}

bool HasPackedValue(QStringView text, const QString& name) {
    bool found = false;
    PackedNamedValue(text, name, Qt::CaseSensitive, found);
    return found;
}

QString EncodeObjectReference(const TDUID& duid, const QString& name, const QString& serverId) {
    const QString identifier = duid.ToString();
    TPackedStringWriter writer(identifier.size() + name.size() + serverId.size() + 24);
    writer.Add(u"DI", identifier);
    writer.Add(u"NA", name);
    writer.Add(u"SV", serverId);
    return std::move(writer).Text();
}

void DecodeObjectReference(const QString& text, TDUID& duid, QString& name, QString& serverId) {
    QList<QStringView> items;
    items.reserve(3);
    UnpackStringViews(text, items);
    name = FindNamedValue(items, u"NA").toString();
    serverId = FindNamedValue(items, u"SV").toString();
    duid.FromString(FindNamedValue(items, u"DI").toString());
}

int SplitDelimitedString(const QString& text, QStringList& parts, QChar delimiter) {
    parts.clear();
    ForEachDelimitedPart(text, delimiter, [&parts](QStringView part) {
        parts.append(part.toString());
        return true;
    });
    return int(parts.size());
}

#include "media/camera/ImageAreasSelection.h"

#include "foundation/util/PackedStrings.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A decimal integer with an optional sign and nothing else (no blanks), within 32 bits.
std::optional<int32_t> ParseInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

int32_t Scale(int32_t cell, int32_t size, int32_t cells) {
    const int64_t scaled = int64_t(cell) * size / cells;
    return int32_t(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

TRect TImageAreasSelection::GetArea(int32_t index) const {
    if (index < 0 || index >= GetAreaCount() || Columns == 0 || Rows == 0)
        return {-1, -1, -1, -1};
    const TRect& area = areas_[index];
    return {Scale(area.Left, ImageWidth, Columns), Scale(area.Top, ImageHeight, Rows),
            Scale(area.Right, ImageWidth, Columns), Scale(area.Bottom, ImageHeight, Rows)};
}

void TImageAreasSelection::AddArea(const TRect& area) {
    areas_.append(area);
}

bool TImageAreasSelection::LoadAreas(const QString& areas) {
    ClearAreas();
    const qsizetype comma = areas.indexOf(u',');
    if (comma < 0)
        return false;
    const QString header = areas.left(comma).toUpper();
    const qsizetype x = header.indexOf(u'X');
    if (x < 0)
        return false;
    const std::optional<int32_t> columns = ParseInteger(QStringView(header).left(x));
    const std::optional<int32_t> rows = ParseInteger(QStringView(header).mid(x + 1));
    if (!columns || !rows)
        return false;
    Columns = *columns;
    Rows = *rows;

    QStringList items;
    SplitDelimitedString(areas.mid(comma + 1), items, u'-');
    QStringList numbers;
    bool complete = true;
    for (const QString& item : items) {
        if (SplitDelimitedString(item, numbers, u',') != 4) {
            complete = false;
            continue;
        }
        const std::optional<int32_t> left = ParseInteger(numbers[0]);
        const std::optional<int32_t> right = ParseInteger(numbers[1]);
        const std::optional<int32_t> top = ParseInteger(numbers[2]);
        const std::optional<int32_t> bottom = ParseInteger(numbers[3]);
        if (left && right && top && bottom)
            areas_.append(TRect{*left, *top, *right, *bottom});
        else
            complete = false;
    }
    return complete;
}

QString TImageAreasSelection::SaveAreas() const {
    QString text = QString::number(Columns) + u'x' + QString::number(Rows) + u',';
    for (const TRect& area : areas_) {
        text += QString::number(area.Left) + u',' + QString::number(area.Right) + u',' +
                QString::number(area.Top) + u',' + QString::number(area.Bottom) + u'-';
    }
    return text;
}

void TImageAreasSelection::DeleteAreas(const TRect& areas) {
    for (qsizetype i = areas_.size() - 1; i >= 0; --i) {
        const TRect& area = areas_[i];
        const TRect overlap{std::max(area.Left, areas.Left), std::max(area.Top, areas.Top),
                            std::min(area.Right, areas.Right), std::min(area.Bottom, areas.Bottom)};
        if (!overlap.IsEmpty() && overlap == area)
            areas_.removeAt(i);
    }
}

void TImageAreasSelection::ClearAreas() {
    areas_.clear();
    Columns = -1;
    Rows = -1;
}

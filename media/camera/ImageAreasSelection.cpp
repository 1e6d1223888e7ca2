#include "media/camera/ImageAreasSelection.h"

#include "foundation/util/PackedStrings.h"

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

// Appends the decimal digits of `value`, with a sign when negative.
void AppendNumber(QString& text, int32_t value) {
    text.append(TDecimalDigits(value).View());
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
    // The header is read in place: "x" or "X" parts the columns from the rows.
    const QStringView header = QStringView(areas).first(comma);
    qsizetype x = 0;
    while (x < header.size() && header[x] != u'x' && header[x] != u'X')
        ++x;
    if (x == header.size())
        return false;
    const std::optional<int32_t> columns = ParseInteger(header.first(x));
    const std::optional<int32_t> rows = ParseInteger(header.sliced(x + 1));
    if (!columns || !rows)
        return false;
    Columns = *columns;
    Rows = *rows;

    bool complete = true;
    ForEachDelimitedPart(QStringView(areas).sliced(comma + 1), u'-', [&](QStringView item) {
        QStringView numbers[4];
        int count = 0;
        ForEachDelimitedPart(item, u',', [&](QStringView number) {
            if (count < 4)
                numbers[count] = number;
            ++count;
            return true;
        });
        if (count != 4) {
            complete = false;
            return true;
        }
        const std::optional<int32_t> left = ParseInteger(numbers[0]);
        const std::optional<int32_t> right = ParseInteger(numbers[1]);
        const std::optional<int32_t> top = ParseInteger(numbers[2]);
        const std::optional<int32_t> bottom = ParseInteger(numbers[3]);
        if (left && right && top && bottom)
            areas_.append(TRect{*left, *top, *right, *bottom});
        else
            complete = false;
        return true;
    });
    return complete;
}

QString TImageAreasSelection::SaveAreas() const {
    // Written into one text: a number takes at most 11 characters.
    QString text;
    text.reserve(24 + areas_.size() * 48);
    AppendNumber(text, Columns);
    text.append(u'x');
    AppendNumber(text, Rows);
    text.append(u',');
    for (const TRect& area : areas_) {
        for (const int32_t number : {area.Left, area.Right, area.Top}) {
            AppendNumber(text, number);
            text.append(u',');
        }
        AppendNumber(text, area.Bottom);
        text.append(u'-');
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

/*
 * Turns text into bar positions by looking up a nine-element pattern for each character and
 * walking along it with a running x. Code39Bars refuses text that IsCode39Text rejects, and
 * Code39Width measures the bars it returns.
 */
#include "player/reports/Code39.h"

namespace {

constexpr int WideRatio = 2;

// The nine elements of each character, bar first and then alternating; '1' is wide.
const char* Pattern(QChar Character) {
    static const struct {
        char Character;
        const char* Elements;
    } kTable[] = {
        {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
        {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
        {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
        {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
        {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
        {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
        {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
        {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
        {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
    };
    for (const auto& entry : kTable)
        if (QChar(entry.Character) == Character)
            return entry.Elements;
    // Lower-case letters are not in the table and end here too; nothing converts them.
    return nullptr;
}

} // namespace

bool IsCode39Text(const QString& Text) {
    for (const QChar c : Text)
        if (c == u'*' || !Pattern(c))
            return false;
    return true;
}

std::vector<TCode39Bar> Code39Bars(const QString& Text) {
    std::vector<TCode39Bar> bars;
    if (!IsCode39Text(Text))
        return bars;
    int x = 0;
    // Empty text is valid and still gives the two marks. Each is six narrow and three wide
    // elements, 6 + 3 * 2 = 12, so the width is 12 + 1 + 12 = 25; "A" gives 38.
    for (const QChar c : u'*' + Text + u'*') {
        if (x > 0)
            ++x; // the narrow gap between characters
        const char* elements = Pattern(c);
        for (int element = 0; element < 9; ++element) {
            const int width = elements[element] == '1' ? WideRatio : 1;
            // Even elements are bars and odd ones are spaces, which only move x on.
            if (element % 2 == 0)
                bars.push_back({x, width});
            x += width;
        }
    }
    return bars;
}

int Code39Width(const QString& Text) {
    const std::vector<TCode39Bar> bars = Code39Bars(Text);
    // A character's ninth element is a bar, so the right edge of the last bar is the end of the
    // code.
    return bars.empty() ? 0 : bars.back().Left + bars.back().Width;
}

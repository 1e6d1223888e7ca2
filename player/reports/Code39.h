// Code 39 bar codes: the bars of a text between the start and stop characters, with wide elements
// twice as wide as narrow ones and one narrow space between characters.
//
// Contract: pure functions, callable from any thread; nothing raises.
#pragma once

#include <QString>

#include <vector>

struct TCode39Bar {
    // In narrow-element widths from the left edge of the code.
    int Left = 0;
    int Width = 0;
};

// Whether every character of Text can be coded (digits, A to Z, space and "-.$/+%").
bool IsCode39Text(const QString& Text);
// The bars of "*" + Text + "*"; empty when IsCode39Text is false.
std::vector<TCode39Bar> Code39Bars(const QString& Text);
// The whole width of those bars in narrow-element widths (0 for an empty result).
int Code39Width(const QString& Text);

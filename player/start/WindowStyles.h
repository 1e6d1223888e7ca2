// The program's window styles: named looks applied to the whole application. The player starts
// in "Charcoal Dark Slate", a dark palette of charcoal surfaces, slate-blue selection and light
// text, over Qt's Fusion style so that it looks the same on every desktop.
//
// Contract: main thread only, with the QApplication alive. `SelectWindowStyle` answers false and
// changes nothing for a name it does not know (names compare without regard to case).
#pragma once

#include <QPalette>
#include <QString>

inline constexpr char16_t CharcoalDarkSlateStyleName[] = u"Charcoal Dark Slate";

// The palette of a style; `Known` tells whether the name is a style (an unknown one gives the
// default palette).
QPalette WindowStylePalette(const QString& Name, bool* Known = nullptr);
bool SelectWindowStyle(const QString& Name);

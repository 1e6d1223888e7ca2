// Prints texts readably in test failures (GoogleTest finds PrintTo by argument lookup).
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << text.toStdString();
}

#pragma once

#include <QString>

#include <ostream>

// A failed comparison of texts shows the texts, not QString's bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

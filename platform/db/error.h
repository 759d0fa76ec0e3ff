#pragma once

#include <QString>

#include <stdexcept>

namespace db {

// Every failure of the data layer is one of these; its text is what the user sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

} // namespace db

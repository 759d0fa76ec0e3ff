#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <type_traits>

namespace db {

// Conversions with the platform's error texts ("'x' is not a valid integer value").
int strToInt(const QString &text);
double strToFloat(const QString &text);
QDate strToDate(const QString &text);
QTime strToTime(const QString &text);

QString dateToStr(const QDate &date);

// The 'YYYY-MM-DD' a store writes, read digit by digit: reading dates is most of a walk
// through a table. Nothing when the text does not start with that form.
template <typename Char>
std::optional<QDate> isoDate(const Char *text, qsizetype size)
{
    auto unit = [text](int i) -> unsigned {
        if constexpr (std::is_same_v<Char, QChar>)
            return text[i].unicode();
        else
            return static_cast<unsigned char>(text[i]);
    };
    if (size < 10 || unit(4) != '-' || unit(7) != '-')
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (unit(i) < '0' || unit(i) > '9')
            return std::nullopt;
    auto digit = [&](int i) { return int(unit(i) - '0'); };
    return QDate(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3),
                 digit(5) * 10 + digit(6), digit(8) * 10 + digit(9));
}
QString timeToStr(const QTime &time);

} // namespace db

#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace db {

// Conversions with the platform's error texts ("'x' is not a valid integer value").
int strToInt(const QString &text);
double strToFloat(const QString &text);
QDate strToDate(const QString &text);
QTime strToTime(const QString &text);

QString dateToStr(const QDate &date);
QString timeToStr(const QTime &time);

} // namespace db

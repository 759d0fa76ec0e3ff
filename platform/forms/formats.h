#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace forms {

// Dates and times as the user's system writes them: its short date and long time formats.
// The long time carries no time zone (a stored time has none).
QString shortDateFormat();
QString longTimeFormat();
QString dateText(const QDate &date);
QString timeText(const QTime &time);

// Reads what dateText/timeText wrote (or what an operator typed the same way); invalid when
// the text is not in the system's format.
QDate readDate(const QString &text);
QTime readTime(const QString &text);

} // namespace forms

#include "formats.h"

#include <QLocale>

namespace forms {

namespace {

// Drops the time-zone letters of a format with the blanks before them; quoted text stays.
QString withoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString shortDateFormat() { return QLocale::system().dateFormat(QLocale::ShortFormat); }

QString longTimeFormat() { return withoutZone(QLocale::system().timeFormat(QLocale::LongFormat)); }

QString dateText(const QDate &date)
{
    return date.isValid() ? QLocale::system().toString(date, shortDateFormat()) : QString();
}

QString timeText(const QTime &time)
{
    return time.isValid() ? QLocale::system().toString(time, longTimeFormat()) : QString();
}

QDate readDate(const QString &text)
{
    const QLocale locale = QLocale::system();
    const QString format = shortDateFormat();
    const QString t = text.trimmed();
    if (!format.contains(QLatin1String("yyyy"))) {
        // A two-digit year reads as the years around now, as the system's short format means.
        QDate date = locale.toDate(t, QString(format).replace(QLatin1String("yy"),
                                                              QLatin1String("yyyy")));
        if (date.isValid() && date.year() >= 1000)
            return date;
        date = locale.toDate(t, format);
        if (date.isValid() && date.year() < 1930)
            date = date.addYears(100);
        return date;
    }
    return locale.toDate(t, format);
}

QTime readTime(const QString &text)
{
    const QLocale locale = QLocale::system();
    const QString t = text.trimmed();
    const QTime time = locale.toTime(t, longTimeFormat());
    if (time.isValid())
        return time;
    return locale.toTime(t, locale.timeFormat(QLocale::ShortFormat).remove(QLatin1Char('t')).trimmed());
}

} // namespace forms

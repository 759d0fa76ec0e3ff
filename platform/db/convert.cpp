#include "convert.h"

#include "error.h"

namespace db {

int strToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double strToFloat(const QString &text)
{
    bool ok = false;
    QString t = text.trimmed();
    double value = t.toDouble(&ok);
    if (!ok) // a decimal comma as Turkish operators type it
        value = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QDate strToDate(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    throw Error(QStringLiteral("'%1' is not a valid date").arg(text));
}

QTime strToTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(format));
        if (tm.isValid())
            return tm;
    }
    throw Error(QStringLiteral("'%1' is not a valid time").arg(text));
}

QString dateToStr(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString timeToStr(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace db

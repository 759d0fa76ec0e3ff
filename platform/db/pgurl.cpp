#include "pgurl.h"

#include "error.h"

#include <QUrl>

namespace db {

namespace {

QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

PgTarget PgTarget::fromUrl(const QString &url)
{
    PgTarget t;
    QString rest = url.mid(url.indexOf(QLatin1String("://")) + 3);
    QString query;
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString authority = rest;
    if (const int slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        authority = rest.left(slash);
        t.dbname = decoded(rest.mid(slash + 1));
    }
    if (const int at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        t.user = decoded(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            t.password = decoded(userInfo.mid(colon + 1));
    }
    QString portText;
    if (authority.startsWith(QLatin1Char('['))) { // [::1]:5432
        const int close = authority.indexOf(QLatin1Char(']'));
        t.host = authority.mid(1, close - 1);
        if (authority.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = authority.mid(close + 2);
    } else if (const int colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        t.host = decoded(authority.left(colon));
        portText = authority.mid(colon + 1);
    } else {
        t.host = decoded(authority);
    }
    for (const QString &item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = decoded(eq >= 0 ? item.left(eq) : item);
        const QString value = eq >= 0 ? decoded(item.mid(eq + 1)) : QString();
        if (key == QLatin1String("host"))
            t.host = value;
        else if (key == QLatin1String("port"))
            portText = value;
        else if (key == QLatin1String("user"))
            t.user = value;
        else if (key == QLatin1String("password"))
            t.password = value;
        else if (key == QLatin1String("dbname"))
            t.dbname = value;
        else
            t.options << key + QLatin1String("='")
                             + QString(value).replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                                   .replace(QLatin1Char('\''), QLatin1String("\\'"))
                             + QLatin1Char('\'');
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        t.port = portText.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("Bad port '%1' in %2").arg(portText, url));
    }
    return t;
}

void PgTarget::applyTo(QSqlDatabase &db) const
{
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(dbname);
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

} // namespace db

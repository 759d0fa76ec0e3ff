#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace db {

// A postgresql:// URL taken apart as libpq takes it:
// postgresql://[user[:password]@][host][:port][/dbname][?keyword=value&...]
struct PgTarget
{
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString dbname;
    QStringList options; // other libpq keywords, as keyword='value'

    // Throws on a port that is no number.
    static PgTarget fromUrl(const QString &url);
    // The connection settings of Qt's PostgreSQL driver.
    void applyTo(QSqlDatabase &db) const;
};

} // namespace db

#include "backupfile.h"

#include "yolrun.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace yoltest {

namespace {

int g_serial = 0;

QStringList rowsOf(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + q.lastError().text()};
    return rows(q);
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const QString &path)
    : m_connection(QStringLiteral("readonly-%1").arg(++g_serial))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
}

ReadOnlyFile::~ReadOnlyFile()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QStringList ReadOnlyFile::rows(const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return {QStringLiteral("error: ") + db.lastError().text()};
    return rowsOf(db, sql);
}

void damageSeatIndex(const QString &path)
{
    const QString name = QStringLiteral("damage-%1").arg(++g_serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        rowsOf(db, QStringLiteral("PRAGMA writable_schema=ON"));
        rowsOf(db,
               QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, '\"Koltuk\"', '\"Hat\"')"
                              " WHERE name = 'durum_seat'"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace yoltest

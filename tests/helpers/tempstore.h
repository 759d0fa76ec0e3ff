#pragma once

#include "platform/db/database.h"

#include <QDate>
#include <QTemporaryDir>

namespace testing_support {

// A fresh, empty store that the alias "yol" points to for the life of the object: a SQLite
// file in a temporary directory or, when $TIRVANA_TEST_POSTGRES names a PostgreSQL server
// (postgresql://user@/postgres?host=...&port=...), a database of its own made on it and
// dropped at the end.
class TempStore
{
public:
    TempStore();
    ~TempStore();
    TempStore(const TempStore &) = delete;
    TempStore &operator=(const TempStore &) = delete;

    // Where the store is, as $TIRVANA_YOL holds it: the directory, or the PostgreSQL URL.
    QString url() const { return m_url; }
    // The same as url(); on SQLite the store's directory.
    QString directory() const { return m_url; }
    // A seat table with the seven fields of durum, made through the store's own dialect, for
    // tests of the platform that do not know the program's table definitions.
    void createSeatTable();
    // A record of the seat table durum, whichever definition made it; a null text or date is
    // stored as null.
    void addSeat(const QDate &day, int hat, int sefer, int koltuk,
                 const QString &durum = QStringLiteral("satildi"),
                 const QString &cins = QStringLiteral("erkek"),
                 const QString &yer = QStringLiteral("Tokat"));
    // A line of hatlar leaving from a branch (its trips are that branch's to manage); the
    // other fields empty.
    void addLine(int hat, const QString &nereden, const QString &nereye = QStringLiteral("Ankara"));
    // A scratch directory that lives as long as the store.
    QString scratch() const { return m_dir.path(); }
    bool isPostgres() const { return m_where.kind == db::StoreLocation::Kind::PostgreSQL; }

    db::Database &db() { return db::Database::forAlias(QStringLiteral("yol")); }
    // Runs each statement in order; for fixtures.
    void exec(const QStringList &statements);
    // Every record of a table in stored order, one "a|b|c" line each, the same text on every
    // store: null as "-", dates yyyy-MM-dd, times HH:mm:ss, the store's row id left out.
    QStringList rows(const QString &table);

    // The server URL of $TIRVANA_TEST_POSTGRES, empty when the tests run on SQLite only.
    static QString postgresServer();
    // A URL naming another database on the same server as serverUrl.
    static QString withDatabase(const QString &serverUrl, const QString &database);

private:
    QTemporaryDir m_dir;
    QString m_url;
    db::StoreLocation m_where;
    QByteArray m_oldYol;
    bool m_hadYol = false;
};

} // namespace testing_support

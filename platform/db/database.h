#pragma once

#include "alias.h"
#include "dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace db {

// One open store, reached through an alias or a location. Datasets of one process that
// name the same alias share one Database, as the platform's sessions did.
class Database
{
public:
    Database(const QString &aliasName, const StoreLocation &where);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The process-wide store for an alias, opened on first use. Throws when it cannot be opened.
    static Database &forAlias(const QString &alias);
    // Forgets every alias store (tests switch stores between cases).
    static void closeAll();

    const QString &aliasName() const { return m_alias; }
    const StoreLocation &location() const { return m_where; }
    const Dialect &dialect() const { return *m_dialect; }
    QSqlDatabase connection() const;

    // The store's name of a table given by a component's file name ("durum.DB" is "durum"),
    // matched without regard to case. Throws naming the table and the alias when it is missing.
    QString tableName(const QString &componentName);
    bool hasTable(const QString &componentName);

    // A prepared statement, executed with the values bound by position. Throws on failure.
    // A statement without values runs as it is (PostgreSQL prepares no DDL or BEGIN).
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    // A statement its owner runs again and again (a query of a workstation's provider):
    // prepared once per text and store session, so that running it again only binds and
    // executes. The owner reads each result to its end or finishes it: an unfinished one
    // holds a read snapshot.
    struct KeptStatement
    {
        std::optional<QSqlQuery> query;
        QString sql;
        int session = 0;
    };
    QSqlQuery exec(KeptStatement &kept, const QString &sql, const QVariantList &values);
    // The same, kept by the database itself under its text, for code that keeps nothing between
    // calls (the rules and rights asked in every sale). The caller finishes each result
    // (QSqlQuery::finish) once read: one still being read is left alone and the text prepared
    // again beside it.
    QSqlQuery execKept(const QString &sql, const QVariantList &values);

    // Makes a table with these fields in this order; their names read back as given here,
    // on every store.
    void createTable(const QString &table, const QList<FieldDef> &fields);
    // The fields of a stored table (the store's name of it). A query's result over the table
    // names its fields the same way afterwards, also when the table was made elsewhere.
    QList<FieldDef> tableFields(const QString &table);

    // Locks a key until the running transaction ends: another process that locks the same
    // key waits until this transaction has committed or rolled back. Throws outside a
    // transaction.
    void lockUntilCommit(const QString &key);

    // Runs work in one transaction: committed when it returns, rolled back when it throws.
    void transaction(const std::function<void()> &work);
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Counts the sessions with the store: a statement prepared in an earlier one is gone.
    int session() const { return m_session; }

private:
    [[noreturn]] void failed(QSqlQuery &query);
    void reconnectIfLost();
    // Forgets what execKept and tableName keep once the store session has changed.
    void forgetIfNewSession();

    QString m_alias;
    StoreLocation m_where;
    QString m_connectionName;
    std::unique_ptr<Dialect> m_dialect;
    int m_transactionDepth = 0;
    // Statements that failed inside a transaction, freed once the store takes statements
    // again (PostgreSQL refuses even the freeing while the transaction is aborted).
    std::vector<QSqlQuery> m_failed;
    bool m_aborted = false;
    int m_session = 1;
    // What execKept and tableName keep, for the session m_keptSession.
    int m_keptSession = 1;
    std::map<QString, KeptStatement> m_kept;
    std::map<QString, QString> m_tableNames;
};

QString bareTableName(const QString &componentName);

// A name no other connection of Qt's SQL registry has in this process, made on any thread.
QString newConnectionName(const QString &purpose);

} // namespace db

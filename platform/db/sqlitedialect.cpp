/*
 * Gives the rest of the database layer SQLite's way of doing things: making and opening the store
 * file, describing tables and results, writing the SQL for tables, indexes and triggers, and
 * converting values. A store passes through createStore once, then through configure before each
 * opening and afterOpen after it. The type names columnType writes into a table are the ones
 * tableFields and resultFields read back as field types, so the two sides must agree.
 */
#include "sqlitedialect.h"

#include "error.h"
#include "sqliterows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace db {

QString SqliteDialect::driverName() const { return QStringLiteral("QSQLITE"); }

void SqliteDialect::createStore(const StoreLocation &where) const
{
    const QFileInfo info(where.target);
    if (!QDir().mkpath(info.absolutePath()))
        throw Error(QStringLiteral("Cannot create the directory %1").arg(info.absolutePath()));
    QFile file(where.target);
    // The check for an existing file matters, because opening with WriteOnly would empty it. A new
    // file of no bytes is a valid empty SQLite database.
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create %1: %2").arg(where.target, file.errorString()));
}

void SqliteDialect::dropStore(const StoreLocation &where) const
{
    // WAL mode keeps two more files beside the store, which have to go with it. One that is not
    // there is passed over.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(where.target + QLatin1String(suffix));
}

void SqliteDialect::configure(QSqlDatabase &db, const StoreLocation &where) const
{
    // Opening must never create a store: the programs work on tables that exist.
    if (!QFileInfo(where.target).isFile())
        throw Error(QStringLiteral("Store not found: %1").arg(where.target));
    // Name and options take effect only when set before the connection opens. The timeout is in
    // milliseconds: a locked store is waited for up to 10 seconds before a statement fails.
    db.setDatabaseName(where.target);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
}

void SqliteDialect::afterOpen(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.finish();
    // Under WAL this syncs less often: a power loss may undo the last commits but does not damage
    // the store.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// For an AutoInc column, declared INTEGER PRIMARY KEY, this is the same number as the column
// itself.
QString SqliteDialect::rowIdColumn() const { return QStringLiteral("rowid"); }

// Takes the write lock at once. A plain BEGIN that reads first and writes later can fail as busy
// in the middle of the transaction, where waiting does not help.
QString SqliteDialect::beginSql() const { return QStringLiteral("BEGIN IMMEDIATE"); }

// No statement: SQLite locks the store as a whole, and beginSql already keeps other writers out
// while the transaction lasts.
QString SqliteDialect::lockKeySql() const { return {}; }

QStringList SqliteDialect::tableNames(QSqlDatabase &db) const { return db.tables(QSql::Tables); }

QList<FieldDef> SqliteDialect::tableFields(QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quote(table))))
        throw Error(q.lastError().text());
    QList<FieldDef> defs;
    while (q.next()) {
        FieldDef def;
        def.name = q.value(1).toString();
        const QString decl = q.value(2).toString();
        def.type = fieldTypeFromDecl(decl, &def.size);
        // Column 5 is the column's place in the primary key, counted from 1, and 0 outside it. An
        // integer key is read as the counter that columnType writes for AutoInc.
        const bool pk = q.value(5).toInt() > 0;
        if (pk && def.type == FieldType::Integer)
            def.type = FieldType::AutoInc;
        defs.append(def);
    }
    return defs;
}

QList<FieldDef> SqliteDialect::resultFields(QSqlQuery &query, QList<int> *columns) const
{
    QList<FieldDef> defs;
    const QSqlRecord rec = query.record();
    sqlite3_stmt *stmt = statementOf(query);
    columns->clear();
    for (int i = 0; i < rec.count(); ++i) {
        FieldDef def;
        def.name = rec.fieldName(i);
        // Only a column taken straight from a table has a declared type; an expression such as
        // COUNT(*) has none and becomes a String field.
        const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        def.type = decl ? fieldTypeFromDecl(QString::fromUtf8(decl), &def.size) : FieldType::String;
        defs.append(def);
        // Field and result column match one to one here, as no column is held back from the
        // fields.
        columns->append(i);
    }
    return defs;
}

QStringList SqliteDialect::createTableSql(const QString &table, const QList<FieldDef> &fields) const
{
    return {QStringLiteral("CREATE TABLE %1 (%2)")
                .arg(quote(table), columnDefinitions(fields).join(QStringLiteral(", ")))};
}

QString SqliteDialect::columnType(const FieldDef &def) const
{
    switch (def.type) {
    case FieldType::String: return QStringLiteral("VARCHAR(%1)").arg(def.size);
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("DOUBLE");
    // Dates and times are kept as the ISO text toStore makes; SQLite leaves such text as it is
    // under these type names, because it does not read as a number.
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Time: return QStringLiteral("TIME");
    // The key is part of the type, so the table needs no key clause of its own. AUTOINCREMENT
    // keeps the number of a deleted row from being given out again.
    case FieldType::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return {};
}

QString SqliteDialect::quote(const QString &identifier) const { return quoteName(identifier); }

QString SqliteDialect::createIndexSql(const QString &index, const QString &table,
                                      const QString &column, bool caseInsensitive) const
{
    // NOCASE treats only the ASCII letters alike, and SQLite uses such an index only for
    // comparisons under the same collation.
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3%4)")
        .arg(quote(index), quote(table), quote(column),
             caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
}

QStringList SqliteDialect::createTriggerSql(const QString &name, const QString &table,
                                            const QString &event, const QString &body) const
{
    // The event goes in as plain SQL. Each statement in the body must bring its own closing
    // semicolon, because END follows directly.
    return {QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW BEGIN %4 END")
                .arg(quote(name), event, quote(table), body)};
}

QVariant SqliteDialect::toStore(const QVariant &value, FieldType type) const
{
    if (value.isNull() || !value.isValid())
        return typedNull(type, true);
    switch (type) {
    // Year first and zeros filled in, so comparing the texts compares the dates; likewise 9:05 is
    // stored as 09:05:00.
    case FieldType::Date: return value.toDate().toString(Qt::ISODate);
    case FieldType::Time: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return value;
    }
}

qsizetype SqliteDialect::readResult(QSqlQuery &q, const QList<FieldType> &types,
                                    const QList<int> &columns, const QList<int> &keyColumns,
                                    QVariantList &values, std::vector<qint64> &keys) const
{
    // An empty answer means nothing was read or appended, so the general way can start on the same
    // lists.
    if (const auto rows = readSqliteResult(*this, q, types, columns, keyColumns, values, keys))
        return *rows;
    return Dialect::readResult(q, types, columns, keyColumns, values, keys);
}

QString SqliteDialect::insertSql(const QString &table, const QStringList &columns) const
{
    return insertStatement(table, columns);
}

qint64 SqliteDialect::insertedRowId(QSqlQuery &query) const
{
    // Ask while the insert is still active, as Table::storeInsert does before it finishes the
    // query.
    return query.lastInsertId().toLongLong();
}

} // namespace db

/*
 * Declares how the general Dialect interface is met for SQLite; it holds no state, so the const
 * methods work from their arguments and the connection alone.
 */
#pragma once

#include "dialect.h"

namespace db {

// One file holding every table, shared by processes through WAL mode and a busy timeout.
class SqliteDialect final : public Dialect
{
public:
    QString driverName() const override;
    void createStore(const StoreLocation &where) const override;
    void dropStore(const StoreLocation &where) const override;
    void configure(QSqlDatabase &db, const StoreLocation &where) const override;
    void afterOpen(QSqlDatabase &db) override;

    QString rowIdColumn() const override;
    QString beginSql() const override;
    QString lockKeySql() const override;
    QStringList tableNames(QSqlDatabase &db) const override;
    QList<FieldDef> tableFields(QSqlDatabase &db, const QString &table) const override;
    // The list of columns is cleared and filled anew; readResult needs it to find each field's
    // value.
    QList<FieldDef> resultFields(QSqlQuery &query, QList<int> *columns) const override;

    QStringList createTableSql(const QString &table, const QList<FieldDef> &fields) const override;
    QString columnType(const FieldDef &def) const override;
    QString quote(const QString &identifier) const override;
    QString createIndexSql(const QString &index, const QString &table, const QString &column,
                           bool caseInsensitive) const override;
    using Dialect::createIndexSql;
    QStringList createTriggerSql(const QString &name, const QString &table, const QString &event,
                                 const QString &body) const override;

    QVariant toStore(const QVariant &value, FieldType type) const override;
    // Appends to values and keys and returns the number of rows. The values come row after row,
    // one for each type, and the keys likewise, one for each key column.
    qsizetype readResult(QSqlQuery &query, const QList<FieldType> &types, const QList<int> &columns,
                         const QList<int> &keyColumns, QVariantList &values,
                         std::vector<qint64> &keys) const override;

    // Works as a pair with insertedRowId, which takes the new row's number from the same query.
    QString insertSql(const QString &table, const QStringList &columns) const override;
    qint64 insertedRowId(QSqlQuery &query) const override;
};

} // namespace db

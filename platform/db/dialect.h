#pragma once

#include "alias.h"
#include "field.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace db {

// Everything that differs between the stores lives behind this interface. One dialect
// object belongs to one open Database. What it learns of the store (a PostgreSQL dialect
// learns how the fields spell their names) it learns through its non-const functions, which
// only the Database calls; the const ones only read, so a const Dialect is safe to share.
class Dialect
{
public:
    virtual ~Dialect() = default;

    static std::unique_ptr<Dialect> forKind(StoreLocation::Kind kind);

    virtual QString driverName() const = 0;
    // Makes an empty store at a location where none is (yol create); an existing one is kept.
    virtual void createStore(const StoreLocation &where) const = 0;
    // Removes a whole store, tables and all (throwaway stores of tests).
    virtual void dropStore(const StoreLocation &where) const = 0;
    // Makes the connection settings for a location; throws when the store is not there.
    virtual void configure(QSqlDatabase &db, const StoreLocation &where) const = 0;
    // Sets up a connection just opened and learns what it needs of the store.
    virtual void afterOpen(QSqlDatabase &db) = 0;

    // The hidden column that gives a table its stored order.
    virtual QString rowIdColumn() const = 0;
    // Starts a transaction. SQLite takes the write lock at once, so two writers queue
    // instead of failing when one upgrades.
    virtual QString beginSql() const = 0;
    // A statement with one bound text that locks that key until the transaction ends, so
    // that writers in other processes that lock the same key wait for the commit; empty
    // when the transaction already holds the store's only write lock.
    virtual QString lockKeySql() const = 0;
    virtual QStringList tableNames(QSqlDatabase &db) const = 0;
    // The fields of a stored table, named as defined; the hidden row id is not among them.
    virtual QList<FieldDef> tableFields(QSqlDatabase &db, const QString &table) const = 0;
    // Field definitions of an executed SELECT's result; columns gets the result column of
    // each (the hidden row id of a "select *" is left out).
    virtual QList<FieldDef> resultFields(QSqlQuery &query, QList<int> *columns) const = 0;
    // The result columns that hold hidden row ids, in order, for a store whose results come
    // in no stable order of their own (PostgreSQL moves a record when it is updated).
    virtual QList<int> rowIdColumns(QSqlQuery &) const { return {}; }

    // The statements that make a table with these fields in this order, keeping the names'
    // spelling for tableFields and resultFields to give back.
    virtual QStringList createTableSql(const QString &table, const QList<FieldDef> &fields) const = 0;
    // Tells the dialect how fields of the store spell their names: those of a table made
    // through this connection, or read from the store since it was opened.
    virtual void learnFields(const QList<FieldDef> &) {}
    // The column type written by CREATE TABLE for a field definition.
    virtual QString columnType(const FieldDef &def) const = 0;
    // A table or column name as the store spells it, quoted for SQL.
    virtual QString quote(const QString &identifier) const = 0;
    virtual QString createIndexSql(const QString &index, const QString &table,
                                   const QString &column, bool caseInsensitive) const = 0;
    QString createIndexSql(const QString &index, const QString &table,
                           const QStringList &columns) const;

    // The statements that make a row trigger: event as "AFTER DELETE" or "AFTER UPDATE OF …",
    // body statements each ending in ';' that may name OLD. and NEW. columns.
    virtual QStringList createTriggerSql(const QString &name, const QString &table,
                                         const QString &event, const QString &body) const = 0;

    // Values between the store's representation and ours. A null is bound with the
    // field's type, so that it compares with a column of that type.
    virtual QVariant toStore(const QVariant &value, FieldType type) const = 0;
    QVariant fromStore(const QVariant &value, FieldType type) const;

    // Reads the rows of a statement just run and finishes it, also when reading fails: appends
    // each row's values in the given result columns, as fromStore gives them, one row after
    // another, and its integers in the key columns. Returns the number of rows.
    virtual qsizetype readResult(QSqlQuery &query, const QList<FieldType> &types, const QList<int> &columns,
                                 const QList<int> &keyColumns, QVariantList &values,
                                 std::vector<qint64> &keys) const;

    // An INSERT that yields the new row's id through insertedRowId().
    virtual QString insertSql(const QString &table, const QStringList &columns) const = 0;
    virtual qint64 insertedRowId(QSqlQuery &query) const = 0;

protected:
    // A null of the field's type; dates and times as text where the store keeps them so.
    static QVariant typedNull(FieldType type, bool datesAsText);
    // A name in double quotes, as both stores take it, spelled as given.
    static QString quoteName(const QString &identifier);
    // Each field's column as CREATE TABLE defines it.
    QStringList columnDefinitions(const QList<FieldDef> &fields) const;
    QString insertStatement(const QString &table, const QStringList &columns) const;

private:
    QString quotedList(const QStringList &names) const;
};

FieldType fieldTypeFromDecl(const QString &declaredType, int *size);

} // namespace db

#pragma once

#include "alias.h"
#include "field.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace db {

// Everything that differs between the stores lives behind this interface.
class Dialect
{
public:
    virtual ~Dialect() = default;

    static std::unique_ptr<Dialect> forKind(StoreLocation::Kind kind);

    virtual QString driverName() const = 0;
    // Makes an empty store at a location where none is (yol create).
    virtual void createStore(const StoreLocation &where) const = 0;
    // Makes the connection settings for a location; throws when the store is not there.
    virtual void configure(QSqlDatabase &db, const StoreLocation &where) const = 0;
    virtual void afterOpen(QSqlDatabase &db) const = 0;

    // The hidden column that gives a table its stored order.
    virtual QString rowIdColumn() const = 0;
    // Starts a transaction that takes the write lock at once, so two writers queue
    // instead of failing when one upgrades.
    virtual QString beginSql() const = 0;
    virtual QStringList tableNames(QSqlDatabase &db) const = 0;
    virtual QList<FieldDef> tableFields(QSqlDatabase &db, const QString &table) const = 0;
    // Field definitions of an executed SELECT's result.
    virtual QList<FieldDef> resultFields(QSqlQuery &query) const = 0;

    // The column type written by CREATE TABLE for a field definition.
    virtual QString columnType(const FieldDef &def) const = 0;
    virtual QString quote(const QString &identifier) const = 0;
    virtual QString createIndexSql(const QString &index, const QString &table,
                                   const QString &column, bool caseInsensitive) const = 0;

    // Values between the store's representation and ours.
    virtual QVariant toStore(const QVariant &value, FieldType type) const = 0;
    QVariant fromStore(const QVariant &value, FieldType type) const;

    // An INSERT that yields the new row's id through insertedRowId().
    virtual QString insertSql(const QString &table, const QStringList &columns) const = 0;
    virtual qint64 insertedRowId(QSqlQuery &query) const = 0;
};

FieldType fieldTypeFromDecl(const QString &declaredType, int *size);

} // namespace db

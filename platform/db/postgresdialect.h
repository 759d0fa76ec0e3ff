#pragma once

#include "dialect.h"

#include <QHash>

namespace db {

// A database of a PostgreSQL server. PostgreSQL folds unquoted names to lower case, ASCII
// letters only ("Süre" is "süre"), so the store spells every table and column that way and
// the SQL texts find them unquoted. A column's own spelling is kept as its comment and given
// back as the field's name.
class PostgresDialect final : public Dialect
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
    QList<FieldDef> resultFields(QSqlQuery &query, QList<int> *columns) const override;
    QList<int> rowIdColumns(QSqlQuery &query) const override;

    QStringList createTableSql(const QString &table, const QList<FieldDef> &fields) const override;
    void learnFields(const QList<FieldDef> &fields) override;
    QString columnType(const FieldDef &def) const override;
    QString quote(const QString &identifier) const override;
    QString createIndexSql(const QString &index, const QString &table, const QString &column,
                           bool caseInsensitive) const override;
    using Dialect::createIndexSql;
    QStringList createTriggerSql(const QString &name, const QString &table, const QString &event,
                                 const QString &body) const override;

    QVariant toStore(const QVariant &value, FieldType type) const override;

    QString insertSql(const QString &table, const QStringList &columns) const override;
    qint64 insertedRowId(QSqlQuery &query) const override;

private:
    QStringList autoIncTrigger(const QString &table, const QString &field) const;
    // The field's name of a column: its comment when that is the column's own spelling,
    // else what was learned, else the column's name.
    QString properName(const QString &column, const QString &comment = {}) const;
    void learn(const QString &column, const QString &comment);

    // Result columns carry only the store's spelling, so the fields' own spellings are
    // learned from the catalog as the store is read, and looked up for every result.
    QHash<QString, QString> m_names; // store column -> the field's own spelling
};

} // namespace db

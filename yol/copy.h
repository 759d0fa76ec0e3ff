#pragma once

#include "company/tables.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace db { class Database; }

namespace yol {

// Appends records to one of the store's tables, values in the definition's field order and
// types; a failure names the table and the record.
class RecordWriter
{
public:
    RecordWriter(db::Database &to, const tables::TableDef &def);
    void write(const QVariantList &values);
    qint64 written() const { return m_written; }

private:
    db::Database &m_to;
    const tables::TableDef &m_def;
    QSqlQuery m_insert;
    qint64 m_written = 0;
};

// The number of records of one of the six tables.
qint64 countOf(db::Database &store, const QString &table);

// Copies the six tables of one store into another, and the seat takers and tickets the
// source has, record by record in stored order, in one transaction on the target: the
// target gets the tables anew (with replace, in
// place of those it has; without, a target that has any of them is refused). A text that
// does not fit its field, or a field the source lacks, fails the copy and leaves the target
// as it was. Returns each table with its number of records.
QList<QPair<QString, qint64>> copyStore(db::Database &from, db::Database &to, bool replace);

} // namespace yol

#pragma once

#include "field.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include <vector>

struct sqlite3_stmt;

namespace db {

class Dialect;

// Dialect::readRows for SQLite, through SQLite's own interface on the connection Qt opened:
// each value becomes a typed value straight from the store's bytes, where the driver would
// first copy every row into variants of its own. Values of a storage class the field does
// not expect go through the dialect's fromStore as before.
void readSqliteRows(const Dialect &dialect, QSqlDatabase &db, const QString &sql,
                    const QVariantList &bound, const QList<FieldType> &types,
                    std::vector<qint64> &rowIds, QVariantList &values);

// The statement under a query of Qt's SQLite driver; null for another driver.
sqlite3_stmt *statementOf(const QSqlQuery &query);

// Dialect::readResult for SQLite: the rows of a statement the driver has just run, read
// from the statement itself. False, with nothing read, when the driver has not left the
// statement on its first row; a result with no rows is then read the driver's way.
bool readSqliteResult(const Dialect &dialect, QSqlQuery &query, const QList<FieldType> &types,
                      const QList<int> &columns, const QList<int> &keyColumns,
                      std::vector<QVariantList> &rows, std::vector<std::vector<qint64>> &keys);

} // namespace db

#pragma once

#include "field.h"

#include <QSqlQuery>
#include <QVariantList>

#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace db {

class Dialect;

// The statement under a query of Qt's SQLite driver; null for another driver.
sqlite3_stmt *statementOf(const QSqlQuery &query);

// Dialect::readResult for SQLite, through SQLite's own interface on the statement the driver
// has just run: each value becomes a typed value straight from the store's bytes, where the
// driver would first copy every row into variants of its own. Values of a storage class the
// field does not expect go through the dialect's fromStore. Nothing, with nothing read, when
// the driver has not left the statement on its first row; a result with no rows is then
// read the driver's way.
std::optional<qsizetype> readSqliteResult(const Dialect &dialect, QSqlQuery &query,
                                          const QList<FieldType> &types, const QList<int> &columns,
                                          const QList<int> &keyColumns, QVariantList &values,
                                          std::vector<qint64> &keys);

} // namespace db

#pragma once

#include "field.h"

#include <QSqlDatabase>
#include <QVariantList>

#include <vector>

namespace db {

class Dialect;

// Dialect::readRows for SQLite, through SQLite's own interface on the connection Qt opened:
// each value becomes a typed value straight from the store's bytes, where the driver would
// first copy every row into variants of its own. Values of a storage class the field does
// not expect go through the dialect's fromStore as before.
void readSqliteRows(const Dialect &dialect, QSqlDatabase &db, const QString &sql,
                    const QVariantList &bound, const QList<FieldType> &types,
                    std::vector<qint64> &rowIds, QVariantList &values);

} // namespace db

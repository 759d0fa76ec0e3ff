#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace db { class Database; }

namespace yol {

// Copies the six tables of one store into another, record by record in stored order, in
// one transaction on the target: the target gets the six tables anew (with replace, in
// place of those it has; without, a target that has any of them is refused). A text that
// does not fit its field, or a field the source lacks, fails the copy and leaves the target
// as it was. Returns each table with its number of records.
QList<QPair<QString, qint64>> copyStore(db::Database &from, db::Database &to, bool replace);

} // namespace yol

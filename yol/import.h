#pragma once

#include "platform/db/alias.h"

#include <QTextStream>

namespace yol {

// Reads the six tables of the old software from a directory of Paradox files and writes them
// into the store in one transaction. Every table is checked and read whole before the store
// is touched; clear passwords are hashed on the way in. Throws db::Error, with nothing
// written, when a table is missing, of another shape, or damaged, or when the store already
// holds records and replace is not set.
void importTables(const QString &directory, const db::StoreLocation &where,
                  const QString &codePage, bool replace, QTextStream &out, QTextStream &err);

} // namespace yol

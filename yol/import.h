#pragma once

#include "platform/db/alias.h"

#include <QMap>
#include <QTextStream>

namespace yol {

// The code pages given for reading old tables: one for all of them, and one per table, since
// a company's tables can carry different headers.
struct CodePages
{
    QString all;
    QMap<QString, QString> byTable; // by the store's table name ("sube")

    // Takes "--codepage CP" or "--codepage FILE=CP" ("sube.db=1254"); the problem with it,
    // empty when there is none.
    QString add(const QString &value);
    QString forTable(const QString &table) const { return byTable.value(table, all); }
};

// Reads the six tables of the old software from a directory of Paradox files and writes them
// into the store in one transaction. Every table is checked and read whole before the store
// is touched; clear passwords are hashed on the way in. Throws db::Error, with nothing
// written, when a table is missing, of another shape, or damaged, when a kept field holds a
// date no calendar shows, or when the store already holds records and replace is not set.
void importTables(const QString &directory, const db::StoreLocation &where,
                  const CodePages &codePages, bool replace, QTextStream &out, QTextStream &err);

} // namespace yol

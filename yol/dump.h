#pragma once

#include <QTextStream>

namespace yol {

enum class DumpFormat { Csv, Json };

// Prints a Paradox table: its header to err, its records to out. Throws db::Error, before
// anything is printed, when the table is damaged.
void dumpTable(const QString &path, const QString &codePage, DumpFormat format, QTextStream &out,
               QTextStream &err);

} // namespace yol

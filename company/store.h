#pragma once

#include <QString>

namespace db { class Database; }

// The company's store as every program names it.
namespace company {

// The alias of the store (DESIGN: TIRVANA_YOL, aliases.ini, or the data directory).
inline const QString kStoreAlias = QStringLiteral("yol");

// The process's connection to the store under that alias.
db::Database &store();

} // namespace company

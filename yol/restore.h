#pragma once

#include "platform/db/alias.h"

#include <QString>
#include <QTextStream>

namespace yol {

// Puts a backup back as a SQLite store. The backup is checked first; a store that a running
// server, or any other program, has open is refused and left alone. The store as it was is
// copied aside (STORE.before-restore-TIME) and stays there; when the restored store fails its
// check, the old one is copied back.
void restoreStore(const QString &file, const db::StoreLocation &store, QTextStream &out,
                  QTextStream &err);

} // namespace yol

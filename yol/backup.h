#pragma once

#include "sqlitefile.h"

#include "platform/db/alias.h"

#include <QString>
#include <QTextStream>

namespace yol {

// Copies a backup directory keeps when server.ini does not say: two weeks of daily ones.
constexpr int kDefaultKeep = 14;

// A consistent copy of a store, checked with SQLite's integrity check before it takes its
// place. A SQLite store is copied page by page from one snapshot while programs go on
// writing it. A PostgreSQL store is copied only when copyToSqlite asks for it (its tables
// into an SQLite file, as yol copy does); otherwise the refusal says how pg_dump does it.
// A target that is a directory, or ends in '/', gets the copy named by the time (UTC),
// and only its newest [backup] keep copies stay.
void backupStore(const db::StoreLocation &store, const QString &target, bool copyToSqlite,
                 QTextStream &out, QTextStream &err);

// The time now as names of copies carry it: 20250301T020000Z.
QString utcStamp();
// Whether two paths name one existing file.
bool sameFile(const QString &a, const QString &b);

// The store as messages name it: a PostgreSQL URL without its password.
QString storeName(const db::StoreLocation &store);

// Shows how far a copy is, as one line redrawn on standard error when that is a terminal.
class ProgressLine
{
public:
    ProgressLine(QTextStream &err, const QString &what);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    Progress callback();

private:
    QTextStream &m_err;
    QString m_what;
    bool m_shown;
    int m_percent = -1;
};

} // namespace yol

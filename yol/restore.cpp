/*
 * Replaces the contents of a SQLite store with those of a backup file, in an order that leaves a
 * way back. The backup must pass the same two checks before the copy as the restored store must
 * pass after it: SQLite's integrity check and the presence of the company's tables. In between,
 * the target is locked against other connections and its pages are copied aside, and that copy is
 * the source for putting the old contents back when the second check fails. Failures are reported
 * by throwing db::Error.
 */
#include "restore.h"

#include "backup.h"
#include "sqlitefile.h"

#include "company/tables.h"

#include "platform/db/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yol {

namespace {

// Taken from the live table definitions, so a table added there is at once demanded of every
// backup, including ones made earlier.
QStringList companyTables()
{
    QStringList names;
    for (const tables::TableDef &t : tables::all())
        names << t.name;
    return names;
}

// Why a store is not fit to serve; empty when it is.
QString unfitness(SqliteFile &store)
{
    const QStringList problems = store.integrityProblems();
    if (!problems.isEmpty())
        return QStringLiteral("it fails SQLite's integrity check: %1")
            .arg(problems.join(QStringLiteral("; ")));
    QStringList missing;
    if (!store.hasTables(companyTables(), &missing))
        return QStringLiteral("it is not a store of Tirvana: it lacks the tables %1")
            .arg(missing.join(QStringLiteral(", ")));
    return {};
}

// Keeps every other connection away from the store until `store` closes. Leaving write-ahead
// logging needs every other connection gone, and every program keeps the store open in that
// mode while it runs; the exclusive lock taken then keeps newcomers out.
void holdAlone(SqliteFile &store)
{
    const auto inUse = [&] {
        return db::Error(
            QStringLiteral("%1 is in use: a running Tirvana server (or another program) "
                           "has it open. Stop it first (systemctl stop tirvana); "
                           "nothing was changed")
                .arg(store.path()));
    };
    if (!store.execUnlessBusy(QStringLiteral("PRAGMA journal_mode=DELETE")))
        throw inUse();
    store.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    if (!store.execUnlessBusy(QStringLiteral("BEGIN EXCLUSIVE")))
        throw inUse();
    store.exec(QStringLiteral("COMMIT"));
}

} // namespace

void restoreStore(const QString &file, const db::StoreLocation &store, QTextStream &out,
                  QTextStream &err)
{
    if (store.kind == db::StoreLocation::Kind::PostgreSQL)
        throw db::Error(QStringLiteral("%1 is a PostgreSQL store: restore a pg_dump file with "
                                       "pg_restore, or copy a backup's tables into it with "
                                       "yol copy --replace FILE URL")
                            .arg(storeName(store)));
    if (!QFileInfo(file).isFile())
        throw db::Error(QStringLiteral("No backup file %1").arg(file));
    if (sameFile(file, store.target))
        throw db::Error(QStringLiteral("%1 is the store itself").arg(file));

    SqliteFile backup(file, SqliteFile::Mode::ReadOnly);
    if (const QString why = unfitness(backup); !why.isEmpty())
        throw db::Error(QStringLiteral("%1 cannot be restored, %2; the store was left as it is")
                            .arg(file, why));

    const QFileInfo where(store.target);
    if (!QDir().mkpath(where.absolutePath()))
        throw db::Error(QStringLiteral("Cannot create the directory %1").arg(where.absolutePath()));
    // Must be worked out before the target is opened for creation, after which a file may exist
    // either way. A zero-byte file counts as no store, so nothing is kept aside for it.
    const bool hadStore = where.isFile() && where.size() > 0;
    SqliteFile target(store.target, SqliteFile::Mode::Create, 0);
    holdAlone(target);

    QString aside;
    if (hadStore) {
        aside = store.target + QStringLiteral(".before-restore-") + utcStamp();
        // The scope ends before the check below, which may open this copy again to read from it.
        SqliteFile kept(aside, SqliteFile::Mode::Create);
        ProgressLine line(err, QStringLiteral("Keeping %1 aside").arg(store.target));
        copyPages(target, kept, line.callback());
    }
    {
        ProgressLine line(err, QStringLiteral("Restoring %1").arg(store.target));
        copyPages(backup, target, line.callback());
    }
    // The old pages go back through the connection that still holds the lock, so no other program
    // can get in between. Without an old store, the unfit file is removed instead.
    if (const QString why = unfitness(target); !why.isEmpty()) {
        if (hadStore) {
            SqliteFile kept(aside, SqliteFile::Mode::ReadOnly);
            copyPages(kept, target, {});
        } else {
            QFile::remove(store.target);
        }
        throw db::Error(QStringLiteral("The restored %1 was not kept, %2").arg(store.target, why));
    }
    out << "Restored " << store.target << " from " << file << ": "
        << target.tableCounts().join(QStringLiteral(", ")) << Qt::endl;
    if (hadStore)
        out << "The store as it was is kept as " << aside << Qt::endl;
}

} // namespace yol

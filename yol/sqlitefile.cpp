/*
 * Opens a SQLite file, or borrows the connection of an open Qt database, and runs statements on it
 * through SQLite's C interface. The checks and counts go through column(), which turns a
 * statement's first column into strings. copyPages() joins two such objects, holding a read
 * transaction on the source while SQLite's backup fills the destination. SQLite keeps its last
 * error text on the connection, so a message is fetched before another call there can replace it.
 */
#include "sqlitefile.h"

#include "platform/db/error.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace yol {

namespace {

// About 1 MB at SQLite's usual page size: often enough for a progress line, and a write
// of the store between two parts costs the copy nothing.
constexpr int kPagesPerStep = 256;

const char *kIntegrityOk = "ok";
constexpr int kFindingsShown = 3;

} // namespace

SqliteFile::SqliteFile(const QString &path, Mode mode, int busyMs)
    : m_path(path)
{
    const int flags = mode == Mode::ReadOnly    ? SQLITE_OPEN_READONLY
                      : mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr);
    // A failed open usually still yields a handle, which carries the detailed message and has to
    // be closed here: the destructor does not run when a constructor throws. Closing a null handle
    // does nothing.
    if (rc != SQLITE_OK) {
        const QString why = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_handle);
        m_handle = nullptr;
        throw db::Error(QStringLiteral("%1: %2").arg(path, why));
    }
    sqlite3_busy_timeout(m_handle, busyMs);
}

SqliteFile::SqliteFile(const QSqlDatabase &connection)
    : m_path(connection.databaseName())
    , m_owned(false)
{
    const QVariant h = connection.driver() ? connection.driver()->handle() : QVariant();
    // The variant holds the pointer itself, so its data is the address of a sqlite3*. The type
    // name is checked first because the cast would accept any driver's handle.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!m_handle)
        throw db::Error(QStringLiteral("%1 is not open as a SQLite store").arg(m_path));
}

SqliteFile::~SqliteFile()
{
    if (m_owned)
        sqlite3_close(m_handle);
}

void SqliteFile::exec(const QString &sql)
{
    if (!execUnlessBusy(sql))
        throw db::Error(
            QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_handle))));
}

bool SqliteFile::execUnlessBusy(const QString &sql)
{
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY)
        return false;
    if (rc != SQLITE_OK)
        throw db::Error(
            QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_handle))));
    return true;
}

QStringList SqliteFile::column(const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    const auto failed = [&] {
        return db::Error(
            QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_handle))));
    };
    if (sqlite3_prepare_v2(m_handle, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
        throw failed();
    const auto finalize = qScopeGuard([s] { sqlite3_finalize(s); });
    QStringList values;
    int rc;
    // A NULL value becomes a null QString, so the list keeps one entry per row.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    if (rc != SQLITE_DONE)
        throw failed();
    return values;
}

QStringList SqliteFile::integrityProblems()
{
    // A few findings say enough; a damaged index alone can give one for every record.
    QStringList found
        = column(QStringLiteral("PRAGMA integrity_check(%1)").arg(kFindingsShown + 1));
    if (found == QStringList{QLatin1String(kIntegrityOk)})
        return {};
    // One finding more than is shown was asked for, to tell whether something is left out: three
    // are listed as they are, a fourth gives way to the ellipsis.
    if (found.size() > kFindingsShown) {
        found.resize(kFindingsShown);
        found << QStringLiteral("…");
    }
    return found;
}

QStringList SqliteFile::tableCounts()
{
    QStringList counts;
    const QStringList names = column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
        " ORDER BY rowid"));
    for (const QString &name : names) {
        // A quote inside a quoted name is written twice, so a"b becomes "a""b"; otherwise the name
        // would end early. Replacing in a copy keeps the plain name for the output.
        const QString quoted = QLatin1Char('"')
                               + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\""))
                               + QLatin1Char('"');
        counts << QStringLiteral("%1 (%2)").arg(
            name, column(QStringLiteral("SELECT count(*) FROM %1").arg(quoted)).value(0));
    }
    return counts;
}

bool SqliteFile::hasTables(const QStringList &names, QStringList *missing)
{
    // SQLite matches table names without regard to ASCII case, and so do we.
    const QStringList present
        = column(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"));
    missing->clear();
    for (const QString &name : names)
        if (!present.contains(name.toLower()))
            *missing << name;
    return missing->isEmpty();
}

void copyPages(SqliteFile &from, SqliteFile &to, const Progress &progress)
{
    // One read transaction over every step: each reads the same snapshot, so another
    // connection's commit neither shows in the copy nor starts it over.
    from.exec(QStringLiteral("BEGIN"));
    // Calls SQLite directly because exec() can throw, and an exception leaving a guard's
    // destructor would end the program.
    const auto endRead
        = qScopeGuard([&] { sqlite3_exec(from.handle(), "COMMIT", nullptr, nullptr, nullptr); });
    // BEGIN alone takes no snapshot; the first read does, so this query fixes it before the backup
    // starts.
    from.column(QStringLiteral("SELECT count(*) FROM sqlite_master"));

    sqlite3_backup *b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!b)
        throw db::Error(QStringLiteral("%1: %2").arg(
            to.path(), QString::fromUtf8(sqlite3_errmsg(to.handle()))));
    int rc;
    // SQLITE_OK means pages remain. With 600 pages, progress gets 256 and 512 here; the third step
    // copies the last 88 and returns SQLITE_DONE, so the final report comes after the loop.
    while ((rc = sqlite3_backup_step(b, kPagesPerStep)) == SQLITE_OK) {
        if (progress) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
    }
    const int total = sqlite3_backup_pagecount(b);
    // The step's error is kept by the destination's connection, until finish reports it.
    const int finished = sqlite3_backup_finish(b);
    // Both codes count: a busy or locked step does not make finish fail, so only rc shows that the
    // copy stopped early.
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        throw db::Error(
            QStringLiteral("Copying %1 to %2: %3")
                .arg(from.path(), to.path(), QString::fromUtf8(sqlite3_errmsg(to.handle()))));
    if (progress)
        progress(total, total);
}

void makeSelfContained(const QString &path)
{
    SqliteFile file(path, SqliteFile::Mode::ReadWrite);
    // Leaving write-ahead mode moves the log's content into the database and deletes the log. The
    // mode is stored in the file, so it outlasts this connection.
    file.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

} // namespace yol

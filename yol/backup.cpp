#include "backup.h"

#include "copy.h"
#include "terminal.h"

#include "company/store.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace yol {

namespace {

// Only files named as a backup directory's copies are ever removed from it.
bool isStampedCopy(const QString &fileName)
{
    static const QRegularExpression stamped(QStringLiteral(R"(^tirvana-\d{8}T\d{6}Z\.sqlite3$)"));
    return stamped.match(fileName).hasMatch();
}

int keepSetting()
{
    const QString file = db::settingsFile(QStringLiteral("server.ini"));
    const QVariant value
        = QSettings(file, QSettings::IniFormat).value(QStringLiteral("backup/keep"));
    if (!value.isValid())
        return kDefaultKeep;
    bool ok = false;
    const int keep = value.toString().trimmed().toInt(&ok);
    if (!ok || keep < 1)
        throw db::Error(
            QStringLiteral("[backup] keep in %1 is \"%2\"; it must be a whole number from 1")
                .arg(file, value.toString()));
    return keep;
}

struct Target
{
    QString file;
    QString directory; // empty for a file named by the user
};

Target targetOf(const QString &given)
{
    if (!QFileInfo(given).isDir() && !given.endsWith(QLatin1Char('/')))
        return {given, {}};
    if (!QDir().mkpath(given))
        throw db::Error(QStringLiteral("Cannot create the directory %1").arg(given));
    const QString name = QStringLiteral("tirvana-%1.sqlite3").arg(utcStamp());
    return {QDir(given).filePath(name), given};
}

void copySqlite(const db::StoreLocation &store, const QString &part, QTextStream &err)
{
    db::Database source(company::kStoreAlias, store);
    SqliteFile from(source.connection());
    SqliteFile to(part, SqliteFile::Mode::Create);
    ProgressLine line(err, QStringLiteral("Copying %1").arg(store.target));
    copyPages(from, to, line.callback());
}

void copyPostgres(const db::StoreLocation &store, const QString &part)
{
    db::Database source(company::kStoreAlias, store);
    // One snapshot for every table, as one moment of the store.
    source.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    const db::StoreLocation to{db::StoreLocation::Kind::SQLite, part};
    db::Dialect::forKind(to.kind)->createStore(to);
    {
        db::Database target(company::kStoreAlias, to);
        copyStore(source, target, false);
    }
    source.exec(QStringLiteral("COMMIT"));
}

void removeOldest(const QString &directory, int keep, QTextStream &out)
{
    QStringList copies;
    for (const QString &name : QDir(directory).entryList(QDir::Files))
        if (isStampedCopy(name))
            copies << name;
    copies.sort(); // the time in the name sorts as text
    QStringList removed;
    while (copies.size() > keep) {
        const QString name = copies.takeFirst();
        if (!QFile::remove(QDir(directory).filePath(name)))
            throw db::Error(QStringLiteral("Cannot remove the old copy %1")
                                .arg(QDir(directory).filePath(name)));
        removed << name;
    }
    if (!removed.isEmpty())
        out << "Removed " << removed.join(QStringLiteral(", ")) << " (keeping " << keep << ")"
            << Qt::endl;
}

} // namespace

QString utcStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

bool sameFile(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

QString storeName(const db::StoreLocation &store)
{
    if (store.kind == db::StoreLocation::Kind::SQLite)
        return store.target;
    return QUrl(store.target).toDisplayString(QUrl::RemovePassword);
}

void backupStore(const db::StoreLocation &store, const QString &target, bool copyToSqlite,
                 QTextStream &out, QTextStream &err)
{
    const bool postgres = store.kind == db::StoreLocation::Kind::PostgreSQL;
    if (postgres && !copyToSqlite)
        throw db::Error(
            QStringLiteral("%1 is a PostgreSQL store: back it up with PostgreSQL's own pg_dump "
                           "(pg_dump --format=custom --file=FILE URL; pg_restore puts it back), "
                           "or give --sqlite to copy its tables into an SQLite file")
                .arg(storeName(store)));
    if (!postgres && !QFileInfo(store.target).isFile())
        throw db::Error(QStringLiteral("Store not found: %1").arg(store.target));
    const Target to = targetOf(target);
    // A wrong setting fails before anything is copied.
    const int keep = to.directory.isEmpty() ? 0 : keepSetting();
    if (!postgres && sameFile(store.target, to.file))
        throw db::Error(QStringLiteral("%1 is the store itself").arg(to.file));

    // The copy takes its place only once checked: a failed run leaves the last good one.
    const QString part = to.file + QStringLiteral(".part");
    // A journal a failed run left would be played into the new copy.
    const auto removePartFiles = [&part] {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(part + QLatin1String(suffix));
    };
    removePartFiles();
    auto removePart = qScopeGuard(removePartFiles);
    if (postgres)
        copyPostgres(store, part);
    else
        copySqlite(store, part, err);
    makeSelfContained(part);

    QStringList counts;
    {
        SqliteFile copy(part, SqliteFile::Mode::ReadOnly);
        const QStringList problems = copy.integrityProblems();
        if (!problems.isEmpty())
            throw db::Error(
                QStringLiteral("The copy of %1 fails SQLite's integrity check, so it was "
                               "not kept: %2")
                    .arg(storeName(store), problems.join(QStringLiteral("; "))));
        counts = copy.tableCounts();
    }
    // A copy holds what the store holds: no more readers than the store has.
    if (!postgres)
        QFile::setPermissions(part, QFileInfo(store.target).permissions());
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to.file).constData())
        != 0)
        throw db::Error(QStringLiteral("Cannot put the copy in place as %1: %2")
                            .arg(to.file, QString::fromLocal8Bit(std::strerror(errno))));
    removePart.dismiss();
    out << "Backed up " << storeName(store) << " to " << to.file << ": "
        << counts.join(QStringLiteral(", ")) << Qt::endl;
    if (!to.directory.isEmpty())
        removeOldest(to.directory, keep, out);
}

ProgressLine::ProgressLine(QTextStream &err, const QString &what)
    : m_err(err)
    , m_what(what)
    , m_shown(terminal::stderrIsTerminal())
{}

ProgressLine::~ProgressLine()
{
    if (m_shown && m_percent >= 0)
        m_err << Qt::endl;
}

Progress ProgressLine::callback()
{
    return [this](int done, int total) {
        const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
        if (!m_shown || percent == m_percent)
            return;
        m_percent = percent;
        m_err << '\r' << m_what << ": " << percent << '%' << Qt::flush;
    };
}

} // namespace yol

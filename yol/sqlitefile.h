#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

class QSqlDatabase;

namespace yol {

// A SQLite file through SQLite's own interface, for what Qt's driver does not offer: the
// online backup, locks held between statements, and checks of files no program opens.
// Every failure throws db::Error naming the file.
class SqliteFile
{
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // Opens the file; waits up to busyMs for another connection's lock, 0: not at all.
    SqliteFile(const QString &path, Mode mode, int busyMs = 10000);
    // The connection of an open Qt SQLite database; it stays Qt's.
    explicit SqliteFile(const QSqlDatabase &connection);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_handle; }

    void exec(const QString &sql);
    // As exec, but false instead of an error when another connection holds a lock.
    bool execUnlessBusy(const QString &sql);
    // The first column of every row.
    QStringList column(const QString &sql);

    // What SQLite's own check of every page, record and index finds; empty when sound.
    QStringList integrityProblems();
    // Each table with its number of records, as "name (n)", in the order they were made.
    QStringList tableCounts();
    bool hasTables(const QStringList &names, QStringList *missing);

private:
    QString m_path;
    sqlite3 *m_handle = nullptr;
    bool m_owned = true;
};

// Pages copied of all; called after each part of a copy.
using Progress = std::function<void(int done, int total)>;

// Copies the database of `from` over that of `to` through SQLite's online backup, page by
// page from one read snapshot of `from`: writers of `from` go on meanwhile and none of their
// later commits is in the copy, nor half of one.
void copyPages(SqliteFile &from, SqliteFile &to, const Progress &progress);

// A file that is one database on its own: no write-ahead log beside it to be copied along.
void makeSelfContained(const QString &path);

} // namespace yol

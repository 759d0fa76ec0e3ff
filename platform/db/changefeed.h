#pragma once

#include "alias.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace db {

class Database;

// Tells when rows of one table change, by any writer: this process, another process, another
// server on the same PostgreSQL store. On PostgreSQL a trigger of the table notifies a channel
// this feed listens to, naming the key columns of each changed row; on SQLite a connection of
// the feed's own checks PRAGMA data_version, which moves with every commit of any other
// connection. Nothing runs while the feed is stopped.
class ChangeFeed : public QObject
{
    Q_OBJECT

public:
    ChangeFeed(const StoreLocation &where, const QString &table, const QStringList &keyColumns,
               QObject *parent = nullptr);
    ~ChangeFeed() override;

    // How often SQLite is checked (and PostgreSQL, when its trigger cannot be made).
    void setInterval(int ms) { m_timer.setInterval(ms); }
    // Throws db::Error when the store cannot be reached.
    void start();
    void stop();
    // A write of this process has committed: SQLite is looked at now rather than at the next
    // interval. PostgreSQL tells of it by itself.
    void lookNow();
    bool isRunning() const { return m_db != nullptr; }

Q_SIGNALS:
    // keys: each changed row's key columns as text joined by '|' (a date as YYYY-MM-DD);
    // empty when the store cannot tell which rows changed.
    void changed(const QStringList &keys);

private:
    void installTrigger();
    void check();

    StoreLocation m_where;
    QString m_table;
    QStringList m_keyColumns;
    std::unique_ptr<Database> m_db;
    QTimer m_timer;
    QVariant m_version;
};

} // namespace db

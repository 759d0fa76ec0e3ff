/*
 * Opens a second connection to the store and begins a transaction there that takes the lock;
 * rolling it back, in release() or the destructor, lets go.
 */
#include "storelock.h"

#include "platform/db/database.h"

StoreLock::StoreLock(testing_support::TempStore &store, const QString &table)
    : m_holder(std::make_unique<db::Database>(QStringLiteral("lock"), store.db().location()))
{
    db::Database &d = *m_holder;
    if (store.isPostgres()) {
        d.exec(QStringLiteral("BEGIN"));
        d.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(d.tableName(table)));
    } else {
        d.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

StoreLock::~StoreLock()
{
    release();
}

void StoreLock::release()
{
    // Makes a second call harmless, such as the destructor's after an explicit release().
    if (!m_holder)
        return;
    m_holder->exec(QStringLiteral("ROLLBACK"));
    m_holder.reset();
}

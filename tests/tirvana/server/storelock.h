#pragma once

#include "helpers/tempstore.h"

#include <memory>

namespace db { class Database; }

// Holds a table of a store from another connection until released: on PostgreSQL an ACCESS
// EXCLUSIVE lock in an open transaction, which keeps readers and writers of the table waiting
// for as long as it is held; on SQLite the write lock of an open transaction, which keeps
// writers waiting out their busy timeout (readers pass a writer in WAL mode, and a connection
// that has read keeps an exclusive lock from being taken at all).
class StoreLock
{
public:
    StoreLock(testing_support::TempStore &store, const QString &table);
    ~StoreLock();
    void release();
    bool isHeld() const { return bool(m_holder); }

private:
    std::unique_ptr<db::Database> m_holder;
};

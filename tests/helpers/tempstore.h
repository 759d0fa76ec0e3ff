#pragma once

#include "platform/db/database.h"

#include <QTemporaryDir>

namespace testing_support {

// A fresh, empty SQLite store that the alias "yol" points to for the life of the object.
class TempStore
{
public:
    TempStore();
    ~TempStore();
    TempStore(const TempStore &) = delete;
    TempStore &operator=(const TempStore &) = delete;

    QString directory() const { return m_dir.path(); }
    db::Database &db() { return db::Database::forAlias(QStringLiteral("yol")); }
    // Runs each statement in order; for fixtures.
    void exec(const QStringList &statements);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldYol;
};

} // namespace testing_support

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace db {
class Database;
}

// The workstations' sessions in the store (table oturum), so that a page reconnects without
// its password after the server restarts. Kept by the hash of the token, never the token.
namespace sessions {

struct Kept
{
    QString branch;
    QDateTime expires; // UTC
};

// Keeps a session (in place of the one of the same key), and drops the expired ones.
void save(db::Database &store, const QByteArray &key, const Kept &session);
std::optional<Kept> load(db::Database &store, const QByteArray &key);
void remove(db::Database &store, const QByteArray &key);

} // namespace sessions

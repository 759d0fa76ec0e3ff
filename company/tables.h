#pragma once

#include "platform/db/field.h"

#include <QList>
#include <QString>

namespace db { class Database; }

// The six tables of the company's store: names, fields in table order, types and sizes.
namespace tables {

struct TableDef
{
    QString fileName; // as the table components name it, "durum.DB"
    QString name;     // as the SQL texts name it, "durum"
    QList<db::FieldDef> fields;
};

const QList<TableDef> &all();
// The server's own table beside the six: which branch's workstation took a seat record.
// Store triggers move or remove its row with the seat record, whoever writes durum.
const TableDef &seatTakers();
const TableDef &byName(const QString &name); // "durum" or "durum.DB", any case
// The tickets beside durum (company/tickets.h); store triggers follow its seat records.
const TableDef &tickets();
// The workstations' sessions, kept across restarts by the hash of their token (company/sessions.h).
const TableDef &sessions();

// The version of the store's layout that this program writes: 1 the six tables, 2 with the
// seat takers, 3 with the tickets and the version itself in the table surum, 4 with the
// tickets' indexes by time of sale and of cancellation and by line (the reports), the state
// an ended ticket had, and the workstations' sessions.
constexpr int kStoreVersion = 4;
// The version a store says it has (older stores are known by their tables); 0 for no store.
int version(db::Database &db);
// Refuses a store of another version than this program's, naming what to do.
void requireCurrent(db::Database &db);

// The width of sube.Sifre in the store: an encoded password hash, not the typed password.
constexpr int kPasswordHashSize = 128;
// What an operator may type as a password.
constexpr int kPasswordSize = 20;

// Creates the six tables and their indexes in one transaction. With replace, existing
// tables are dropped first; without it, a store that has any of them is refused.
void create(db::Database &db, bool replace);
// Brings a store made by an older yol up to this version in one transaction; returns the
// names of the tables and indexes added, none when the store is up to date. Refuses a newer
// store.
QStringList upgrade(db::Database &db);
// Whether the store has everything the server writes.
bool isCurrent(db::Database &db);

} // namespace tables

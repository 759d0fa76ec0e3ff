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

// The width of sube.Sifre in the store: an encoded password hash, not the typed password.
constexpr int kPasswordHashSize = 128;
// What an operator may type as a password.
constexpr int kPasswordSize = 20;

// Creates the six tables and their indexes in one transaction. With replace, existing
// tables are dropped first; without it, a store that has any of them is refused.
void create(db::Database &db, bool replace);
// Adds what a store made by an older yol lacks (the server's own table and its triggers), in
// one transaction; returns the names of what was added, none when the store is up to date.
QStringList upgrade(db::Database &db);
// Whether the store has everything the server writes.
bool isCurrent(db::Database &db);

} // namespace tables

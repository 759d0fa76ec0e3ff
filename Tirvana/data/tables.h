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
const TableDef &byName(const QString &name); // "durum" or "durum.DB", any case

// The width of sube.Sifre in the store: an encoded password hash, not the typed password.
constexpr int kPasswordHashSize = 128;
// What an operator may type as a password.
constexpr int kPasswordSize = 20;

// Creates the six tables and their indexes in one transaction. With replace, existing
// tables are dropped first; without it, a store that has any of them is refused.
void create(db::Database &db, bool replace);

} // namespace tables

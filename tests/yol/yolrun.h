#pragma once

#include "platform/db/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace yoltest {

// What one run of the yol program did.
struct Outcome
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs the built yol with the arguments, feeding `input` through a pipe (not a terminal).
Outcome runYol(const QStringList &arguments, const QByteArray &input = {});

// Runs yol on a pseudo-terminal: waits for each prompt, answers with the next line of
// `answers`, and returns all the terminal showed.
Outcome runYolOnTerminal(const QStringList &arguments, const QStringList &answers);

// The first column of every row of a statement.
QVariantList column(db::Database &store, const QString &sql, const QVariantList &values = {});
// Every row of a statement, each as its values joined by '|'; for comparing whole tables.
QStringList rows(db::Database &store, const QString &sql);
// The same of a query that has run, read to its end.
QStringList rows(QSqlQuery &query);
QVariant scalar(db::Database &store, const QString &sql, const QVariantList &values = {});

// The six tables' names in the order they are made, and a table's fields in order, each as
// "Name type" ("Gun text(20)"): written out in the tests, not taken from the program.
QStringList expectedTables();
QStringList expectedFields(const QString &table);

// Checks, as test failures, that the store alias "yol" names holds the six tables empty,
// each with its fields in order under their exact names, types and sizes.
void expectEmptyTablesAsDefined();

} // namespace yoltest

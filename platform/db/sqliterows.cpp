/*
 * Reads the rows of a statement Qt's driver has already started, by stepping SQLite's own handle
 * to the end. For each field typedValue tries a direct conversion that fits the stored class and
 * otherwise hands a driver-like value to the dialect's fromStore. The driver does not see these
 * steps, so the query is finished here and must not be read further by the caller.
 */
#include "sqliterows.h"

#include "convert.h"
#include "dialect.h"
#include "error.h"

#include <QScopeGuard>
#include <QSqlResult>

#include <limits>

#include <sqlite3.h>

namespace db {

namespace {

Error errorOf(sqlite3 *h) { return Error(QString::fromUtf8(sqlite3_errmsg(h))); }

QString textAt(sqlite3_stmt *s, int col)
{
    // The text is asked for first: that call may convert the value to UTF-8, and the byte count
    // then belongs to the converted text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(s, col));
}

// The value as Qt's driver gives it, for fromStore to convert.
QVariant driverValue(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT: return sqlite3_column_double(s, col);
    case SQLITE_NULL: return {};
    case SQLITE_BLOB:
        // Copies the bytes, as SQLite's pointer holds only until the next step.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, col)),
                          sqlite3_column_bytes(s, col));
    default: return textAt(s, col);
    }
}

QVariant typedValue(const Dialect &dialect, sqlite3_stmt *s, int col, FieldType type)
{
    // Read before the value itself, because SQLite leaves the type undefined once a call has
    // converted the column.
    const int storage = sqlite3_column_type(s, col);
    if (storage == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::String:
        if (storage == SQLITE_TEXT)
            return textAt(s, col);
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (storage == SQLITE_INTEGER) {
            const qint64 v = sqlite3_column_int64(s, col);
            // A number such as 3000000000 does not fit an int; it is not cut off but goes on to
            // fromStore.
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
        }
        break;
    case FieldType::Date:
        if (storage == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
            // Text that isoDate does not accept falls through to fromStore as well.
            if (const auto d = isoDate(text, sqlite3_column_bytes(s, col)))
                return *d;
        }
        break;
    default: break;
    }
    return dialect.fromStore(driverValue(s, col), type);
}

} // namespace

sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QVariant h = query.result() ? query.result()->handle() : QVariant();
    // The handle's type name is what tells SQLite's driver from others; the cast below is valid
    // only after this check.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

std::optional<qsizetype> readSqliteResult(const Dialect &dialect, QSqlQuery &query,
                                          const QList<FieldType> &types, const QList<int> &columns,
                                          const QList<int> &keyColumns, QVariantList &values,
                                          std::vector<qint64> &keys)
{
    // The driver steps a statement to its first row as it runs it and keeps that row;
    // the statement stays there until the next step.
    sqlite3_stmt *s = statementOf(query);
    // The count of values is 0 when the statement stands on no row, which is also so for an empty
    // result.
    if (!s || sqlite3_data_count(s) == 0)
        return std::nullopt;
    const auto finish = qScopeGuard([&query] { query.finish(); });
    qsizetype rows = 0;
    int rc;
    // The first row is already there, so it is read before the first step; stepping first would
    // lose it.
    do {
        ++rows;
        for (int i = 0; i < types.size(); ++i)
            values.append(typedValue(dialect, s, columns.at(i), types.at(i)));
        for (int c : keyColumns)
            keys.push_back(sqlite3_column_int64(s, c));
    } while ((rc = sqlite3_step(s)) == SQLITE_ROW);
    // Anything but a row or the end is an error, perhaps after some rows were appended. The error
    // is built before the guard resets the statement.
    if (rc != SQLITE_DONE)
        throw errorOf(sqlite3_db_handle(s));
    return rows;
}

} // namespace db

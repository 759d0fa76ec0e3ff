#include "sqliterows.h"

#include "convert.h"
#include "dialect.h"
#include "error.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlResult>

#include <limits>
#include <memory>

#include <sqlite3.h>

namespace db {

namespace {

sqlite3 *handleOf(QSqlDatabase &db)
{
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

struct Finalize
{
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Error errorOf(sqlite3 *h) { return Error(QString::fromUtf8(sqlite3_errmsg(h))); }

QString textAt(sqlite3_stmt *s, int col)
{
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
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, col)),
                          sqlite3_column_bytes(s, col));
    default: return textAt(s, col);
    }
}

QVariant typedValue(const Dialect &dialect, sqlite3_stmt *s, int col, FieldType type)
{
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
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
        }
        break;
    case FieldType::Date:
        if (storage == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
            if (const auto d = isoDate(text, sqlite3_column_bytes(s, col)))
                return *d;
        }
        break;
    default: break;
    }
    return dialect.fromStore(driverValue(s, col), type);
}

int bind(sqlite3_stmt *s, int at, const QVariant &v)
{
    if (v.isNull())
        return sqlite3_bind_null(s, at);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: return sqlite3_bind_int64(s, at, v.toLongLong());
    case QMetaType::Double: return sqlite3_bind_double(s, at, v.toDouble());
    default: {
        const QByteArray text = v.toString().toUtf8();
        return sqlite3_bind_text(s, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

void readSqliteRows(const Dialect &dialect, QSqlDatabase &db, const QString &sql,
                    const QVariantList &bound, const QList<FieldType> &types,
                    std::vector<qint64> &rowIds, QVariantList &values)
{
    sqlite3 *h = handleOf(db);
    if (!h)
        throw Error(QStringLiteral("The store's connection is not open"));
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK)
        throw errorOf(h);
    const Statement s(raw);
    for (int i = 0; i < bound.size(); ++i)
        if (bind(s.get(), i + 1, bound[i]) != SQLITE_OK)
            throw errorOf(h);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        rowIds.push_back(sqlite3_column_int64(s.get(), 0));
        for (int i = 0; i < types.size(); ++i)
            values.append(typedValue(dialect, s.get(), i + 1, types[i]));
    }
    if (rc != SQLITE_DONE)
        throw errorOf(h);
}

sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QVariant h = query.result() ? query.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

bool readSqliteResult(const Dialect &dialect, QSqlQuery &query, const QList<FieldType> &types,
                      const QList<int> &columns, const QList<int> &keyColumns,
                      std::vector<QVariantList> &rows, std::vector<std::vector<qint64>> &keys)
{
    // The driver steps a statement to its first row as it runs it and keeps that row;
    // the statement stays there until the next step.
    sqlite3_stmt *s = statementOf(query);
    if (!s || sqlite3_data_count(s) == 0)
        return false;
    const auto finish = qScopeGuard([&query] { query.finish(); });
    int rc;
    do {
        QVariantList row;
        row.reserve(types.size());
        for (int i = 0; i < types.size(); ++i)
            row.append(typedValue(dialect, s, columns.at(i), types.at(i)));
        rows.push_back(std::move(row));
        if (!keyColumns.isEmpty()) {
            std::vector<qint64> key;
            key.reserve(size_t(keyColumns.size()));
            for (int c : keyColumns)
                key.push_back(sqlite3_column_int64(s, c));
            keys.push_back(std::move(key));
        }
    } while ((rc = sqlite3_step(s)) == SQLITE_ROW);
    if (rc != SQLITE_DONE)
        throw errorOf(sqlite3_db_handle(s));
    return true;
}

} // namespace db

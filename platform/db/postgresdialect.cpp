#include "postgresdialect.h"

#include "database.h"
#include "error.h"
#include "pgurl.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <functional>

namespace db {

namespace {

QString storeSpelling(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// A comment is a name only when it is the column's own spelling.
bool spellsColumn(const QString &comment, const QString &column)
{
    return !comment.isEmpty() && storeSpelling(comment) == column;
}

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''"))
           + QLatin1Char('\'');
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw Error(q.lastError().text());
}

// Runs work on a connection to the server's maintenance database.
void onMaintenanceDatabase(const QString &url, const std::function<void(QSqlDatabase &)> &work)
{
    PgTarget t = PgTarget::fromUrl(url);
    t.dbname = QStringLiteral("postgres");
    const QString name = newConnectionName(QStringLiteral("pg-maintenance"));
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        t.applyTo(db);
        if (!db.open())
            throw Error(QStringLiteral("Cannot reach the PostgreSQL server of %1: %2")
                            .arg(url, db.lastError().text()));
        work(db);
        db.close();
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    QSqlDatabase::removeDatabase(name);
}

FieldType typeOf(const QString &formatted, int *size)
{
    static const QRegularExpression sized(QStringLiteral(R"(\((\d+)\))"));
    *size = 0;
    if (formatted.startsWith(QLatin1String("character"))) {
        if (const auto m = sized.match(formatted); m.hasMatch())
            *size = m.captured(1).toInt();
        return FieldType::String;
    }
    if (formatted == QLatin1String("integer") || formatted == QLatin1String("smallint")
        || formatted == QLatin1String("bigint"))
        return FieldType::Integer;
    if (formatted.startsWith(QLatin1String("double")) || formatted == QLatin1String("real")
        || formatted.startsWith(QLatin1String("numeric")))
        return FieldType::Float;
    if (formatted == QLatin1String("date"))
        return FieldType::Date;
    if (formatted.startsWith(QLatin1String("time ")) || formatted == QLatin1String("time"))
        return FieldType::Time;
    return FieldType::String;
}

} // namespace

QString PostgresDialect::driverName() const { return QStringLiteral("QPSQL"); }

void PostgresDialect::createStore(const StoreLocation &where) const
{
    const QString name = PgTarget::fromUrl(where.target).dbname;
    if (name.isEmpty())
        throw Error(QStringLiteral("The URL names no database: %1").arg(where.target));
    onMaintenanceDatabase(where.target, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.bindValue(0, name);
        if (!q.exec())
            throw Error(q.lastError().text());
        const bool exists = q.next();
        q.finish();
        // Template 0 so that the store is UTF-8 whatever the cluster's default is.
        if (!exists)
            run(q, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                       .arg(quoteName(name)));
    });
}

void PostgresDialect::dropStore(const StoreLocation &where) const
{
    const QString name = PgTarget::fromUrl(where.target).dbname;
    onMaintenanceDatabase(where.target, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        run(q, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteName(name)));
    });
}

void PostgresDialect::configure(QSqlDatabase &db, const StoreLocation &where) const
{
    PgTarget::fromUrl(where.target).applyTo(db);
}

void PostgresDialect::afterOpen(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, QStringLiteral("SELECT a.attname, col_description(a.attrelid, a.attnum) FROM pg_attribute a"
                          " JOIN pg_class c ON c.oid = a.attrelid"
                          " JOIN pg_namespace n ON n.oid = c.relnamespace"
                          " WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema()"
                          " AND a.attnum > 0 AND NOT a.attisdropped"));
    while (q.next())
        learn(q.value(0).toString(), q.value(1).toString());
}

QString PostgresDialect::rowIdColumn() const { return QStringLiteral("rowid"); }

QString PostgresDialect::beginSql() const { return QStringLiteral("BEGIN"); }

QString PostgresDialect::lockKeySql() const
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tirvana'), hashtext(?))");
}

QStringList PostgresDialect::tableNames(QSqlDatabase &db) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, QStringLiteral("SELECT c.relname FROM pg_class c"
                          " JOIN pg_namespace n ON n.oid = c.relnamespace"
                          " WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema()"
                          " ORDER BY c.relname"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QList<FieldDef> PostgresDialect::tableFields(QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod),"
        " col_description(a.attrelid, a.attnum),"
        " a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%'"
        " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
        " JOIN pg_namespace n ON n.oid = c.relnamespace"
        " LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
        " WHERE c.relname = ? AND n.nspname = current_schema()"
        " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.bindValue(0, table);
    if (!q.exec())
        throw Error(q.lastError().text());
    QList<FieldDef> defs;
    while (q.next()) {
        const QString column = q.value(0).toString();
        if (column == rowIdColumn())
            continue;
        FieldDef def;
        def.storeName = column;
        def.name = properName(column, q.value(2).toString());
        def.type = typeOf(q.value(1).toString(), &def.size);
        if (def.type == FieldType::Integer && q.value(3).toBool())
            def.type = FieldType::AutoInc;
        defs.append(def);
    }
    return defs;
}

QList<FieldDef> PostgresDialect::resultFields(QSqlQuery &query, QList<int> *columns) const
{
    QList<FieldDef> defs;
    const QSqlRecord rec = query.record();
    columns->clear();
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        if (f.name() == rowIdColumn())
            continue;
        FieldDef def;
        def.storeName = f.name();
        def.name = properName(f.name());
        switch (f.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong: def.type = FieldType::Integer; break;
        case QMetaType::Double: def.type = FieldType::Float; break;
        case QMetaType::QDate: def.type = FieldType::Date; break;
        case QMetaType::QTime: def.type = FieldType::Time; break;
        default:
            def.type = FieldType::String;
            def.size = f.length() > 0 ? f.length() : 0;
        }
        defs.append(def);
        columns->append(i);
    }
    return defs;
}

QList<int> PostgresDialect::rowIdColumns(QSqlQuery &query) const
{
    QList<int> columns;
    const QSqlRecord rec = query.record();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i) == rowIdColumn())
            columns << i;
    return columns;
}

QStringList PostgresDialect::createTableSql(const QString &table, const QList<FieldDef> &fields) const
{
    QStringList columns = columnDefinitions(fields);
    // Last, so that an INSERT without a column list fills the fields in table order;
    // indexed, as SQLite's rowid is, for paging and for writing one record.
    columns << rowIdColumn() + QStringLiteral(" BIGSERIAL UNIQUE");
    QStringList sql{QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(quote(table), columns.join(QStringLiteral(", ")))};
    for (const FieldDef &f : fields) {
        sql << QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                   .arg(quote(table), quote(f.name), sqlText(f.name));
        if (f.type == FieldType::AutoInc)
            sql << autoIncTrigger(table, f.name);
    }
    return sql;
}

void PostgresDialect::learnFields(const QList<FieldDef> &fields)
{
    for (const FieldDef &f : fields)
        learn(storeSpelling(f.name), f.name);
}

QString PostgresDialect::columnType(const FieldDef &def) const
{
    switch (def.type) {
    case FieldType::String:
        return def.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(def.size) : QStringLiteral("TEXT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("DOUBLE PRECISION");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Time: return QStringLiteral("TIME");
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    }
    return {};
}

QString PostgresDialect::quote(const QString &identifier) const
{
    return quoteName(storeSpelling(identifier));
}

QString PostgresDialect::createIndexSql(const QString &index, const QString &table,
                                        const QString &column, bool caseInsensitive) const
{
    const QString key = caseInsensitive ? QStringLiteral("lower(%1)").arg(quote(column)) : quote(column);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(quote(index), quote(table), key);
}

QStringList PostgresDialect::createTriggerSql(const QString &name, const QString &table,
                                              const QString &event, const QString &body) const
{
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$"
                           " BEGIN %2 RETURN NULL; END $$").arg(quote(name), body),
            QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(quote(name), event, quote(table))};
}

QVariant PostgresDialect::toStore(const QVariant &value, FieldType type) const
{
    if (value.isNull() || !value.isValid())
        return typedNull(type, false);
    switch (type) {
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return value;
    case FieldType::Time:
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().time();
        return value;
    default: return value;
    }
}

QString PostgresDialect::insertSql(const QString &table, const QStringList &columns) const
{
    return insertStatement(table, columns) + QStringLiteral(" RETURNING ") + rowIdColumn();
}

qint64 PostgresDialect::insertedRowId(QSqlQuery &query) const
{
    return query.isSelect() && query.next() ? query.value(0).toLongLong() : -1;
}

// As SQLite's AUTOINCREMENT: an empty number is drawn, and a number given moves the
// drawing past it.
QStringList PostgresDialect::autoIncTrigger(const QString &table, const QString &field) const
{
    const QString function = quote(storeSpelling(table) + QLatin1Char('_') + storeSpelling(field)
                                   + QStringLiteral("_number"));
    const QString column = QStringLiteral("NEW.") + quote(field);
    return {QStringLiteral(
                "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$"
                " DECLARE s text := pg_get_serial_sequence(%2, %3);"
                " BEGIN"
                "  IF %4 IS NULL THEN %4 := nextval(s);"
                "  ELSIF %4 > coalesce(pg_sequence_last_value(s::regclass), 0) THEN"
                "   PERFORM setval(s, %4);"
                "  END IF;"
                "  RETURN NEW;"
                " END $$")
                .arg(function, sqlText(quote(table)), sqlText(storeSpelling(field)), column),
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(function, quote(table))};
}

QString PostgresDialect::properName(const QString &column, const QString &comment) const
{
    return spellsColumn(comment, column) ? comment : m_names.value(column, column);
}

void PostgresDialect::learn(const QString &column, const QString &comment)
{
    if (spellsColumn(comment, column))
        m_names.insert(column, comment);
}

} // namespace db

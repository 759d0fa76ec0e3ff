#include "dialect.h"

#include "convert.h"
#include "error.h"
#include "sqliterows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>

#include <functional>

#include <sqlite3.h>

namespace db {

QString Dialect::createIndexSql(const QString &index, const QString &table,
                                const QStringList &columns) const
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quote(c);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quote(index), quote(table), quoted.join(QLatin1Char(',')));
}

FieldType fieldTypeFromDecl(const QString &declaredType, int *size)
{
    static const QRegularExpression sized(QStringLiteral(R"(^\s*(\w+)\s*\(\s*(\d+)\s*\))"));
    const QString decl = declaredType.trimmed().toUpper();
    *size = 0;
    if (const auto m = sized.match(decl); m.hasMatch())
        *size = m.captured(2).toInt();
    if (decl.startsWith(QLatin1String("INT")) || decl.startsWith(QLatin1String("BIGINT"))
        || decl.startsWith(QLatin1String("SMALLINT")))
        return FieldType::Integer;
    if (decl.startsWith(QLatin1String("DOUBLE")) || decl.startsWith(QLatin1String("REAL"))
        || decl.startsWith(QLatin1String("FLOAT")) || decl.startsWith(QLatin1String("NUMERIC")))
        return FieldType::Float;
    if (decl.startsWith(QLatin1String("DATE")))
        return FieldType::Date;
    if (decl.startsWith(QLatin1String("TIME")))
        return FieldType::Time;
    return FieldType::String;
}

QVariant Dialect::fromStore(const QVariant &value, FieldType type) const
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (type) {
    case FieldType::String:
        if (value.typeId() == QMetaType::QString)
            return value;
        return value.toString();
    case FieldType::Integer:
    case FieldType::AutoInc: return value.toInt();
    case FieldType::Float: return value.toDouble();
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString();
            if (const auto d = isoDate(s.constData(), s.size()))
                return *d;
        }
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    case FieldType::Time:
        if (value.typeId() == QMetaType::QTime)
            return value;
        return QTime::fromString(value.toString().left(8), Qt::ISODate);
    }
    return value;
}

qsizetype Dialect::readResult(QSqlQuery &q, const QList<FieldType> &types, const QList<int> &columns,
                              const QList<int> &keyColumns, QVariantList &values,
                              std::vector<qint64> &keys) const
{
    const auto finish = qScopeGuard([&q] { q.finish(); });
    qsizetype rows = 0;
    for (; q.next(); ++rows) {
        for (int i = 0; i < types.size(); ++i)
            values.append(fromStore(q.value(columns.at(i)), types.at(i)));
        for (int c : keyColumns)
            keys.push_back(q.value(c).toLongLong());
    }
    return rows;
}

namespace {

// A null of the field's type: PostgreSQL compares a NULL of type text with an integer
// column only after an error.
QVariant typedNull(FieldType type, bool datesAsText)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc: return QVariant(QMetaType::fromType<int>());
    case FieldType::Float: return QVariant(QMetaType::fromType<double>());
    case FieldType::Date:
        return datesAsText ? QVariant(QMetaType::fromType<QString>())
                           : QVariant(QMetaType::fromType<QDate>());
    case FieldType::Time:
        return datesAsText ? QVariant(QMetaType::fromType<QString>())
                           : QVariant(QMetaType::fromType<QTime>());
    case FieldType::String: break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

QString quoteName(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\""))
           + QLatin1Char('"');
}

QString insertStatement(const QString &quotedTable, const QStringList &quotedColumns)
{
    if (quotedColumns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
    QStringList marks;
    for (qsizetype i = 0; i < quotedColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedTable, quotedColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

class SqliteDialect final : public Dialect
{
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    void createStore(const StoreLocation &where) const override
    {
        const QFileInfo info(where.target);
        if (!QDir().mkpath(info.absolutePath()))
            throw Error(QStringLiteral("Cannot create the directory %1").arg(info.absolutePath()));
        QFile file(where.target);
        if (!file.exists() && !file.open(QIODevice::WriteOnly))
            throw Error(QStringLiteral("Cannot create %1: %2").arg(where.target, file.errorString()));
    }

    void dropStore(const StoreLocation &where) const override
    {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(where.target + QLatin1String(suffix));
    }

    void configure(QSqlDatabase &db, const StoreLocation &where) const override
    {
        // Opening must never create a store: the programs work on tables that exist.
        if (!QFileInfo(where.target).isFile())
            throw Error(QStringLiteral("Store not found: %1").arg(where.target));
        db.setDatabaseName(where.target);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }

    void afterOpen(QSqlDatabase &db) const override
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.finish();
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }

    QString rowIdColumn() const override { return QStringLiteral("rowid"); }
    QString beginSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString lockKeySql() const override { return {}; }

    QStringList tableNames(QSqlDatabase &db) const override { return db.tables(QSql::Tables); }

    QList<FieldDef> tableFields(QSqlDatabase &db, const QString &table) const override
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quote(table))))
            throw Error(q.lastError().text());
        QList<FieldDef> defs;
        while (q.next()) {
            FieldDef def;
            def.name = q.value(1).toString();
            const QString decl = q.value(2).toString();
            def.type = fieldTypeFromDecl(decl, &def.size);
            const bool pk = q.value(5).toInt() > 0;
            if (pk && def.type == FieldType::Integer)
                def.type = FieldType::AutoInc;
            defs.append(def);
        }
        return defs;
    }

    qsizetype readResult(QSqlQuery &q, const QList<FieldType> &types, const QList<int> &columns,
                         const QList<int> &keyColumns, QVariantList &values,
                         std::vector<qint64> &keys) const override
    {
        if (const auto rows = readSqliteResult(*this, q, types, columns, keyColumns, values, keys))
            return *rows;
        return Dialect::readResult(q, types, columns, keyColumns, values, keys);
    }

    QList<FieldDef> resultFields(QSqlQuery &query, QList<int> *columns) const override
    {
        QList<FieldDef> defs;
        const QSqlRecord rec = query.record();
        sqlite3_stmt *stmt = statementOf(query);
        columns->clear();
        for (int i = 0; i < rec.count(); ++i) {
            FieldDef def;
            def.name = rec.fieldName(i);
            const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            def.type = decl ? fieldTypeFromDecl(QString::fromUtf8(decl), &def.size) : FieldType::String;
            defs.append(def);
            columns->append(i);
        }
        return defs;
    }

    QStringList createTableSql(const QString &table, const QList<FieldDef> &fields) const override
    {
        QStringList columns;
        for (const FieldDef &f : fields)
            columns << quote(f.name) + QLatin1Char(' ') + columnType(f)
                           + (f.required ? QStringLiteral(" NOT NULL") : QString());
        return {QStringLiteral("CREATE TABLE %1 (%2)").arg(quote(table), columns.join(QStringLiteral(", ")))};
    }

    QString columnType(const FieldDef &def) const override
    {
        switch (def.type) {
        case FieldType::String: return QStringLiteral("VARCHAR(%1)").arg(def.size);
        case FieldType::Integer: return QStringLiteral("INTEGER");
        case FieldType::Float: return QStringLiteral("DOUBLE");
        case FieldType::Date: return QStringLiteral("DATE");
        case FieldType::Time: return QStringLiteral("TIME");
        case FieldType::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        }
        return {};
    }

    QString quote(const QString &identifier) const override { return quoteName(identifier); }

    QStringList createTriggerSql(const QString &name, const QString &table, const QString &event,
                                 const QString &body) const override
    {
        return {QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW BEGIN %4 END")
                    .arg(quote(name), event, quote(table), body)};
    }

    QString createIndexSql(const QString &index, const QString &table, const QString &column,
                           bool caseInsensitive) const override
    {
        return QStringLiteral("CREATE INDEX %1 ON %2 (%3%4)")
            .arg(quote(index), quote(table), quote(column),
                 caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
    }

    QVariant toStore(const QVariant &value, FieldType type) const override
    {
        if (value.isNull() || !value.isValid())
            return typedNull(type, true);
        switch (type) {
        case FieldType::Date: return value.toDate().toString(Qt::ISODate);
        case FieldType::Time: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
        default: return value;
        }
    }

    QString insertSql(const QString &table, const QStringList &columns) const override
    {
        QStringList quoted;
        for (const QString &c : columns)
            quoted << quote(c);
        return insertStatement(quote(table), quoted);
    }

    qint64 insertedRowId(QSqlQuery &query) const override { return query.lastInsertId().toLongLong(); }
};

// PostgreSQL folds unquoted names to lower case, ASCII letters only ("Süre" is "süre"), so
// the store spells every table and column that way and the SQL texts find them unquoted.
// A column's own spelling is kept as its comment and given back as the field's name.
QString storeSpelling(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

QString sqlText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''"))
           + QLatin1Char('\'');
}

// A postgresql:// URL taken apart as libpq takes it:
// postgresql://[user[:password]@][host][:port][/dbname][?keyword=value&...]
struct PgTarget
{
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString dbname;
    QStringList options; // other libpq keywords, as keyword='value'
};

QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

PgTarget parsePgUrl(const QString &url)
{
    PgTarget t;
    QString rest = url.mid(url.indexOf(QLatin1String("://")) + 3);
    QString query;
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString authority = rest;
    if (const int slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        authority = rest.left(slash);
        t.dbname = decoded(rest.mid(slash + 1));
    }
    if (const int at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        t.user = decoded(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            t.password = decoded(userInfo.mid(colon + 1));
    }
    QString portText;
    if (authority.startsWith(QLatin1Char('['))) { // [::1]:5432
        const int close = authority.indexOf(QLatin1Char(']'));
        t.host = authority.mid(1, close - 1);
        if (authority.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = authority.mid(close + 2);
    } else if (const int colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        t.host = decoded(authority.left(colon));
        portText = authority.mid(colon + 1);
    } else {
        t.host = decoded(authority);
    }
    for (const QString &item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = decoded(eq >= 0 ? item.left(eq) : item);
        const QString value = eq >= 0 ? decoded(item.mid(eq + 1)) : QString();
        if (key == QLatin1String("host"))
            t.host = value;
        else if (key == QLatin1String("port"))
            portText = value;
        else if (key == QLatin1String("user"))
            t.user = value;
        else if (key == QLatin1String("password"))
            t.password = value;
        else if (key == QLatin1String("dbname"))
            t.dbname = value;
        else
            t.options << key + QLatin1String("='")
                             + QString(value).replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                                   .replace(QLatin1Char('\''), QLatin1String("\\'"))
                             + QLatin1Char('\'');
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        t.port = portText.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("Bad port '%1' in %2").arg(portText, url));
    }
    return t;
}

void applyTarget(QSqlDatabase &db, const PgTarget &t)
{
    db.setHostName(t.host);
    if (t.port > 0)
        db.setPort(t.port);
    db.setUserName(t.user);
    db.setPassword(t.password);
    db.setDatabaseName(t.dbname);
    db.setConnectOptions(t.options.join(QLatin1Char(';')));
}

int g_adminSerial = 0;

// Runs work on a connection to the server's maintenance database.
void onMaintenanceDatabase(const QString &url, const std::function<void(QSqlDatabase &)> &work)
{
    PgTarget t = parsePgUrl(url);
    t.dbname = QStringLiteral("postgres");
    const QString name = QStringLiteral("pg-maintenance-%1").arg(++g_adminSerial);
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        applyTarget(db, t);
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

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw Error(q.lastError().text());
}

class PostgresDialect final : public Dialect
{
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }

    void createStore(const StoreLocation &where) const override
    {
        const QString name = parsePgUrl(where.target).dbname;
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

    void dropStore(const StoreLocation &where) const override
    {
        const QString name = parsePgUrl(where.target).dbname;
        onMaintenanceDatabase(where.target, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            run(q, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteName(name)));
        });
    }

    void configure(QSqlDatabase &db, const StoreLocation &where) const override
    {
        applyTarget(db, parsePgUrl(where.target));
    }

    void afterOpen(QSqlDatabase &db) const override
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        run(q, QStringLiteral(
                   "SELECT a.attname, col_description(a.attrelid, a.attnum) FROM pg_attribute a"
                   " JOIN pg_class c ON c.oid = a.attrelid"
                   " JOIN pg_namespace n ON n.oid = c.relnamespace"
                   " WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema()"
                   " AND a.attnum > 0 AND NOT a.attisdropped"));
        while (q.next())
            learn(q.value(0).toString(), q.value(1).toString());
    }

    QString rowIdColumn() const override { return QStringLiteral("rowid"); }
    QString beginSql() const override { return QStringLiteral("BEGIN"); }
    QString lockKeySql() const override
    {
        return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tirvana'), hashtext(?))");
    }

    QStringList tableNames(QSqlDatabase &db) const override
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

    QList<FieldDef> tableFields(QSqlDatabase &db, const QString &table) const override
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
            learn(column, q.value(2).toString());
            FieldDef def;
            def.storeName = column;
            def.name = properName(column);
            def.type = typeOf(q.value(1).toString(), &def.size);
            if (def.type == FieldType::Integer && q.value(3).toBool())
                def.type = FieldType::AutoInc;
            defs.append(def);
        }
        return defs;
    }

    QList<FieldDef> resultFields(QSqlQuery &query, QList<int> *columns) const override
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

    QList<int> rowIdColumns(QSqlQuery &query) const override
    {
        QList<int> columns;
        const QSqlRecord rec = query.record();
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i) == rowIdColumn())
                columns << i;
        return columns;
    }

    QStringList createTableSql(const QString &table, const QList<FieldDef> &fields) const override
    {
        QStringList columns;
        for (const FieldDef &f : fields)
            columns << quote(f.name) + QLatin1Char(' ') + columnType(f)
                           + (f.required ? QStringLiteral(" NOT NULL") : QString());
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

    void tableCreated(const QList<FieldDef> &fields) const override
    {
        for (const FieldDef &f : fields)
            learn(storeSpelling(f.name), f.name);
    }

    QString columnType(const FieldDef &def) const override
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

    QString quote(const QString &identifier) const override
    {
        return quoteName(storeSpelling(identifier));
    }

    QString createIndexSql(const QString &index, const QString &table, const QString &column,
                           bool caseInsensitive) const override
    {
        const QString key = caseInsensitive ? QStringLiteral("lower(%1)").arg(quote(column)) : quote(column);
        return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(quote(index), quote(table), key);
    }

    QVariant toStore(const QVariant &value, FieldType type) const override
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

    QString insertSql(const QString &table, const QStringList &columns) const override
    {
        QStringList quoted;
        for (const QString &c : columns)
            quoted << quote(c);
        return insertStatement(quote(table), quoted) + QStringLiteral(" RETURNING ") + rowIdColumn();
    }

    qint64 insertedRowId(QSqlQuery &query) const override
    {
        return query.isSelect() && query.next() ? query.value(0).toLongLong() : -1;
    }

private:
    // As SQLite's AUTOINCREMENT: an empty number is drawn, and a number given moves the
    // drawing past it.
    QStringList createTriggerSql(const QString &name, const QString &table, const QString &event,
                                 const QString &body) const override
    {
        return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$"
                               " BEGIN %2 RETURN NULL; END $$").arg(quote(name), body),
                QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(quote(name), event, quote(table))};
    }

    QStringList autoIncTrigger(const QString &table, const QString &field) const
    {
        const QString function = quote(storeSpelling(table) + QLatin1Char('_')
                                       + storeSpelling(field) + QStringLiteral("_number"));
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

    static FieldType typeOf(const QString &formatted, int *size)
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

    // A comment is a name only when it is the column's own spelling.
    void learn(const QString &column, const QString &comment) const
    {
        if (!comment.isEmpty() && storeSpelling(comment) == column)
            m_names.insert(column, comment);
    }

    QString properName(const QString &column) const { return m_names.value(column, column); }

    mutable QHash<QString, QString> m_names; // store column -> the field's own spelling
};

} // namespace

std::unique_ptr<Dialect> Dialect::forKind(StoreLocation::Kind kind)
{
    switch (kind) {
    case StoreLocation::Kind::SQLite: return std::make_unique<SqliteDialect>();
    case StoreLocation::Kind::PostgreSQL: return std::make_unique<PostgresDialect>();
    }
    return nullptr;
}

} // namespace db

#include "dialect.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace db {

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
            // The store writes 'YYYY-MM-DD': read the digits directly, it is most of a walk.
            const QString s = value.toString();
            const QChar *c = s.constData();
            auto digit = [&](int i) { return c[i].unicode() - '0'; };
            if (s.size() >= 10 && c[4] == QLatin1Char('-') && c[7] == QLatin1Char('-')) {
                bool ok = true;
                for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
                    ok = ok && c[i].unicode() >= '0' && c[i].unicode() <= '9';
                if (ok)
                    return QDate(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3),
                                 digit(5) * 10 + digit(6), digit(8) * 10 + digit(9));
            }
        }
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    case FieldType::Time:
        if (value.typeId() == QMetaType::QTime)
            return value;
        return QTime::fromString(value.toString().left(8), Qt::ISODate);
    }
    return value;
}

namespace {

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

    QList<FieldDef> resultFields(QSqlQuery &query) const override
    {
        QList<FieldDef> defs;
        const QSqlRecord rec = query.record();
        sqlite3_stmt *stmt = nullptr;
        const QVariant h = query.result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
        for (int i = 0; i < rec.count(); ++i) {
            FieldDef def;
            def.name = rec.fieldName(i);
            const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            def.type = decl ? fieldTypeFromDecl(QString::fromUtf8(decl), &def.size) : FieldType::String;
            defs.append(def);
        }
        return defs;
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

    QString quote(const QString &identifier) const override
    {
        return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\""))
               + QLatin1Char('"');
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
            return QVariant(QMetaType::fromType<QString>()); // a typed null binds as NULL
        switch (type) {
        case FieldType::Date: return value.toDate().toString(Qt::ISODate);
        case FieldType::Time: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
        default: return value;
        }
    }

    QString insertSql(const QString &table, const QStringList &columns) const override
    {
        QStringList quoted, marks;
        for (const QString &c : columns) {
            quoted << quote(c);
            marks << QStringLiteral("?");
        }
        if (columns.isEmpty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quote(table));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quote(table), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }

    qint64 insertedRowId(QSqlQuery &query) const override { return query.lastInsertId().toLongLong(); }
};

} // namespace

std::unique_ptr<Dialect> Dialect::forKind(StoreLocation::Kind kind)
{
    switch (kind) {
    case StoreLocation::Kind::SQLite: return std::make_unique<SqliteDialect>();
    case StoreLocation::Kind::PostgreSQL:
        throw Error(QStringLiteral("PostgreSQL stores are not supported by this build"));
    }
    return nullptr;
}

} // namespace db

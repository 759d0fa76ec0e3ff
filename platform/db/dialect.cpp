#include "dialect.h"

#include "convert.h"
#include "postgresdialect.h"
#include "sqlitedialect.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace db {

std::unique_ptr<Dialect> Dialect::forKind(StoreLocation::Kind kind)
{
    switch (kind) {
    case StoreLocation::Kind::SQLite: return std::make_unique<SqliteDialect>();
    case StoreLocation::Kind::PostgreSQL: return std::make_unique<PostgresDialect>();
    }
    return nullptr;
}

QString Dialect::createIndexSql(const QString &index, const QString &table,
                                const QStringList &columns) const
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quote(index), quote(table), quotedList(columns));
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

// PostgreSQL compares a NULL of type text with an integer column only after an error.
QVariant Dialect::typedNull(FieldType type, bool datesAsText)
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

QString Dialect::quoteName(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\""))
           + QLatin1Char('"');
}

QStringList Dialect::columnDefinitions(const QList<FieldDef> &fields) const
{
    QStringList columns;
    for (const FieldDef &f : fields)
        columns << quote(f.name) + QLatin1Char(' ') + columnType(f)
                       + (f.required ? QStringLiteral(" NOT NULL") : QString());
    return columns;
}

QString Dialect::insertStatement(const QString &table, const QStringList &columns) const
{
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quote(table));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(table), quotedList(columns), marks.join(QLatin1Char(',')));
}

QString Dialect::quotedList(const QStringList &names) const
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << quote(name);
    return quoted.join(QLatin1Char(','));
}

} // namespace db

#include "copy.h"

#include "company/tables.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace yol {

namespace {

// The source's column of each field of a table definition.
QStringList sourceColumns(db::Database &from, const QString &table, const tables::TableDef &def)
{
    QSqlDatabase connection = from.connection();
    const QList<db::FieldDef> have = from.dialect().tableFields(connection, table);
    QStringList columns;
    for (const db::FieldDef &want : def.fields) {
        const db::FieldDef *found = nullptr;
        for (const db::FieldDef &f : have)
            if (f.name.compare(want.name, Qt::CaseInsensitive) == 0)
                found = &f;
        if (!found)
            throw db::Error(QStringLiteral("The table %1 of %2 has no field %3")
                                .arg(def.name, from.location().target, want.name));
        columns << from.dialect().quote(found->column());
    }
    return columns;
}

qint64 copyTable(db::Database &from, db::Database &to, const tables::TableDef &def)
{
    const db::Dialect &source = from.dialect();
    const QString table = from.tableName(def.name);
    QSqlQuery read = from.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                   .arg(sourceColumns(from, table, def).join(QLatin1Char(',')),
                                        source.quote(table), source.rowIdColumn()));
    RecordWriter writer(to, def); // numbers of auto-increment fields are copied as they are
    while (read.next()) {
        QVariantList values;
        for (int i = 0; i < def.fields.size(); ++i)
            values << source.fromStore(read.value(i), def.fields.at(i).type);
        writer.write(values);
    }
    read.finish();
    return writer.written();
}

// The six tables, then those of the server beside them that the source has (an older store
// lacks them; the target gets them empty).
QList<tables::TableDef> tablesToCopy(db::Database &from)
{
    QList<tables::TableDef> out = tables::all();
    for (const tables::TableDef &t : {tables::seatTakers(), tables::tickets()})
        if (from.hasTable(t.name))
            out << t;
    return out;
}

} // namespace

RecordWriter::RecordWriter(db::Database &to, const tables::TableDef &def)
    : m_to(to), m_def(def), m_insert(to.connection())
{
    QStringList columns;
    for (const db::FieldDef &f : def.fields)
        columns << f.name;
    m_insert.setForwardOnly(true);
    if (!m_insert.prepare(to.dialect().insertSql(def.name, columns)))
        throw db::Error(m_insert.lastError().text());
}

void RecordWriter::write(const QVariantList &values)
{
    for (int i = 0; i < m_def.fields.size(); ++i) {
        const db::FieldType type = m_def.fields.at(i).type;
        m_insert.bindValue(i, m_to.dialect().toStore(values.value(i), type));
    }
    if (!m_insert.exec())
        throw db::Error(QStringLiteral("Record %1 of %2: %3")
                            .arg(m_written + 1).arg(m_def.name, m_insert.lastError().text()));
    m_insert.finish();
    ++m_written;
}

qint64 countOf(db::Database &store, const QString &table)
{
    QSqlQuery q = store.exec(QStringLiteral("SELECT count(*) FROM %1")
                                 .arg(store.dialect().quote(store.tableName(table))));
    const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    return n;
}


QList<QPair<QString, qint64>> copyStore(db::Database &from, db::Database &to, bool replace)
{
    QStringList missing, present;
    for (const tables::TableDef &t : tables::all()) {
        if (!from.hasTable(t.name))
            missing << t.name;
        if (to.hasTable(t.name))
            present << t.name;
    }
    if (!missing.isEmpty())
        throw db::Error(QStringLiteral("%1 lacks the tables %2")
                            .arg(from.location().target, missing.join(QStringLiteral(", "))));
    if (!present.isEmpty() && !replace)
        throw db::Error(
            QStringLiteral("%1 already has the tables %2; use --replace to replace them")
                .arg(to.location().target, present.join(QStringLiteral(", "))));

    // A newer program's store may hold tables this one does not know of; an older one's
    // tickets lack what this one's have.
    if (tables::version(from) > tables::kStoreVersion
        || (from.hasTable(tables::tickets().name) && !tables::isCurrent(from)))
        tables::requireCurrent(from);

    QList<QPair<QString, qint64>> counts;
    to.transaction([&] {
        tables::create(to, replace);
        for (const tables::TableDef &t : tablesToCopy(from)) {
            const qint64 copied = copyTable(from, to, t);
            // What the target holds, counted again: a record the store dropped is a failure.
            const qint64 stored = countOf(to, t.name);
            if (stored != copied)
                throw db::Error(QStringLiteral("%1: %2 records read, %3 stored")
                                    .arg(t.name).arg(copied).arg(stored));
            counts.append({t.name, copied});
        }
    });
    return counts;
}

} // namespace yol

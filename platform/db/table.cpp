#include "table.h"

#include "database.h"
#include "error.h"

#include <QSqlError>

#include <algorithm>

namespace db {

namespace {
constexpr size_t kPagesKept = 4;
}

Table::Table(QObject *parent) : Dataset(parent) {}

QList<FieldDef> Table::openCursor()
{
    if (m_componentName.isEmpty())
        throw Error(QStringLiteral("Missing TableName property"));
    Database &db = database();
    m_storeName = db.tableName(m_componentName);
    QSqlDatabase conn = db.connection();
    const QList<FieldDef> defs = db.dialect().tableFields(conn, m_storeName);
    loadRowIds();
    return defs;
}

void Table::closeCursor()
{
    m_pageQuery.reset();
    m_rowIds.clear();
    m_rowIds.shrink_to_fit();
    dropPages();
}

QString Table::selectList() const
{
    const Dialect &d = database().dialect();
    QStringList cols{d.rowIdColumn()};
    for (const auto &f : Fields())
        cols << d.quote(f->def().column());
    return cols.join(QLatin1Char(','));
}

void Table::loadRowIds()
{
    Database &db = database();
    const Dialect &d = db.dialect();
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                              .arg(d.rowIdColumn(), d.quote(m_storeName)));
    m_rowIds.clear();
    while (q.next())
        m_rowIds.push_back(q.value(0).toLongLong());
    q.finish();
    dropPages();
}

int Table::indexOfRowId(qint64 rowId) const
{
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    if (it == m_rowIds.end() || *it != rowId)
        return -1;
    return int(it - m_rowIds.begin());
}

Table::Page &Table::page(int number)
{
    // A walk reads every field of one page before it moves on: the page in front is the
    // one asked for nearly every time.
    if (!m_pages.empty() && m_pages.front().number == number)
        return m_pages.front();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->number == number) {
            m_pages.splice(m_pages.begin(), m_pages, it);
            return m_pages.front();
        }
    }
    const int first = number * kPageSize;
    const int last = std::min<int>(first + kPageSize, int(m_rowIds.size())) - 1;
    Database &db = database();
    const Dialect &d = db.dialect();
    if (m_pageQuery && m_pageSession != db.session())
        m_pageQuery.reset();
    if (!m_pageQuery) {
        m_pageSession = db.session();
        m_pageQuery = std::make_unique<QSqlQuery>(db.connection());
        m_pageQuery->setForwardOnly(true);
        if (!m_pageQuery->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ? ORDER BY %3")
                              .arg(selectList(), d.quote(m_storeName), d.rowIdColumn())))
            throw Error(m_pageQuery->lastError().text());
    }
    QSqlQuery &q = *m_pageQuery;
    q.bindValue(0, m_rowIds[first]);
    q.bindValue(1, m_rowIds[last]);
    if (!q.exec())
        throw Error(q.lastError().text());
    Page p{number, {}};
    p.rows.resize(size_t(last - first + 1));
    const auto &fields = Fields();
    int at = first;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        while (at <= last && m_rowIds[at] < id)
            ++at; // removed by another writer since we read the ids: it stays empty
        if (at > last)
            break;
        if (m_rowIds[at] != id)
            continue; // added by another writer: seen after the next Refresh
        QVariantList &row = p.rows[size_t(at - first)];
        row.reserve(int(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i)
            row.append(d.fromStore(q.value(int(i) + 1), fields[i]->DataType()));
        ++at;
    }
    q.finish();
    for (QVariantList &row : p.rows)
        while (row.size() < int(fields.size()))
            row.append(QVariant());
    m_pages.push_front(std::move(p));
    if (m_pages.size() > kPagesKept)
        m_pages.pop_back();
    return m_pages.front();
}

const QVariantList &Table::storeRow(int index)
{
    Page &p = page(index / kPageSize);
    return p.rows[size_t(index - p.number * kPageSize)];
}

bool Table::storeLocate(int fieldIndex, const QVariant &value, int *index)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    const QString column = d.quote(Fields()[size_t(fieldIndex)]->def().column());
    const QString where = value.isNull() ? QStringLiteral("%1 IS NULL").arg(column)
                                         : QStringLiteral("%1 = ?").arg(column);
    QVariantList binds;
    if (!value.isNull())
        binds << d.toStore(value, Fields()[size_t(fieldIndex)]->DataType());
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1")
                              .arg(d.rowIdColumn(), d.quote(m_storeName), where),
                          binds);
    while (q.next()) {
        const int at = indexOfRowId(q.value(0).toLongLong());
        if (at >= 0) {
            q.finish();
            *index = at;
            return true;
        }
    }
    return false;
}

int Table::storeRefresh(int current)
{
    const qint64 currentId = current >= 0 && current < int(m_rowIds.size()) ? m_rowIds[current] : -1;
    loadRowIds();
    if (m_rowIds.empty())
        return -1;
    if (currentId < 0)
        return 0;
    // The same record, or the one that now stands in its place.
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), currentId);
    if (it == m_rowIds.end())
        return int(m_rowIds.size()) - 1;
    return int(it - m_rowIds.begin());
}

int Table::storeInsert(const QVariantList &values)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    QStringList columns;
    QVariantList binds;
    const auto &fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->ReadOnly())
            continue;
        columns << fields[i]->def().column();
        binds << d.toStore(values.value(int(i)), fields[i]->DataType());
    }
    QSqlQuery q = db.exec(d.insertSql(m_storeName, columns), binds);
    const qint64 id = d.insertedRowId(q);
    q.finish();
    dropPages();
    // A new row id is larger than every other, so the record goes to the end.
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), id);
    const int at = int(it - m_rowIds.begin());
    m_rowIds.insert(it, id);
    return at;
}

void Table::storeUpdate(int index, const QVariantList &values)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    QStringList sets;
    QVariantList binds;
    const auto &fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->ReadOnly())
            continue;
        sets << d.quote(fields[i]->def().column()) + QStringLiteral("=?");
        binds << d.toStore(values.value(int(i)), fields[i]->DataType());
    }
    binds << m_rowIds[size_t(index)];
    QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                              .arg(d.quote(m_storeName), sets.join(QLatin1Char(',')), d.rowIdColumn()),
                          binds);
    const int affected = q.numRowsAffected();
    q.finish();
    dropPages();
    if (affected == 0)
        throw Error(QStringLiteral("Record/Key deleted."));
}

void Table::storeDelete(int index)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    QSqlQuery q = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2=?")
                              .arg(d.quote(m_storeName), d.rowIdColumn()),
                          {m_rowIds[size_t(index)]});
    q.finish();
    m_rowIds.erase(m_rowIds.begin() + index);
    dropPages();
}

int Table::deleteWhere(const QString &fieldName, const QVariant &value)
{
    checkActive();
    checkBrowseMode();
    const Field *field = FieldByName(fieldName);
    Database &db = database();
    const Dialect &d = db.dialect();
    QSqlQuery q = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                              .arg(d.quote(m_storeName), d.quote(field->def().column())),
                          {d.toStore(coerce(field->def(), value), field->DataType())});
    const int removed = q.numRowsAffected();
    q.finish();
    Refresh();
    return removed;
}

} // namespace db

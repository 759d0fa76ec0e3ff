/*
 * Presents a table as records numbered from 0 in row id order, without loading it whole. Records
 * are read in pages of kPageSize and a few pages are kept, the last used in front; m_after
 * remembers the row id just before a page, so that it can be read by key. Reading goes from index
 * to page to row, while changes go to the store by row id and then drop the pages they made stale.
 * The count is worked out only when asked for or when a short page shows the end.
 */
#include "table.h"

#include "database.h"
#include "error.h"

#include <QSqlError>

#include <algorithm>
#include <limits>

namespace db {

namespace {
constexpr size_t kPagesKept = 4;
// Lower than the row ids in use, so "row id > ?" with this bound begins at the first record.
constexpr qint64 kBeforeFirst = std::numeric_limits<qint64>::min();
} // namespace

Table::Table(QObject *parent) : Dataset(parent) {}

QList<FieldDef> Table::openCursor()
{
    if (m_componentName.isEmpty())
        throw Error(QStringLiteral("Missing TableName property"));
    Database &db = database();
    // Kept for the statements of the other methods, so it must be set before any page is read.
    m_storeName = db.tableName(m_componentName);
    const QList<FieldDef> defs = db.tableFields(m_storeName);
    forgetAll();
    return defs;
}

void Table::closeCursor()
{
    forgetAll();
    // Its length follows the fields, which may differ at the next opening.
    m_gone.clear();
}

void Table::forgetAll()
{
    m_heldIndex = -1;
    m_count.reset();
    m_pages.clear();
    m_after.clear();
    // Page 0 always has a key to start from, so it is never read by offset; page() relies on this.
    m_after.emplace(0, kBeforeFirst);
}

// Drops the page that holds index and those after it. The key of that page itself stays, as the
// records before it did not move: with pages of 100, index 250 drops pages 2 and up but keeps the
// keys of 0 to 2.
void Table::forgetFrom(int index)
{
    const int number = std::max(index, 0) / kPageSize;
    std::erase_if(m_pages, [number](const Page &p) { return p.number >= number; });
    m_after.erase(m_after.upper_bound(number), m_after.end());
}

QString Table::selectList() const
{
    const Dialect &d = database().dialect();
    // The row id comes first, which puts field i in column i + 1; readPage counts on this.
    QStringList cols{d.rowIdColumn()};
    for (const auto &f : Fields())
        cols << d.quote(f->def().column());
    return cols.join(QLatin1Char(','));
}

int Table::storeCount() const
{
    if (!m_count) {
        Database &db = database();
        QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.dialect().quote(m_storeName)));
        m_count = q.next() ? q.value(0).toInt() : 0;
        q.finish();
    }
    return *m_count;
}

// Without a known count this reads the record's page and not a COUNT over the whole table, so a
// walk to the next record stays cheap.
bool Table::storeHas(int index)
{
    if (index < 0)
        return false;
    if (m_count)
        return index < *m_count;
    return size_t(index % kPageSize) < page(index / kPageSize).size();
}

// Returns a reference into the list. It holds only until the page is dropped, by a change or by
// later calls that bring in other pages.
Table::Page &Table::page(int number)
{
    // A walk reads every field of one page before it moves on: the page in front is the
    // one asked for nearly every time.
    if (!m_pages.empty() && m_pages.front().number == number)
        return m_pages.front();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->number == number) {
            // Moves the node itself, so nothing is copied and references to the page stay good.
            m_pages.splice(m_pages.begin(), m_pages, it);
            return m_pages.front();
        }
    }
    const QString from = database().dialect().quote(m_storeName);
    const QString rowId = database().dialect().rowIdColumn();
    Page p{number, {}, {}};
    m_width = int(Fields().size());
    // Each page is a statement of its own: a walk holds no snapshot of the store between
    // two pages, so it keeps no writer of another process waiting.
    if (const auto known = m_after.find(number); known != m_after.end()) {
        readPage(p, QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                        .arg(selectList(), from, rowId).arg(kPageSize),
                 known->second);
    } else {
        // Far from any page read so far: counted from the start, with the record before the
        // page so that the page after it can be read by key again.
        readPage(p, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT %4 OFFSET ?")
                        .arg(selectList(), from, rowId).arg(kPageSize + 1),
                 qint64(number) * kPageSize - 1);
        if (!p.rowIds.empty()) {
            m_after[number] = p.rowIds.front();
            p.rowIds.erase(p.rowIds.begin());
            p.values.remove(0, m_width);
        }
    }
    // A full page gives the key of the next one. A shorter one is the end of the table: page 2 of
    // 100 with 37 records makes 237. An empty page tells the count only if the record before it
    // was seen or it is page 0; otherwise it may lie far past the end.
    if (p.size() == size_t(kPageSize))
        m_after[number + 1] = p.rowIds.back();
    else if (!m_count && (p.size() > 0 || number == 0 || m_after.count(number)))
        m_count = number * kPageSize + int(p.size());
    m_pages.push_front(std::move(p));
    // The last in the list is the one unused for longest.
    if (m_pages.size() > kPagesKept)
        m_pages.pop_back();
    return m_pages.front();
}

void Table::readPage(Page &p, const QString &sql, qint64 bound)
{
    QList<FieldType> types;
    QList<int> columns; // after the row id
    for (const auto &f : Fields()) {
        types.append(f->DataType());
        columns.append(int(columns.size()) + 1);
    }
    // One more than a page, for the extra record of a read by offset.
    p.rowIds.reserve(kPageSize + 1);
    p.values.reserve(qsizetype(kPageSize + 1) * types.size());
    Database &db = database();
    QSqlQuery q = db.exec(sql, {bound});
    // Column 0 is the key column, so each row adds one entry to rowIds and one value for each
    // field to values.
    db.dialect().readResult(q, types, columns, {0}, p.values, p.rowIds);
}

qint64 Table::rowIdAt(int index)
{
    if (index < 0)
        return -1;
    const Page &p = page(index / kPageSize);
    const size_t at = size_t(index % kPageSize);
    return at < p.rowIds.size() ? p.rowIds[at] : -1;
}

// For a row id that is not in the table this gives the place where it would stand: among 3, 5 and
// 9, row id 5 gives 1 and 6 gives 2. storeRefresh uses that for a record that has gone.
int Table::indexOfRowId(qint64 rowId)
{
    for (const Page &p : m_pages) {
        // Pages are in row id order, so a binary search will do.
        const auto it = std::lower_bound(p.rowIds.begin(), p.rowIds.end(), rowId);
        if (it != p.rowIds.end() && *it == rowId)
            return p.number * kPageSize + int(it - p.rowIds.begin());
    }
    Database &db = database();
    const Dialect &d = db.dialect();
    QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 < ?")
                              .arg(d.quote(m_storeName), d.rowIdColumn()),
                          {rowId});
    const int before = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return before;
}

// The pointer leads into a kept page, so it must not be held across calls that may drop that page.
const QVariant *Table::storeRow(int index)
{
    const Page &p = page(index / kPageSize);
    const size_t at = size_t(index % kPageSize);
    if (at < p.size())
        return p.values.constData() + at * size_t(m_width);
    // Counted, then removed by another writer before its page was read.
    while (m_gone.size() < qsizetype(Fields().size()))
        m_gone.append(QVariant());
    return m_gone.constData();
}

bool Table::storeLocate(int fieldIndex, const QVariant &value, int *index)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    const QString column = d.quote(Fields()[size_t(fieldIndex)]->def().column());
    // "= NULL" is never true in SQL, so a null needs its own condition and binds nothing.
    const QString where = value.isNull() ? QStringLiteral("%1 IS NULL").arg(column)
                                         : QStringLiteral("%1 = ?").arg(column);
    QVariantList binds;
    if (!value.isNull())
        binds << d.toStore(value, Fields()[size_t(fieldIndex)]->DataType());
    // MIN rather than ORDER BY ... LIMIT 1: the store may then look the value up in an index.
    QSqlQuery q = db.exec(QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3")
                              .arg(d.rowIdColumn(), d.quote(m_storeName), where),
                          binds);
    // MIN over no records still returns one row, holding null; that null is the sign of no match.
    const QVariant found = q.next() ? q.value(0) : QVariant();
    q.finish();
    if (found.isNull())
        return false;
    const qint64 id = found.toLongLong();
    *index = indexOfRowId(id);
    return true;
}

int Table::storeRefresh(int current)
{
    // Asked before the pages are forgotten: afterwards the same index may stand for another
    // record.
    const qint64 currentId = rowIdAt(current);
    forgetAll();
    if (!storeHas(0))
        return -1;
    if (currentId < 0)
        return 0;
    // The same record, or the one that now stands in its place.
    const int at = indexOfRowId(currentId);
    // When the record was the last and has gone, its place lies past the end, and the new last
    // record is taken.
    return storeHas(at) ? at : storeCount() - 1;
}

int Table::storeInsert(const QVariantList &values)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    QStringList columns;
    QVariantList binds;
    const auto &fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // Read-only fields are left out of the statement, so the store gives them their values.
        if (fields[i]->ReadOnly())
            continue;
        columns << fields[i]->def().column();
        binds << d.toStore(values.value(int(i)), fields[i]->DataType());
    }
    QSqlQuery q = db.exec(d.insertSql(m_storeName, columns), binds);
    const qint64 id = d.insertedRowId(q);
    q.finish();
    int at = indexOfRowId(id);
    // The records from here on have moved up by one, so their pages no longer fit their numbers;
    // earlier pages stay.
    forgetFrom(at);
    if (m_count)
        ++*m_count;
    // Read its page now, and take the record's place from it: the cursor and the page then
    // agree even where another writer's records were counted differently.
    const Page &p = page(at / kPageSize);
    const auto it = std::lower_bound(p.rowIds.begin(), p.rowIds.end(), id);
    if (it != p.rowIds.end() && *it == id)
        at = p.number * kPageSize + int(it - p.rowIds.begin());
    return at;
}

void Table::storeUpdate(int index, const QVariantList &values)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    // A row id fixed by storeHold goes before the page's, so the change reaches the record that
    // was held even if its page has been read anew since. The hold serves for one change only.
    const qint64 id = index == m_heldIndex ? m_heldRowId : rowIdAt(index);
    m_heldIndex = -1;
    QStringList sets;
    QVariantList binds;
    const auto &fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->ReadOnly())
            continue;
        sets << d.quote(fields[i]->def().column()) + QStringLiteral("=?");
        binds << d.toStore(values.value(int(i)), fields[i]->DataType());
    }
    // Bound last, because the WHERE mark follows those of the SET list.
    binds << id;
    QSqlQuery q = db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                              .arg(d.quote(m_storeName), sets.join(QLatin1Char(',')), d.rowIdColumn()),
                          binds);
    const int affected = q.numRowsAffected();
    q.finish();
    // An update moves no other record, so one page is enough and the count stays. It is dropped
    // before the check below, so after the error the next read shows the store as it is.
    std::erase_if(m_pages, [index](const Page &p) { return p.number == index / kPageSize; });
    // No row touched means the record is no longer in the store.
    if (affected == 0)
        throw Error(QStringLiteral("Record/Key deleted."));
}

void Table::storeDelete(int index)
{
    Database &db = database();
    const Dialect &d = db.dialect();
    const qint64 id = index == m_heldIndex ? m_heldRowId : rowIdAt(index);
    m_heldIndex = -1;
    QSqlQuery q = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2=?")
                              .arg(d.quote(m_storeName), d.rowIdColumn()),
                          {id});
    q.finish();
    // The records after it move down by one, which makes this page and the later ones stale.
    forgetFrom(index);
    if (m_count)
        *m_count = std::max(*m_count - 1, 0);
}

void Table::storeHold(int index)
{
    m_heldRowId = rowIdAt(index);
    // Without a record at index the hold is empty, and the change looks the row id up for itself.
    m_heldIndex = m_heldRowId < 0 ? -1 : index;
}

// Deletes in the store in one statement, without going through the records. It needs an open table
// with no edit under way, and a null value removes nothing, since "= NULL" matches no record.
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
    // The removed records may lie in any page, so all are forgotten and the cursor is placed anew.
    Refresh();
    return removed;
}

} // namespace db

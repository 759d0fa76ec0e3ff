#pragma once

#include "dataset.h"

#include <list>
#include <map>
#include <optional>

namespace db {

// A stored table read in its stored order (the store's row id). Nothing of the table is
// held but a few pages of records around the cursor: a page is read by its key (the row ids
// after the last one of the page before), so opening, walking and writing cost the same on
// a table of millions of records as on a small one. The record count is asked of the store
// only when someone needs it; positions and the count follow the store at each Refresh.
class Table : public Dataset
{
    Q_OBJECT

public:
    explicit Table(QObject *parent = nullptr);

    void setTableName(const QString &componentName) { m_componentName = componentName; }
    const QString &TableName() const { return m_componentName; }

    // Deletes every record whose field equals the value with one statement, then re-reads.
    int deleteWhere(const QString &fieldName, const QVariant &value);

    static constexpr int kPageSize = 1024;

protected:
    QList<FieldDef> openCursor() override;
    void closeCursor() override;
    int storeCount() const override;
    bool storeHas(int index) override;
    const QVariant *storeRow(int index) override;
    bool storeLocate(int fieldIndex, const QVariant &value, int *index) override;
    int storeRefresh(int current) override;
    int storeInsert(const QVariantList &values) override;
    void storeUpdate(int index, const QVariantList &values) override;
    void storeDelete(int index) override;
    void storeHold(int index) override;

private:
    struct Page
    {
        int number;
        std::vector<qint64> rowIds;
        QVariantList values; // the records one after another, a field's value each
        size_t size() const { return rowIds.size(); }
    };
    Page &page(int number);
    void readPage(Page &p, const QString &sql, qint64 bound);
    qint64 rowIdAt(int index);
    int indexOfRowId(qint64 rowId); // the number of records before it
    // Forgets what follows a change at this index: pages from its page on, and their keys.
    void forgetFrom(int index);
    void forgetAll();
    QString selectList() const;

    QString m_componentName;
    QString m_storeName;
    mutable std::optional<int> m_count;
    std::map<int, qint64> m_after; // page number -> the row id its first record follows
    std::list<Page> m_pages;       // most recently used first
    QVariantList m_gone;           // a record another writer removed since the count
    int m_width = 0;               // values per record
    // The record being edited, by its key: a re-read page may have moved it, where another
    // writer's earlier-numbered records became visible meanwhile.
    int m_heldIndex = -1;
    qint64 m_heldRowId = -1;
};

} // namespace db

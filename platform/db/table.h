#pragma once

#include "dataset.h"

#include <QHash>

#include <list>
#include <memory>
#include <QSqlQuery>

namespace db {

// A stored table read in its stored order. Only the row ids are held; records are
// fetched a page at a time as they are visited, so a large table opens cheaply.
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
    int storeCount() const override { return int(m_rowIds.size()); }
    const QVariantList &storeRow(int index) override;
    bool storeLocate(int fieldIndex, const QVariant &value, int *index) override;
    int storeRefresh(int current) override;
    int storeInsert(const QVariantList &values) override;
    void storeUpdate(int index, const QVariantList &values) override;
    void storeDelete(int index) override;

private:
    struct Page
    {
        int number;
        std::vector<QVariantList> rows;
    };
    void loadRowIds();
    int indexOfRowId(qint64 rowId) const; // -1 when absent
    Page &page(int number);
    QString selectList() const;
    void dropPages() { m_pages.clear(); }

    QString m_componentName;
    QString m_storeName;
    std::unique_ptr<QSqlQuery> m_pageQuery; // prepared once per opening and store session
    int m_pageSession = 0;
    std::vector<qint64> m_rowIds; // ascending: the stored order
    std::list<Page> m_pages;      // most recently used first
};

} // namespace db

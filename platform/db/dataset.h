#pragma once

#include "field.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace db {

class Database;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A navigational cursor over records with the platform's states and operations.
// Subclasses say where records come from (Table: a stored table; Query: a SELECT).
class Dataset : public QObject
{
    Q_OBJECT

public:
    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // The alias the dataset opens its store through; "yol" unless told otherwise.
    void setDatabaseName(const QString &alias) { m_alias = alias; }
    const QString &DatabaseName() const { return m_alias; }

    // Persistent field objects: when set, the dataset has exactly these fields in this
    // order, matched by name (any case) to the store's fields, and they exist while closed.
    void setFieldDefs(const QList<FieldDef> &defs);
    bool hasPersistentFields() const { return m_persistent; }

    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? Open() : Close(); }
    DataSetState State() const { return m_state; }

    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const; // 1-based, 0 when empty

    // Exact, case-sensitive search from the first record; true and positioned when found,
    // else the current record stays.
    bool Locate(const QString &fieldName, const QVariant &value);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    bool Modified() const { return m_modified; }
    virtual bool CanModify() const { return true; }

    Field *FieldByName(const QString &name) const; // throws when there is none
    Field *FindField(const QString &name) const;
    const std::vector<std::unique_ptr<Field>> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }

    // Row view for grids: rows in display order, the record being inserted included.
    int displayRowCount() const;
    int displayRow() const;
    QVariant displayValue(int row, int field);
    void moveToDisplayRow(int row);

    // Asks the bound controls to write what they hold into the fields (before a post).
    // Writers are called directly, not through a signal, so that their errors reach the caller.
    void UpdateRecord();
    void setRecordWriter(QObject *owner, std::function<void()> writer);
    void removeRecordWriter(QObject *owner);

    // The value of a field in the current record (the edit buffer while editing).
    QVariant fieldValue(int index) const;
    void setFieldValue(int index, const QVariant &value);

    Database &database() const;

Q_SIGNALS:
    void stateChanged();
    void fieldChanged(int index);
    void recordChanged();  // another record became current, or the current one was re-read
    void dataReset();      // the set of records changed (open, close, refresh, post, delete)
    void updateRecordRequested();

protected:
    // The store side of a dataset. Indexes count records of the store view, 0-based.
    virtual QList<FieldDef> openCursor() = 0; // returns the store's fields
    virtual void closeCursor() = 0;
    // The count may cost a pass over the store; storeHas() is what navigation asks.
    virtual int storeCount() const = 0;
    virtual bool storeHas(int index) { return index >= 0 && index < storeCount(); }
    // The record's values, one per store column.
    virtual const QVariant *storeRow(int index) = 0;
    virtual bool storeLocate(int fieldIndex, const QVariant &value, int *index) = 0;
    virtual int storeRefresh(int current) = 0; // returns the index of the same record
    // The record at this index is being edited: a store whose positions can move under other
    // writers keeps to that record until it is posted.
    virtual void storeHold(int) {}
    virtual int storeInsert(const QVariantList &values) = 0; // returns the new index
    virtual void storeUpdate(int index, const QVariantList &values) = 0;
    virtual void storeDelete(int index) = 0;

    void checkActive() const;
    void checkBrowseMode();
    void checkCanModify() const;
    const std::vector<int> &storeColumnOf() const { return m_storeColumn; }
    QList<FieldDef> fieldDefs() const;

private:
    void setState(DataSetState state);
    void resetFields(const QList<FieldDef> &defs);
    void clearPosition();
    void beginNewRecord(int displayAt);
    QVariantList currentStoreValues();

    QString m_alias = QStringLiteral("yol");
    mutable Database *m_database = nullptr;
    bool m_persistent = false;
    QList<FieldDef> m_persistentDefs;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_storeColumn; // field index -> column of the store row
    DataSetState m_state = DataSetState::Inactive;
    int m_current = -1;     // store index of the current record, -1 when empty
    int m_insertRow = -1;   // display row of the record being inserted
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    QVariantList m_buffer;  // the record being edited or inserted, in field order
    std::vector<std::pair<QObject *, std::function<void()>>> m_writers;
};

} // namespace db

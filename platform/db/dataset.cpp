#include "dataset.h"

#include "database.h"
#include "error.h"

namespace db {

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

Database &Dataset::database() const
{
    if (!m_database)
        m_database = &Database::forAlias(m_alias);
    return *m_database;
}

void Dataset::setFieldDefs(const QList<FieldDef> &defs)
{
    if (Active())
        throw Error(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_persistent = true;
    m_persistentDefs = defs;
    resetFields(defs);
}

void Dataset::resetFields(const QList<FieldDef> &defs)
{
    m_fields.clear();
    for (int i = 0; i < defs.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(this, i, defs.at(i)));
}

QList<FieldDef> Dataset::fieldDefs() const
{
    QList<FieldDef> defs;
    for (const auto &f : m_fields)
        defs.append(f->def());
    return defs;
}

void Dataset::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void Dataset::checkActive() const
{
    if (!Active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::checkCanModify() const
{
    if (!CanModify())
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
}

void Dataset::checkBrowseMode()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void Dataset::UpdateRecord()
{
    const auto writers = m_writers; // a writer may unbind itself
    for (const auto &w : writers)
        w.second();
    Q_EMIT updateRecordRequested();
}

void Dataset::setRecordWriter(QObject *owner, std::function<void()> writer)
{
    removeRecordWriter(owner);
    m_writers.emplace_back(owner, std::move(writer));
}

void Dataset::removeRecordWriter(QObject *owner)
{
    std::erase_if(m_writers, [owner](const auto &w) { return w.first == owner; });
}

void Dataset::Open()
{
    if (Active())
        return;
    m_database = nullptr; // the alias may point elsewhere since the last opening
    const QList<FieldDef> store = openCursor();
    QList<FieldDef> defs;
    m_storeColumn.clear();
    if (m_persistent) {
        for (const FieldDef &want : m_persistentDefs) {
            int column = -1;
            for (int c = 0; c < store.size(); ++c)
                if (store.at(c).name.compare(want.name, Qt::CaseInsensitive) == 0)
                    column = c;
            if (column < 0) {
                closeCursor();
                throw Error(QStringLiteral("Field '%1' not found").arg(want.name));
            }
            const FieldDef &have = store.at(column);
            if (want.type == FieldType::String && have.type == FieldType::String && have.size > 0
                && want.size > 0 && have.size != want.size) {
                closeCursor();
                throw Error(QStringLiteral("Field '%1' has size %2 in the store, not %3")
                                .arg(want.name).arg(have.size).arg(want.size));
            }
            FieldDef def = want;
            def.storeName = have.column();
            defs.append(def);
            m_storeColumn.push_back(column);
        }
        // Keep the same Field objects: windows hold pointers to them.
        for (int i = 0; i < defs.size(); ++i)
            *m_fields[i] = Field(this, i, defs.at(i));
    } else {
        for (int c = 0; c < store.size(); ++c) {
            defs.append(store.at(c));
            m_storeColumn.push_back(c);
        }
        resetFields(defs);
    }
    m_modified = false;
    m_state = DataSetState::Browse;
    clearPosition();
    Q_EMIT stateChanged();
    Q_EMIT dataReset();
}

void Dataset::Close()
{
    if (!Active())
        return;
    m_state = DataSetState::Inactive;
    m_buffer.clear();
    m_modified = false;
    m_insertRow = -1;
    closeCursor();
    if (!m_persistent)
        m_fields.clear();
    m_current = -1;
    m_bof = m_eof = true;
    Q_EMIT stateChanged();
    Q_EMIT dataReset();
}

void Dataset::clearPosition()
{
    m_current = storeHas(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
}

bool Dataset::IsEmpty() const
{
    checkActive();
    return !const_cast<Dataset *>(this)->storeHas(0) && m_state != DataSetState::Insert;
}

int Dataset::RecordCount() const
{
    checkActive();
    return storeCount();
}

int Dataset::RecNo() const
{
    if (!Active() || m_state == DataSetState::Insert)
        return 0;
    return m_current + 1;
}

void Dataset::First()
{
    checkBrowseMode();
    m_current = storeHas(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    Q_EMIT recordChanged();
}

void Dataset::Last()
{
    checkBrowseMode();
    m_current = storeCount() - 1;
    m_eof = true;
    m_bof = m_current < 0;
    Q_EMIT recordChanged();
}

void Dataset::MoveBy(int distance)
{
    checkBrowseMode();
    if (m_current < 0 && !storeHas(0)) {
        m_bof = m_eof = true;
        return;
    }
    const int target = m_current + distance;
    m_bof = target < 0;
    m_eof = target > m_current && !storeHas(target);
    if (m_bof)
        m_current = 0;
    else if (!m_eof)
        m_current = target;
    else if (distance > 1)
        m_current = storeCount() - 1;
    if (distance != 0)
        Q_EMIT recordChanged();
}

void Dataset::Next() { MoveBy(1); }
void Dataset::Prior() { MoveBy(-1); }

bool Dataset::Locate(const QString &fieldName, const QVariant &value)
{
    checkBrowseMode();
    const Field *field = FieldByName(fieldName);
    QVariant wanted;
    try {
        wanted = coerce(field->def(), value);
    } catch (const Error &) {
        return false; // a value the field cannot hold matches no record
    }
    int index = -1;
    if (!storeLocate(m_storeColumn[field->index()], wanted, &index))
        return false;
    m_current = index;
    m_bof = m_eof = false;
    Q_EMIT recordChanged();
    return true;
}

QVariantList Dataset::currentStoreValues()
{
    QVariantList values;
    values.reserve(int(m_fields.size()));
    if (m_current < 0) {
        for (size_t i = 0; i < m_fields.size(); ++i)
            values.append(QVariant());
        return values;
    }
    const QVariant *row = storeRow(m_current);
    for (size_t i = 0; i < m_fields.size(); ++i)
        values.append(row[m_storeColumn[i]]);
    return values;
}

void Dataset::Edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    checkCanModify();
    if (!storeHas(0)) { // nothing to edit: the platform starts a new record
        Insert();
        return;
    }
    m_buffer = currentStoreValues();
    storeHold(m_current);
    m_modified = false;
    setState(DataSetState::Edit);
}

void Dataset::beginNewRecord(int displayAt)
{
    m_buffer.clear();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_buffer.append(QVariant());
    m_modified = false;
    m_insertRow = displayAt;
    setState(DataSetState::Insert);
    Q_EMIT dataReset();
}

void Dataset::Insert()
{
    checkBrowseMode();
    checkCanModify();
    beginNewRecord(std::max(m_current, 0));
}

void Dataset::Append()
{
    checkBrowseMode();
    checkCanModify();
    beginNewRecord(storeCount());
}

void Dataset::Post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    UpdateRecord();
    if (m_state == DataSetState::Insert) {
        m_current = storeInsert(m_buffer);
        m_insertRow = -1;
    } else {
        storeUpdate(m_current, m_buffer);
    }
    m_buffer.clear();
    m_modified = false;
    m_bof = m_eof = false;
    setState(DataSetState::Browse);
    Q_EMIT dataReset();
}

void Dataset::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const bool wasInsert = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_modified = false;
    m_insertRow = -1;
    setState(DataSetState::Browse);
    if (wasInsert)
        Q_EMIT dataReset();
    else
        Q_EMIT recordChanged();
}

void Dataset::Delete()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    checkCanModify();
    if (!storeHas(0))
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_buffer.clear();
    m_modified = false;
    storeDelete(m_current);
    // The record after it takes its place; after the last one, the one before.
    if (!storeHas(m_current))
        m_current = m_current > 0 && storeHas(m_current - 1) ? m_current - 1
                    : storeHas(0)                             ? storeCount() - 1
                                                              : -1;
    m_bof = m_current < 0;
    m_eof = m_current < 0;
    m_state = DataSetState::Browse;
    Q_EMIT stateChanged();
    Q_EMIT dataReset();
}

void Dataset::Refresh()
{
    checkBrowseMode();
    m_current = storeRefresh(m_current);
    m_bof = m_eof = m_current < 0;
    Q_EMIT dataReset();
}

Field *Dataset::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field *Dataset::FieldByName(const QString &name) const
{
    if (Field *f = FindField(name))
        return f;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant Dataset::fieldValue(int index) const
{
    if (index < 0 || index >= int(m_fields.size()) || !Active())
        return {};
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.value(index);
    if (m_current < 0)
        return {};
    return const_cast<Dataset *>(this)->storeRow(m_current)[m_storeColumn[index]];
}

void Dataset::setFieldValue(int index, const QVariant &value)
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    m_buffer[index] = value;
    m_modified = true;
    Q_EMIT fieldChanged(index);
}

int Dataset::displayRowCount() const
{
    if (!Active())
        return 0;
    return storeCount() + (m_state == DataSetState::Insert ? 1 : 0);
}

int Dataset::displayRow() const
{
    if (!Active())
        return -1;
    if (m_state == DataSetState::Insert)
        return m_insertRow;
    return m_current;
}

QVariant Dataset::displayValue(int row, int field)
{
    if (!Active() || field < 0 || field >= int(m_fields.size()))
        return {};
    int index = row;
    if (m_state == DataSetState::Insert) {
        if (row == m_insertRow)
            return m_buffer.value(field);
        if (row > m_insertRow)
            --index;
    } else if (m_state == DataSetState::Edit && row == m_current) {
        return m_buffer.value(field);
    }
    if (!storeHas(index))
        return {};
    return storeRow(index)[m_storeColumn[field]];
}

void Dataset::moveToDisplayRow(int row)
{
    checkActive();
    if (row == displayRow())
        return;
    int index = row;
    if (m_state == DataSetState::Insert && row > m_insertRow)
        --index; // leaving the new record posts or drops it first
    checkBrowseMode();
    const int count = storeCount();
    if (count == 0)
        return;
    m_current = std::clamp(index, 0, count - 1);
    m_bof = m_eof = false;
    Q_EMIT recordChanged();
}

} // namespace db

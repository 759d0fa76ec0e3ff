#include "datasetmodel.h"

#include "fieldinput.h"

#include "datasource.h"

#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/forms/handler.h"

namespace dbc {

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

db::Dataset *DatasetModel::dataset() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void DatasetModel::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    bind();
}

void DatasetModel::bind()
{
    if (m_source) {
        // The dataset announces changes after making them; rows are counted again only on
        // a reset, so a view never asks for rows that are announced but not yet there.
        connect(m_source, &DataSource::dataSetChanged, this, &DatasetModel::rebuild);
        connect(m_source, &DataSource::dataReset, this, &DatasetModel::rebuild);
        connect(m_source, &DataSource::recordChanged, this, [this] {
            refreshRows();
            Q_EMIT cursorMoved();
        });
        connect(m_source, &DataSource::stateChanged, this, [this] {
            if (m_rowCount > 0)
                Q_EMIT headerDataChanged(Qt::Vertical, 0, m_rowCount - 1);
        });
        connect(m_source, &DataSource::fieldChanged, this, [this](int fieldIndex) {
            const db::Dataset *ds = dataset();
            const int row = ds ? ds->displayRow() : -1;
            if (row < 0 || row >= m_rowCount)
                return;
            for (int c = 0; c < int(m_fieldIndex.size()); ++c)
                if (m_fieldIndex[size_t(c)] == fieldIndex)
                    Q_EMIT dataChanged(index(row, c), index(row, c));
        });
        connect(m_source, &QObject::destroyed, this, &DatasetModel::rebuild);
    }
    rebuild();
}

void DatasetModel::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    rebuild();
}

static bool sameColumns(const QList<GridColumn> &a, const QList<GridColumn> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].fieldName != b[i].fieldName || a[i].title != b[i].title
            || a[i].width != b[i].width)
            return false;
    return true;
}

void DatasetModel::rebuild()
{
    beginResetModel();
    const QList<GridColumn> before = m_active;
    const db::Dataset *ds = dataset();
    m_active.clear();
    m_fieldIndex.clear();
    if (m_columns.isEmpty()) {
        if (ds) {
            for (const auto &f : ds->Fields()) {
                m_active.append({f->FieldName(), f->FieldName(), 0});
                m_fieldIndex.push_back(f->index());
            }
        }
    } else {
        m_active = m_columns;
        for (const GridColumn &c : std::as_const(m_columns)) {
            const db::Field *f = ds ? ds->FindField(c.fieldName) : nullptr;
            m_fieldIndex.push_back(f ? f->index() : -1);
        }
    }
    m_rowCount = ds ? ds->displayRowCount() : 0;
    endResetModel();
    if (!sameColumns(before, m_active))
        Q_EMIT columnsChanged();
    Q_EMIT cursorMoved();
}

void DatasetModel::refreshRows()
{
    if (m_rowCount == 0 || m_active.isEmpty())
        return;
    Q_EMIT dataChanged(index(0, 0), index(m_rowCount - 1, int(m_active.size()) - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, 0, m_rowCount - 1);
}

db::Field *DatasetModel::fieldAt(int column) const
{
    const db::Dataset *ds = dataset();
    if (!ds || column < 0 || column >= int(m_fieldIndex.size()))
        return nullptr;
    const int i = m_fieldIndex[size_t(column)];
    if (i < 0 || i >= ds->FieldCount())
        return nullptr;
    return ds->Fields()[size_t(i)].get();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_active.size());
}

static bool isNumeric(db::FieldType type)
{
    return type == db::FieldType::Integer || type == db::FieldType::Float
           || type == db::FieldType::AutoInc;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    db::Dataset *ds = dataset();
    const db::Field *f = fieldAt(index.column());
    if (!ds || !f || !ds->Active())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        try {
            return fieldText(*f, ds->displayValue(index.row(), f->index()));
        } catch (const db::Error &) {
            return {}; // painting cannot report; the next action on the dataset will
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (isNumeric(f->DataType()) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_active.size() ? m_active[section].title : QVariant();
    const db::Dataset *ds = dataset();
    if (!ds || section != ds->displayRow())
        return QString();
    switch (ds->State()) {
    case db::DataSetState::Edit: return QStringLiteral("I");
    case db::DataSetState::Insert: return QStringLiteral("*");
    default: return QStringLiteral(">");
    }
}

bool DatasetModel::canEdit(int column) const
{
    const db::Dataset *ds = dataset();
    const db::Field *f = fieldAt(column);
    return !m_readOnly && ds && ds->Active() && ds->CanModify() && f && !f->ReadOnly()
           && (m_source->AutoEdit() || m_source->editing());
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (canEdit(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::writeCell(int row, int column, const QString &text)
{
    db::Dataset *ds = dataset();
    if (!ds || !canEdit(column))
        return false;
    // An editor closed without a change must not put the record into edit.
    if (!m_source->editing() && data(index(row, column), Qt::EditRole).toString() == text)
        return false;
    if (row != ds->displayRow())
        ds->moveToDisplayRow(row);
    if (!m_source->Edit())
        return false;
    db::Field *f = fieldAt(column);
    if (!f)
        return false;
    setFieldText(*f, text);
    return true;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const int row = index.row();
    const int column = index.column();
    bool written = false;
    forms::guard([&] { written = writeCell(row, column, value.toString()); });
    return written;
}

} // namespace dbc

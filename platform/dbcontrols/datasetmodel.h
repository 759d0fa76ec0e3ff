#pragma once

#include "datasource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <vector>

namespace db {
class Dataset;
class Field;
} // namespace db

namespace dbc {

class DataSource;

// A column of a grid: the field it shows and its title. A width of 0 is taken from the
// field's display size.
struct GridColumn
{
    QString fieldName;
    QString title;
    int width = 0; // pixels
};

// The dataset's display rows as a table. Rows follow the dataset (the record being
// inserted included); a cell written through setData puts the dataset into edit.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DatasetModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    db::Dataset *dataset() const;

    // With no column list every field is a column, titled with its name.
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // The field of a column; null when the dataset has no such field (or none is open).
    db::Field *fieldAt(int column) const;
    // The columns in use now: the list given, or one per field.
    QList<GridColumn> activeColumns() const { return m_active; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool canEdit(int column) const;
    // Puts the text of a cell into its field, moving the cursor to the row and putting the
    // dataset into edit first. Returns whether the field was written; errors propagate.
    bool writeCell(int row, int column, const QString &text);

Q_SIGNALS:
    // The dataset's cursor may stand on another display row; emitted after the rows are
    // up to date.
    void cursorMoved();
    // The set of columns changed (another dataset, fields, or column list).
    void columnsChanged();

private:
    void bind();
    void rebuild();
    void refreshRows();
    void refreshRow(int row);

    QPointer<DataSource> m_source;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_active;
    std::vector<int> m_fieldIndex; // column -> field index, -1 when missing
    int m_rowCount = 0;
    bool m_readOnly = false;
};

} // namespace dbc

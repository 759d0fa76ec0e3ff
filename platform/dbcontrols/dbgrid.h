#pragma once

#include "datasetmodel.h"

#include <QPointer>
#include <QTableView>

#include <functional>

namespace dbc {

class DataSource;

// A grid of the dataset's records whose current row is the dataset's cursor. Leaving an
// edited row posts it the way the dataset posts before any move; Insert starts a record,
// Down on the last row appends one, Esc cancels.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_model->dataSource(); }

    // Field name and title per column; an empty list shows every field under its name.
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const { return m_model->columns(); }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_model->isReadOnly(); }

    DatasetModel *datasetModel() const { return m_model; }
    // The field shown in a column, or in the current column.
    db::Field *columnField(int column) const { return m_model->fieldAt(column); }
    db::Field *selectedField() const { return m_model->fieldAt(currentIndex().column()); }

    // The window's key-press handler: sees each key pressed in the grid or in its cell editor
    // before either acts on it; returning true keeps the key from them.
    void setKeyPressHandler(std::function<bool(QKeyEvent *)> handler);

    static constexpr int kRowHeight = 17;

Q_SIGNALS:
    void cellClicked(int column);
    // A click on a row's indicator (the row has become current where it could).
    void indicatorClicked(int row);
    void keyPressed(int key);
    void keyReleased(int key);
    void entered();
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void syncCurrent();
    void applyColumnWidths();
    int columnWidthFor(int column) const;
    bool canAppend() const;
    bool editorOpen() const { return state() == QAbstractItemView::EditingState; }
    void writeEditor();
    void onFocusChanged(QWidget *old, QWidget *now);
    bool windowKeyPress(QKeyEvent *event);

    DatasetModel *m_model;
    QPointer<DataSource> m_source;
    int m_column = 0;      // the column to keep when the cursor moves
    bool m_syncing = false; // the view follows the dataset; no move back
    bool m_focusWithin = false;
    std::function<bool(QKeyEvent *)> m_keyPressHandler;
};

} // namespace dbc

#include "dbgrid.h"

#include "datasource.h"
#include "fieldinput.h"

#include "platform/db/dataset.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/formats.h"
#include "platform/forms/handler.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QStyledItemDelegate>

#include <functional>

namespace dbc {

namespace {

const char kColumnProperty[] = "dbcColumn";

// Cell editors behave like a bound edit: sized to the field, numbers filtered, and the
// first change puts the record into edit so that a post before the editor closes takes it.
class CellDelegate : public QStyledItemDelegate
{
public:
    CellDelegate(DatasetModel *model, std::function<void()> onEdited,
                 std::function<bool(QKeyEvent *)> onKey, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_onEdited(std::move(onEdited))
        , m_onKey(std::move(onKey))
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setProperty(kColumnProperty, index.column());
            const db::Field *f = m_model->fieldAt(index.column());
            if (f && f->DataType() == db::FieldType::String && f->Size() > 0)
                line->setMaxLength(f->Size());
            QObject::connect(line, &QLineEdit::textEdited, line, [this] { m_onEdited(); });
        }
        return editor;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(object);
        if (line && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The grid's window hears keys typed into a cell as it hears keys of the grid.
            if (m_onKey(key))
                return true;
            const db::Field *f = m_model->fieldAt(line->property(kColumnProperty).toInt());
            const bool selected = line->hasSelectedText();
            const int at = selected ? line->selectionStart() : line->cursorPosition();
            const int removed = selected ? int(line->selectedText().size()) : 0;
            for (const QChar c : key->text()) {
                if (f && c.isPrint()
                    && !isValidFieldChar(f->DataType(), line->text(), at, removed, c)) {
                    forms::Dialogs::instance().beep();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DatasetModel *m_model;
    std::function<void()> m_onEdited;
    std::function<bool(QKeyEvent *)> m_onKey;
};

} // namespace

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DatasetModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new CellDelegate(
        m_model,
        [this] {
            if (DataSource *source = m_model->dataSource())
                forms::guard([source] { source->Edit(); });
        },
        [this](QKeyEvent *event) { return windowKeyPress(event); }, this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // While rows are reset the view may pick a current cell of its own (the focus coming
    // back from a released editor picks the first); that is no move of the user's.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_syncing = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_syncing = false; });
    connect(m_model, &DatasetModel::cursorMoved, this, &DBGrid::syncCurrent);
    connect(m_model, &DatasetModel::columnsChanged, this, &DBGrid::applyColumnWidths);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT cellClicked(index.column()); });
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::onFocusChanged);
    // A press on a row's indicator makes that row current, keeping the column.
    connect(rows, &QHeaderView::sectionPressed, this, [this](int row) {
        const int columns = m_model->columnCount();
        if (row < 0 || row >= m_model->rowCount() || columns == 0)
            return;
        setCurrentIndex(m_model->index(row, std::clamp(m_column, 0, columns - 1)));
        syncCurrent();
    });
    connect(rows, &QHeaderView::sectionClicked, this,
            [this](int row) { Q_EMIT indicatorClicked(row); });
}

void DBGrid::setKeyPressHandler(std::function<bool(QKeyEvent *)> handler)
{
    m_keyPressHandler = std::move(handler);
}

bool DBGrid::windowKeyPress(QKeyEvent *event)
{
    if (!m_keyPressHandler || !m_keyPressHandler(event))
        return false;
    event->accept();
    return true;
}

void DBGrid::setDataSource(DataSource *source)
{
    if (m_source)
        m_source->removeRecordWriter(this);
    m_source = source;
    m_model->setDataSource(source);
    if (source)
        source->setRecordWriter(this, [this] { writeEditor(); });
}

void DBGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    if (readOnly && editorOpen()) {
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void DBGrid::writeEditor()
{
    // Before a post the text of an open cell editor belongs in the record too.
    if (!editorOpen())
        return;
    const QModelIndex index = currentIndex();
    const QWidget *editor = indexWidget(index);
    if (!editor)
        return;
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (!user.isValid())
        return;
    const db::Dataset *ds = m_model->dataset();
    if (!ds || index.row() != ds->displayRow())
        return;
    m_model->writeCell(index.row(), index.column(), user.read(editor).toString());
}

bool DBGrid::canAppend() const
{
    const db::Dataset *ds = m_model->dataset();
    return !isReadOnly() && ds && ds->Active() && ds->CanModify();
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base commits an open editor first, so the move below posts what was typed.
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    if (m_syncing || !current.isValid())
        return;
    db::Dataset *ds = m_model->dataset();
    if (!ds || !ds->Active() || current.row() == ds->displayRow())
        return;
    const int row = current.row();
    forms::guard([&] { ds->moveToDisplayRow(row); });
    // A failed post keeps the cursor; a posted insert may have moved rows.
    syncCurrent();
}

void DBGrid::syncCurrent()
{
    if (m_syncing)
        return;
    const db::Dataset *ds = m_model->dataset();
    const int row = ds && ds->Active() ? ds->displayRow() : -1;
    const int columns = m_model->columnCount();
    QItemSelectionModel *selection = selectionModel();
    m_syncing = true;
    if (editorOpen() && currentIndex().row() != row) {
        // The cursor went elsewhere by itself: what the editor held was taken by the
        // dataset's request before it moved, or was never a change.
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (row < 0 || row >= m_model->rowCount() || columns == 0) {
        if (currentIndex().isValid())
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    } else if (currentIndex().row() != row) {
        const QModelIndex want = m_model->index(row, std::clamp(m_column, 0, columns - 1));
        selection->setCurrentIndex(want, QItemSelectionModel::ClearAndSelect);
    } else if (!selection->isSelected(currentIndex())) {
        selection->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    }
    m_syncing = false;
    viewport()->update();
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    syncCurrent(); // the base selects the cell under the mouse even when the move failed
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (windowKeyPress(event))
        return;
    Q_EMIT keyPressed(event->key());
    if (editorOpen()) {
        QTableView::keyPressEvent(event);
        syncCurrent();
        return;
    }
    db::Dataset *ds = m_model->dataset();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (ds && ds->Active() && plain) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (canAppend()) {
                forms::guard([ds] { ds->Insert(); });
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert) {
                forms::guard([ds] { ds->Cancel(); });
                event->accept();
                return;
            }
            break; // the window may want it
        case Qt::Key_Down:
            if (ds->displayRow() >= m_model->rowCount() - 1) {
                // A new record nobody typed into stays the only one.
                if (ds->State() == db::DataSetState::Insert && !ds->Modified()) {
                    event->accept();
                    return;
                }
                if (canAppend()) {
                    forms::guard([ds] { ds->Append(); });
                    event->accept();
                    return;
                }
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
    syncCurrent();
}

void DBGrid::keyReleaseEvent(QKeyEvent *event)
{
    Q_EMIT keyReleased(event->key());
    QTableView::keyReleaseEvent(event);
}

void DBGrid::onFocusChanged(QWidget *old, QWidget *now)
{
    Q_UNUSED(old)
    const auto within = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    // A popup (a menu) or another application taking the focus is no leaving of the grid.
    if (!now || (now->window()->windowFlags() & Qt::Popup) == Qt::Popup)
        return;
    if (within(now) && !m_focusWithin) {
        m_focusWithin = true;
        Q_EMIT entered();
    } else if (!within(now) && m_focusWithin) {
        m_focusWithin = false;
        Q_EMIT exited();
    }
}

int DBGrid::columnWidthFor(int column) const
{
    const QList<GridColumn> columns = m_model->activeColumns();
    if (column < columns.size() && columns[column].width > 0)
        return columns[column].width;
    // A column is as wide as its field's value shown in full: text by its size in average
    // letters, numbers, dates and times by their widest form in digits.
    const QFontMetrics metrics = fontMetrics();
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    int text = 10 * metrics.averageCharWidth();
    if (const db::Field *f = m_model->fieldAt(column)) {
        switch (f->DataType()) {
        case db::FieldType::String:
            text = (f->Size() > 0 ? f->Size() : 20) * metrics.averageCharWidth();
            break;
        case db::FieldType::Integer:
        case db::FieldType::AutoInc: text = 7 * digit; break;
        case db::FieldType::Float: text = 10 * digit; break;
        case db::FieldType::Date:
            text = metrics.horizontalAdvance(forms::dateText(QDate(2000, 12, 28)));
            break;
        case db::FieldType::Time:
            text = metrics.horizontalAdvance(forms::timeText(QTime(23, 59, 59)));
            break;
        }
    }
    const QString title = m_model->headerData(column, Qt::Horizontal).toString();
    const int titleWidth = horizontalHeader()->fontMetrics().horizontalAdvance(title);
    constexpr int kPadding = 8;
    return std::clamp(std::max(text, titleWidth) + kPadding, 24, 400);
}

void DBGrid::applyColumnWidths()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, columnWidthFor(c));
}

} // namespace dbc

#include "dbedit.h"

#include "datasource.h"
#include "fieldinput.h"

#include "platform/db/field.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QKeyEvent>

namespace dbc {

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    updateReadOnly();
}

void DBEdit::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    if (m_source) {
        disconnect(m_source, nullptr, this, nullptr);
        m_source->removeRecordWriter(this);
    }
    m_source = source;
    bind();
}

void DBEdit::setDataField(const QString &name)
{
    m_dataField = name;
    load();
    updateReadOnly();
}

void DBEdit::bind()
{
    if (m_source) {
        const auto reload = [this] {
            load();
            updateReadOnly();
        };
        connect(m_source, &DataSource::dataSetChanged, this, reload);
        connect(m_source, &DataSource::recordChanged, this, reload);
        connect(m_source, &DataSource::dataReset, this, reload);
        connect(m_source, &DataSource::stateChanged, this, [this] {
            // Going into edit keeps what is being typed; leaving it shows the stored value.
            if (!m_source->editing())
                load();
            updateReadOnly();
        });
        connect(m_source, &DataSource::fieldChanged, this, [this](int index) {
            if (const db::Field *f = field(); f && f->index() == index)
                load();
        });
        m_source->setRecordWriter(this, [this] { updateRecord(); });
        connect(m_source, &QObject::destroyed, this, [this] {
            load();
            updateReadOnly();
        });
    }
    load();
    updateReadOnly();
}

db::Field *DBEdit::field() const
{
    if (!m_source || !m_source->DataSet() || m_dataField.isEmpty())
        return nullptr;
    return m_source->DataSet()->FindField(m_dataField);
}

void DBEdit::load()
{
    const db::Field *f = field();
    const bool sized = f && f->DataType() == db::FieldType::String && f->Size() > 0;
    setMaxLength(sized ? f->Size() : 32767);
    setText(f && m_source->active() ? fieldText(*f) : QString());
    // A value longer than the edit shows its beginning, not its end.
    setCursorPosition(0);
    m_textModified = false;
}

void DBEdit::reset()
{
    load();
}

void DBEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateReadOnly();
}

void DBEdit::updateReadOnly()
{
    const db::Field *f = field();
    const bool writable = f && !f->ReadOnly() && m_source->active() && m_source->canModify();
    QLineEdit::setReadOnly(m_readOnly || !writable);
}

bool DBEdit::beginEdit()
{
    if (isReadOnly() || !field())
        return false;
    bool editing = false;
    forms::guard([&] { editing = m_source->Edit(); });
    return editing;
}

bool DBEdit::acceptsCharacter(QChar c) const
{
    const db::Field *f = field();
    if (!f)
        return true;
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    const int removed = hasSelectedText() ? int(selectedText().size()) : 0;
    return isValidFieldChar(f->DataType(), text(), at, removed, c);
}

bool DBEdit::changesText(QKeyEvent *event) const
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    for (const auto sequence : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                QKeySequence::Redo, QKeySequence::DeleteEndOfWord,
                                QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
                                QKeySequence::DeleteCompleteLine}) {
        if (event->matches(sequence))
            return true;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_textModified) {
            reset();
            selectAll();
            event->accept();
            return;
        }
        break; // nothing to undo: the window may want the key
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_textModified) {
            if (!writeGuarded()) {
                event->accept(); // the text stays for correcting
                return;
            }
            selectAll();
        }
        break;
    default:
        break;
    }
    if (!isReadOnly() && changesText(event)) {
        const QString typed = event->text();
        if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete) {
            for (const QChar c : typed) {
                if (c.isPrint() && !acceptsCharacter(c)) {
                    forms::Dialogs::instance().beep();
                    event->accept();
                    return;
                }
            }
        }
        if (!beginEdit()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::onTextEdited()
{
    if (m_source && m_source->editing()) {
        m_textModified = true;
        return;
    }
    // Changed without a key press (pasted from the menu, dropped): start editing, keeping it.
    const QString typed = text();
    if (!beginEdit()) {
        load();
        return;
    }
    if (text() != typed)
        setText(typed);
    m_textModified = true;
}

bool DBEdit::writeGuarded()
{
    // An error box taking the focus must not write (and fail) a second time.
    if (m_writing || !m_textModified)
        return !m_textModified;
    m_writing = true;
    const bool written = forms::guard([this] { updateRecord(); });
    m_writing = false;
    return written;
}

void DBEdit::updateRecord()
{
    if (!m_textModified)
        return;
    db::Field *f = field();
    if (!f)
        return;
    setFieldText(*f, text());
    m_textModified = false;
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    // A context menu taking the focus is no leaving of the edit.
    if (event->reason() != Qt::PopupFocusReason)
        writeGuarded();
    QLineEdit::focusOutEvent(event);
}

} // namespace dbc

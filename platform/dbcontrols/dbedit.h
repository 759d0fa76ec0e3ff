#pragma once

#include <QLineEdit>
#include <QPointer>

namespace db {
class Field;
}

namespace dbc {

class DataSource;

// A one-line edit of one field of the current record. Typing puts the dataset into edit
// through the data source; the text goes into the field when the edit is left, on Enter,
// or when the dataset asks its controls before a post.
class DBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBEdit(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &name);
    const QString &DataField() const { return m_dataField; }

    // The bound field, looked up by name (any case); null while there is none.
    db::Field *field() const;

    // Read-only by choice; the edit is also read-only while its field cannot be changed.
    void setReadOnly(bool readOnly);
    bool isReadOnlyByChoice() const { return m_readOnly; }

    void setPasswordMode(bool on) { setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }
    bool passwordMode() const { return echoMode() == QLineEdit::Password; }

    // True while the text differs from what the field holds.
    bool isTextModified() const { return m_textModified; }

    // Writes the text into the field when it was changed. Errors propagate.
    void updateRecord();
    // Shows the field's value again, dropping what was typed.
    void reset();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void bind();
    void load();
    void updateReadOnly();
    bool beginEdit();
    bool acceptsCharacter(QChar c) const;
    bool changesText(QKeyEvent *event) const;
    bool writeGuarded();
    void onTextEdited();

    QPointer<DataSource> m_source;
    QString m_dataField;
    bool m_readOnly = false;
    bool m_textModified = false;
    bool m_writing = false;
};

} // namespace dbc

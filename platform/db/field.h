#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace db {

class Dataset;

enum class FieldType { String, Integer, Float, Date, Time, AutoInc };

// A field's definition: the name it is reached by, its type and, for text, its size.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, text fields only; 0 means unbounded
    QString storeName; // the column in the store; empty means same as name
    bool required = false; // NOT NULL when the table is made; nothing else reads it

    QString column() const { return storeName.isEmpty() ? name : storeName; }
};

QString fieldTypeName(FieldType type);

// Brings a value to the field's type: text cut to size, numbers parsed, dates read.
// Throws db::Error with the platform's conversion text when it cannot.
QVariant coerce(const FieldDef &def, const QVariant &value);

// One field of a dataset's current record.
class Field
{
public:
    Field(Dataset *dataset, int index, FieldDef def);

    const QString &FieldName() const { return m_def.name; }
    const FieldDef &def() const { return m_def; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    int index() const { return m_index; }
    bool ReadOnly() const { return m_def.type == FieldType::AutoInc; }
    Dataset *DataSet() const { return m_dataset; }

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;

    void setValue(const QVariant &value);
    void setAsString(const QString &value);
    void setAsInteger(int value);
    void setAsFloat(double value);
    void setAsDateTime(const QDateTime &value);
    void Clear();

    // The display text of a value of this field (dates as dd.MM.yyyy, times as HH:mm:ss).
    QString displayText(const QVariant &value) const;

private:
    Dataset *m_dataset;
    int m_index;
    FieldDef m_def;
};

} // namespace db

#include "field.h"

#include "convert.h"
#include "dataset.h"
#include "error.h"

namespace db {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::Time: return QStringLiteral("time");
    case FieldType::AutoInc: return QStringLiteral("autoinc");
    }
    return {};
}

// Text is stored as UTF-8: a NUL or half of a surrogate pair cannot be, and a size counts
// characters, so a cut never splits one.
static QString checkedText(QString s, int size)
{
    qsizetype characters = 0;
    for (qsizetype i = 0; i < s.size(); ++i, ++characters) {
        if (size > 0 && characters == size)
            return s.left(i);
        const QChar c = s.at(i);
        if (c.isNull())
            throw Error(QStringLiteral("A text may not contain a NUL character"));
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            throw Error(QStringLiteral("A text holds an invalid character"));
    }
    return s;
}

static bool isBlank(const QVariant &v)
{
    return v.isNull() || !v.isValid()
           || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

QVariant coerce(const FieldDef &def, const QVariant &value)
{
    switch (def.type) {
    case FieldType::String: {
        if (value.isNull() || !value.isValid())
            return {};
        QString s = value.typeId() == QMetaType::QDate ? dateToStr(value.toDate())
                    : value.typeId() == QMetaType::QTime ? timeToStr(value.toTime())
                                                          : value.toString();
        return checkedText(std::move(s), def.size);
    }
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (isBlank(value))
            return {};
        if (value.typeId() == QMetaType::QString)
            return strToInt(value.toString());
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            if (d != qRound(d))
                throw Error(QStringLiteral("'%1' is not a valid integer value").arg(d));
        }
        return value.toInt();
    case FieldType::Float:
        if (isBlank(value))
            return {};
        if (value.typeId() == QMetaType::QString)
            return strToFloat(value.toString());
        return value.toDouble();
    case FieldType::Date:
        if (isBlank(value))
            return {};
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return strToDate(value.toString());
    case FieldType::Time:
        if (isBlank(value))
            return {};
        if (value.typeId() == QMetaType::QTime)
            return value.toTime();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().time();
        return strToTime(value.toString());
    }
    return value;
}

Field::Field(Dataset *dataset, int index, FieldDef def)
    : m_dataset(dataset), m_index(index), m_def(std::move(def))
{}

QVariant Field::Value() const { return m_dataset->fieldValue(m_index); }

bool Field::IsNull() const { return Value().isNull(); }

QString Field::displayText(const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (m_def.type) {
    case FieldType::Date: return dateToStr(v.toDate());
    case FieldType::Time: return timeToStr(v.toTime());
    case FieldType::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

QString Field::AsString() const { return displayText(Value()); }

int Field::AsInteger() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return strToInt(v.toString());
    return v.toInt();
}

double Field::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return strToFloat(v.toString());
    return v.toDouble();
}

QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    switch (m_def.type) {
    case FieldType::Date: return v.isNull() ? QDateTime() : QDateTime(v.toDate(), QTime(0, 0));
    case FieldType::Time: return v.isNull() ? QDateTime() : QDateTime(QDate(1899, 12, 30), v.toTime());
    default: return v.toDateTime();
    }
}

void Field::setValue(const QVariant &value)
{
    if (ReadOnly())
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(m_def.name));
    m_dataset->setFieldValue(m_index, coerce(m_def, value));
}

void Field::setAsString(const QString &value) { setValue(value); }
void Field::setAsInteger(int value) { setValue(value); }
void Field::setAsFloat(double value) { setValue(value); }

void Field::setAsDateTime(const QDateTime &value)
{
    setValue(m_def.type == FieldType::Time ? QVariant(value.time()) : QVariant(value));
}

void Field::Clear() { setValue(QVariant()); }

} // namespace db

#include "fieldinput.h"

#include "platform/forms/formats.h"

namespace dbc {

bool isValidFieldChar(db::FieldType type, const QString &text, int at, int removed, QChar c)
{
    const bool integral = type == db::FieldType::Integer || type == db::FieldType::AutoInc;
    if (!integral && type != db::FieldType::Float)
        return true;
    if (c.isDigit())
        return true;
    const QString rest = text.left(at) + text.mid(at + removed);
    if (c == QLatin1Char('-'))
        return at == 0 && !rest.startsWith(QLatin1Char('-'));
    // Both separators: the operators type a comma, the store gives a point.
    if (type == db::FieldType::Float && (c == QLatin1Char('.') || c == QLatin1Char(',')))
        return !rest.contains(QLatin1Char('.')) && !rest.contains(QLatin1Char(','));
    return false;
}

QString fieldText(const db::Field &field, const QVariant &value)
{
    if (value.isNull())
        return field.displayText(value);
    switch (field.DataType()) {
    case db::FieldType::Date:
        return forms::dateText(value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                                                                      : value.toDate());
    case db::FieldType::Time:
        return forms::timeText(value.typeId() == QMetaType::QDateTime ? value.toDateTime().time()
                                                                      : value.toTime());
    default:
        return field.displayText(value);
    }
}

QString fieldText(const db::Field &field) { return fieldText(field, field.Value()); }

void setFieldText(db::Field &field, const QString &text)
{
    if (field.DataType() == db::FieldType::Date) {
        const QDate date = forms::readDate(text);
        if (date.isValid()) {
            field.setValue(date);
            return;
        }
    } else if (field.DataType() == db::FieldType::Time) {
        const QTime time = forms::readTime(text);
        if (time.isValid()) {
            field.setValue(time);
            return;
        }
    }
    field.setAsString(text);
}

} // namespace dbc

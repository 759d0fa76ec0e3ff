#include "packet.h"

#include "platform/db/convert.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

#include <QDate>
#include <QTime>

#include <climits>
#include <cmath>

namespace provider {

namespace {

// A date travels as "YYYY-MM-DD" alone, the form the page and seyahat read, so its year runs
// from 1 to 9999: one beyond is refused both ways rather than sent in a form no reader takes.
QDate dateFromText(const QString &text)
{
    if (text.size() != 10)
        return {};
    return db::isoDate(text.constData(), text.size()).value_or(QDate());
}

// YYYY-MM-DD, as Qt::ISODate writes it; by hand, since every date of every fetched record
// passes here and the printf behind QDate::toString was a tenth of a fetch.
QString dateText(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        throw db::Error(QStringLiteral("year %1 is out of range (1 to 9999)").arg(year));
    const auto digit = [](int n) { return QChar(u'0' + n % 10); };
    const QChar text[10] = {digit(year / 1000), digit(year / 100), digit(year / 10), digit(year),
                            u'-', digit(month / 10), digit(month), u'-', digit(day / 10), digit(day)};
    return QString(text, 10);
}

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString expectedKind(db::FieldType type)
{
    switch (type) {
    case db::FieldType::String: return QStringLiteral("a string");
    case db::FieldType::Integer:
    case db::FieldType::AutoInc: return QStringLiteral("an integer");
    case db::FieldType::Float: return QStringLiteral("a number");
    case db::FieldType::Date: return QStringLiteral("a date (YYYY-MM-DD)");
    case db::FieldType::Time: return QStringLiteral("a time (HH:MM:SS)");
    }
    return {};
}

// subject is "Field 'X'" or "Parameter 'x'": the same rules serve both.
QVariant convert(const QJsonValue &json, db::FieldType type, const QString &subject)
{
    if (json.isNull() || json.isUndefined())
        return {};
    const auto wrongKind = [&] {
        return db::Error(QStringLiteral("%1 expects %2").arg(subject, expectedKind(type)));
    };
    switch (type) {
    case db::FieldType::String:
        if (!json.isString())
            throw wrongKind();
        return json.toString();
    case db::FieldType::Integer:
    case db::FieldType::AutoInc: {
        if (!json.isDouble())
            throw wrongKind();
        const double d = json.toDouble();
        if (d != std::trunc(d))
            throw wrongKind();
        // The data layer holds integers as int; a larger one would be silently cut.
        if (d < double(INT_MIN) || d > double(INT_MAX))
            throw db::Error(
                QStringLiteral("%1: %2 is out of range").arg(subject).arg(d, 0, 'f', 0));
        return int(d);
    }
    case db::FieldType::Float:
        if (!json.isDouble())
            throw wrongKind();
        return json.toDouble();
    case db::FieldType::Date:
    case db::FieldType::Time: {
        if (!json.isString())
            throw wrongKind();
        const QString text = json.toString();
        if (text.trimmed().isEmpty()) // a cleared date or time edit sends ""
            return {};
        if (type == db::FieldType::Date) {
            const QDate date = dateFromText(text);
            if (!date.isValid())
                throw wrongKind();
            return date;
        }
        const QTime time = QTime::fromString(text, kTimeFormat);
        if (!time.isValid())
            throw wrongKind();
        return time;
    }
    }
    return {};
}

QVariant untypedFromJson(const QJsonValue &json, const QString &subject)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::String: return json.toString();
    case QJsonValue::Bool: return json.toBool();
    case QJsonValue::Double: {
        const double d = json.toDouble();
        if (d == std::trunc(d) && d >= double(INT_MIN) && d <= double(INT_MAX))
            return int(d);
        return d;
    }
    case QJsonValue::Array:
    case QJsonValue::Object: break;
    }
    throw db::Error(QStringLiteral("%1 expects a single value").arg(subject));
}

db::FieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return db::FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return db::FieldType::Float;
    case QMetaType::QDate: return db::FieldType::Date;
    case QMetaType::QTime: return db::FieldType::Time;
    default: return db::FieldType::String;
    }
}

QString paramSubject(const QString &name) { return QStringLiteral("Parameter '%1'").arg(name); }
QString fieldSubject(const QString &name) { return QStringLiteral("Field '%1'").arg(name); }

// valueToJson with its error led by what held the value; subject() names it only then.
template<typename Subject>
QJsonValue toJsonOf(const QVariant &value, db::FieldType type, const Subject &subject)
{
    try {
        return valueToJson(value, type);
    } catch (const db::Error &e) {
        throw db::Error(QStringLiteral("%1: %2").arg(subject(), e.text()));
    }
}

} // namespace

QJsonValue valueToJson(const QVariant &value, db::FieldType type)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (type) {
    case db::FieldType::String: return value.toString();
    case db::FieldType::Integer:
    case db::FieldType::AutoInc: return value.toLongLong();
    case db::FieldType::Float: return value.toDouble();
    case db::FieldType::Date: {
        const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                                                                   : value.toDate();
        return date.isValid() ? QJsonValue(dateText(date)) : QJsonValue::Null;
    }
    case db::FieldType::Time: {
        const QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time()
                                                                   : value.toTime();
        return time.isValid() ? QJsonValue(time.toString(kTimeFormat)) : QJsonValue::Null;
    }
    }
    return QJsonValue::Null;
}

QVariant valueFromJson(const QJsonValue &json, const db::FieldDef &def)
{
    return convert(json, def.type, fieldSubject(def.name));
}

QJsonObject fieldsMetadata(const db::Dataset &dataset)
{
    QJsonArray fields;
    for (const auto &field : dataset.Fields()) {
        fields.append(QJsonObject{{QStringLiteral("name"), field->FieldName()},
                                  {QStringLiteral("type"), db::fieldTypeName(field->DataType())},
                                  {QStringLiteral("size"), field->Size()}});
    }
    return {{QStringLiteral("fields"), fields}};
}

QJsonArray recordToJson(const db::Dataset &dataset)
{
    QJsonArray row;
    for (const auto &field : dataset.Fields())
        row.append(toJsonOf(field->Value(), field->DataType(),
                            [&] { return fieldSubject(field->FieldName()); }));
    return row;
}

QJsonArray paramsToJson(const QList<db::Param> &params)
{
    QJsonArray out;
    QStringList seen;
    for (const db::Param &p : params) {
        if (seen.contains(p.name, Qt::CaseInsensitive))
            continue;
        seen << p.name;
        db::FieldType type = p.type;
        QVariant value = p.value;
        if (p.typed)
            value = db::coerce(db::FieldDef{p.name, p.type, 0, {}}, value);
        else
            type = typeOfValue(value);
        out.append(QJsonObject{{QStringLiteral("name"), p.name},
                               {QStringLiteral("type"), db::fieldTypeName(type)},
                               {QStringLiteral("value"),
                                toJsonOf(value, type, [&] { return paramSubject(p.name); })}});
    }
    return out;
}

void paramsFromJson(QList<db::Param> &params, const QJsonObject &byName)
{
    QList<db::Param> changed = params;
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        bool found = false;
        for (db::Param &p : changed) {
            if (p.name.compare(it.key(), Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            p.value = p.typed ? convert(it.value(), p.type, paramSubject(p.name))
                              : untypedFromJson(it.value(), paramSubject(p.name));
        }
        if (!found)
            throw db::Error(QStringLiteral("Parameter '%1' not found").arg(it.key()));
    }
    params = changed;
}

} // namespace provider

#pragma once

#include "platform/db/field.h"
#include "platform/db/query.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariant>

namespace db {
class Dataset;
}

namespace provider {

// Values on the wire: text as strings, numbers as numbers, dates "YYYY-MM-DD",
// times "HH:MM:SS", an empty value as null. Throws db::Error for a date outside the years
// 1 to 9999, which that form cannot carry.
QJsonValue valueToJson(const QVariant &value, db::FieldType type);

// The value a JSON value stands for in a field of the definition's type. Text is returned
// whole (db::coerce cuts it to size when it is written). Throws db::Error naming the field
// when the JSON value is of the wrong kind, e.g. "Field 'Koltuk' expects an integer".
QVariant valueFromJson(const QJsonValue &json, const db::FieldDef &def);

// {"fields":[{"name":..,"type":..,"size":..},...]} for the dataset's fields.
QJsonObject fieldsMetadata(const db::Dataset &dataset);

// The current record of an open dataset as one row of a data packet, in field order.
QJsonArray recordToJson(const db::Dataset &dataset);

// [{"name":..,"type":..,"value":..},...], one entry per parameter name. An untyped
// parameter reports the type of the value it holds.
QJsonArray paramsToJson(const QList<db::Param> &params);

// Sets parameter values by name (any case); every occurrence of a name gets the value.
// Nothing changes unless every name is known and every value suits its parameter.
void paramsFromJson(QList<db::Param> &params, const QJsonObject &byName);

} // namespace provider

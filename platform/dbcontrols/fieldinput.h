#pragma once

#include "platform/db/field.h"

namespace dbc {

// Whether a typed character may go into the text of a field of this type: numbers take
// digits, a leading minus and (floats) one decimal separator; other types take anything.
// at: where the character goes; removed: how many characters it replaces there.
bool isValidFieldChar(db::FieldType type, const QString &text, int at, int removed, QChar c);

// A field's value as the controls show it: dates and times in the system's formats.
QString fieldText(const db::Field &field, const QVariant &value);
QString fieldText(const db::Field &field);
// Writes text typed into a control; dates and times may also come in the store's own forms.
void setFieldText(db::Field &field, const QString &text);

} // namespace dbc

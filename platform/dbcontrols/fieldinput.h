#pragma once

#include "platform/db/field.h"

namespace dbc {

// Whether a typed character may go into the text of a field of this type: numbers take
// digits, a leading minus and (floats) one decimal separator; other types take anything.
// at: where the character goes; removed: how many characters it replaces there.
bool isValidFieldChar(db::FieldType type, const QString &text, int at, int removed, QChar c);

} // namespace dbc

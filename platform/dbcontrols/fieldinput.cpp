#include "fieldinput.h"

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

} // namespace dbc

/*
 * Keeps the list of error codes with their names and writes the same list out as the source text
 * of a JavaScript module, so the page and the server share one set of numbers.
 */
#include "errors.h"

namespace rpc {

const QList<ErrorCodeName> &errorCodes()
{
// #name spells the enumerator itself, so a code and its name cannot drift apart; a new ErrorCode
// needs its own entry below.
#define TIRVANA_CODE(name) ErrorCodeName{ErrorCode::name, #name}
    static const QList<ErrorCodeName> codes = {
        TIRVANA_CODE(ParseError),       TIRVANA_CODE(InvalidRequest),
        TIRVANA_CODE(MethodNotFound),   TIRVANA_CODE(InvalidParams),
        TIRVANA_CODE(InternalError),    TIRVANA_CODE(ServerError),
        TIRVANA_CODE(NotAuthenticated), TIRVANA_CODE(UnknownHandle),
        TIRVANA_CODE(MessageTooLarge),  TIRVANA_CODE(LimitReached),
        TIRVANA_CODE(LoginsLocked),
    };
#undef TIRVANA_CODE
    return codes;
}

QByteArray errorCodesModule()
{
    QByteArray js = "// Made by the server from its own list of error codes.\n"
                    "export const ErrorCode = Object.freeze({\n";
    for (const ErrorCodeName &c : errorCodes())
        js += "  " + QByteArray(c.name) + ": " + QByteArray::number(int(c.code)) + ",\n";
    return js + "});\n";
}

} // namespace rpc

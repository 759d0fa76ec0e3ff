#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <stdexcept>

namespace rpc {

// JSON-RPC 2.0 error codes; the -320xx ones are this server's own. errorCodes() names each.
enum class ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ServerError = -32000,       // the application's own error text
    NotAuthenticated = -32001,
    UnknownHandle = -32002,
    MessageTooLarge = -32003,
    LimitReached = -32004,      // a limit of the server's settings; the text names the setting
    LoginsLocked = -32005,      // too many failed logins for a branch from an address
};

struct ErrorCodeName
{
    ErrorCode code;
    const char *name; // as the enumerator is spelled
};

// Every code with its name: what the page and the documents take the codes from.
const QList<ErrorCodeName> &errorCodes();

// The codes as an ES module for the page: export const ErrorCode = Object.freeze({…}).
QByteArray errorCodesModule();

// A failure of a request, answered to the client with its code, text and data.
class RpcError : public std::runtime_error
{
public:
    RpcError(ErrorCode code, const QString &message, const QJsonValue &data = QJsonValue::Undefined)
        : std::runtime_error(message.toStdString()), m_code(code), m_data(data) {}
    ErrorCode code() const { return m_code; }
    // What a program reads instead of the message (the error's "data"); undefined: none.
    const QJsonValue &data() const { return m_data; }
    QString message() const { return QString::fromStdString(what()); }

private:
    ErrorCode m_code;
    QJsonValue m_data;
};

// A failure of the server outside a request: it cannot listen (the address is taken or
// needs TLS, TLS files cannot be read), the type library is wrong, the registration fails.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

} // namespace rpc

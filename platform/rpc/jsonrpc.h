#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace rpc {

// JSON-RPC 2.0 error codes; the -320xx ones are this server's own.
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
};

class RpcError : public std::runtime_error
{
public:
    RpcError(ErrorCode code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code) {}
    ErrorCode code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    ErrorCode m_code;
};

QJsonObject makeRequest(const QJsonValue &id, const QString &method, const QJsonObject &params);
QJsonObject makeResult(const QJsonValue &id, const QJsonValue &result);
QJsonObject makeError(const QJsonValue &id, ErrorCode code, const QString &message);

// Typed reads of request parameters; a missing or mistyped one is InvalidParams.
QString stringParam(const QJsonObject &params, const char *name);
int intParam(const QJsonObject &params, const char *name);
bool boolParam(const QJsonObject &params, const char *name, bool fallback);
QJsonObject objectParam(const QJsonObject &params, const char *name);
QJsonArray arrayParam(const QJsonObject &params, const char *name);

} // namespace rpc

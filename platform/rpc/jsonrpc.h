#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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
    LimitReached = -32004,      // a limit of the server's settings; the text names the setting
    LoginsLocked = -32005,      // too many failed logins for a branch or from an address
};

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

// A text a client sent, fit for one line of the log: no control characters, not too long.
QString printable(const QString &text);

QJsonObject makeRequest(const QJsonValue &id, const QString &method, const QJsonObject &params);
QJsonObject makeResult(const QJsonValue &id, const QJsonValue &result);
QJsonObject makeError(const QJsonValue &id, ErrorCode code, const QString &message,
                      const QJsonValue &data = QJsonValue::Undefined);

// One request of a message as read: either a call to dispatch or the error it is answered
// with. A notification (no "id") is never answered, unless it is not a valid request.
struct Call
{
    QJsonValue id = QJsonValue::Null;
    bool notification = false;
    QString method;
    QJsonValue params;                // an object, an array, or undefined
    std::optional<QJsonObject> error; // set: answered with this and not dispatched
};

// A whole WebSocket message: one request, or a batch of them answered by one array.
struct Message
{
    bool batch = false;
    std::vector<Call> calls;
};

// Reads a message; never throws. A message that is not JSON or an empty batch is one call
// carrying its error.
Message parseMessage(const QByteArray &utf8);

// Collects a message's answers; the text to send once every call of it is answered (empty
// when nothing is to be sent: notifications only).
class Answer
{
public:
    explicit Answer(const Message &message);
    // Returns true when this was the last call outstanding.
    bool add(const Call &call, const QJsonObject &reply);
    bool complete() const { return m_outstanding == 0; }
    QByteArray text() const;

private:
    bool m_batch;
    int m_outstanding;
    QJsonArray m_replies;
};

// The answer to a message from a handler of one call at a time; RpcError and other
// exceptions become error answers. Empty when nothing is to be answered.
using Handler = std::function<QJsonValue(const Call &call)>;
QJsonObject replyTo(const Call &call, const Handler &handler);
QByteArray respond(const QByteArray &message, const Handler &handler);

// Typed reads of request parameters; a missing or mistyped one is InvalidParams.
QString stringParam(const QJsonObject &params, const char *name);
int intParam(const QJsonObject &params, const char *name);
bool boolParam(const QJsonObject &params, const char *name, bool fallback);
QJsonObject objectParam(const QJsonObject &params, const char *name);
QJsonArray arrayParam(const QJsonObject &params, const char *name);

} // namespace rpc

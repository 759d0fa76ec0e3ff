#pragma once

#include "errors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace rpc {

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
    // A number id is carried as a stand-in text and written back as the client wrote it
    // (a double would round 2^70): each stand-in with its raw number.
    std::vector<std::pair<QByteArray, QByteArray>> rawIds;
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
    std::vector<std::pair<QByteArray, QByteArray>> m_rawIds;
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

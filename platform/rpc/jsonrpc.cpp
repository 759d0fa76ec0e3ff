/*
 * Turns the text of a JSON-RPC message into calls, and their results back into text.
 * parseMessage() puts a ready error into each call that is not a valid request; replyTo() returns
 * that error or runs the handler, turning the exceptions it throws into error replies. Answer
 * gathers the replies, counts the calls still open and, in text(), puts number ids back as the
 * client wrote them. respond() runs this whole path in one go. The parameter readers throw
 * RpcError, which replyTo() catches when a handler uses them.
 */
#include "jsonrpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cctype>

#include <cmath>

namespace rpc {

// Counts UTF-16 units: a text of 65 keeps its first 64 and gains an ellipsis. Each unwanted
// character becomes one '?', so a line break or a text-direction mark cannot disturb the log.
QString printable(const QString &text)
{
    constexpr int kMost = 64;
    QString out = text.left(kMost);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    return text.size() > kMost ? out + QStringLiteral("…") : out;
}

QJsonObject makeRequest(const QJsonValue &id, const QString &method, const QJsonObject &params)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
            {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
}

QJsonObject makeResult(const QJsonValue &id, const QJsonValue &result)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
            {QStringLiteral("result"), result}};
}

QJsonObject makeError(const QJsonValue &id, ErrorCode code, const QString &message,
                      const QJsonValue &data)
{
    QJsonObject error{{QStringLiteral("code"), int(code)}, {QStringLiteral("message"), message}};
    // A null is still data and is sent; only undefined leaves the member out.
    if (!data.isUndefined())
        error.insert(QStringLiteral("data"), data);
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
            {QStringLiteral("error"), error}};
}

namespace {

// A faulty request without an id comes here with a null id, and its error is still sent:
// Answer::add() keeps the reply of a call that has an error.
Call invalid(const QJsonValue &id, const QString &text)
{
    Call call;
    call.id = id;
    call.error = makeError(id, ErrorCode::InvalidRequest, text);
    return call;
}

// One request object; a readable id is kept even when the rest is wrong.
Call readCall(const QJsonValue &value)
{
    if (!value.isObject())
        return invalid(QJsonValue::Null, QStringLiteral("Invalid Request: a request must be a JSON object"));
    const QJsonObject request = value.toObject();
    Call call;
    // Read before the other members, so that the errors below can carry the id and the client can
    // match them to its request.
    const QJsonValue id = request.value(QLatin1String("id"));
    if (id.isUndefined())
        call.notification = true;
    else if (id.isString() || id.isDouble() || id.isNull())
        call.id = id;
    else
        return invalid(QJsonValue::Null, QStringLiteral("Invalid Request: the id must be a number, a string or null"));
    if (request.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        return invalid(call.id, QStringLiteral("Invalid Request: only JSON-RPC 2.0 is spoken here"));
    const QJsonValue method = request.value(QLatin1String("method"));
    if (!method.isString())
        return invalid(call.id, QStringLiteral("Invalid Request: the method must be a string"));
    call.params = request.value(QLatin1String("params"));
    if (!call.params.isUndefined() && !call.params.isObject() && !call.params.isArray())
        return invalid(call.id, QStringLiteral("Invalid Request: params must be an object or an array"));
    call.method = method.toString();
    return call;
}

// The raw text of the "id" member of each request object of a message (a request, or a batch
// of them), in order; empty for a request whose id is no number. The message parsed as JSON.
std::vector<QByteArray> rawNumberIds(const QByteArray &text)
{
    // Walks the text with a stack of open brackets, because the parsed document no longer has the
    // digits as written. [{"id":7},{"id":"a"}] gives "7" and an empty entry.
    std::vector<QByteArray> ids;
    std::vector<char> open; // the containers around the position
    bool expectKey = false;
    QByteArray key;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto requestLevel = [&] {
        // Asked after a bracket is pushed: true in a lone object or in an object directly inside
        // the top-level array, so an "id" within params is passed over.
        return (open.size() == 1 && open[0] == '{') || (open.size() == 2 && open[0] == '[' && open[1] == '{');
    };
    while (i < n) {
        const char c = text.at(i);
        if (c == '"') {
            const qsizetype start = ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            while (i < n && text.at(i) != '"')
                i += text.at(i) == '\\' ? 2 : 1;
            const QByteArray s = text.mid(start, i - start);
            ++i;
            if (expectKey)
                key = s;
            expectKey = false;
        } else if (c == '{' || c == '[') {
            open.push_back(c);
            if (requestLevel())
                ids.emplace_back();
            expectKey = c == '{';
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty())
                open.pop_back();
            ++i;
        } else if (c == ',') {
            expectKey = !open.empty() && open.back() == '{';
            ++i;
        } else if (c == ':') {
            ++i;
            while (i < n && QByteArrayView(" \t\r\n").contains(text.at(i)))
                ++i;
            // Copies the number as written: 1.50 stays 1.50, and 2^70 keeps all its 22 digits.
            if (requestLevel() && key == "id" && i < n && (text.at(i) == '-' || std::isdigit(uchar(text.at(i))))) {
                const qsizetype start = i;
                while (i < n && QByteArrayView("+-.eE0123456789").contains(text.at(i)))
                    ++i;
                ids.back() = text.mid(start, i - start);
            }
            key.clear();
        } else {
            ++i;
        }
    }
    return ids;
}

} // namespace

Message parseMessage(const QByteArray &utf8)
{
    Message message;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Call call;
        call.error = makeError(QJsonValue::Null, ErrorCode::ParseError,
                               QStringLiteral("Parse error: %1").arg(parseError.errorString()));
        message.calls.push_back(call);
        return message;
    }
    if (doc.isArray() && !doc.array().isEmpty()) {
        message.batch = true;
        for (const QJsonValue &v : doc.array())
            message.calls.push_back(readCall(v));
    } else if (doc.isArray()) {
        // batch stays false here, so the client gets one error object, not an array.
        message.calls.push_back(invalid(QJsonValue::Null, QStringLiteral("Invalid Request: an empty batch")));
        return message;
    } else {
        message.calls.push_back(readCall(doc.object()));
    }
    const std::vector<QByteArray> raw = rawNumberIds(utf8);
    // An entry that is no object has a call but no raw id: [1,{"id":2}] gives two calls and one
    // raw id. The indexes would not match then, so the ids stay as parsed.
    if (raw.size() != message.calls.size())
        return message;
    // Unguessable, so that no id a client sends can pass for one.
    const QString nonce = QString::number(QRandomGenerator::global()->generate64(), 36);
    for (size_t i = 0; i < raw.size(); ++i) {
        Call &call = message.calls[i];
        if (raw[i].isEmpty() || !call.id.isDouble())
            continue;
        const QString standIn = QChar(1) + QStringLiteral("%1:%2").arg(nonce).arg(i);
        call.id = standIn;
        if (call.error)
            call.error->insert(QStringLiteral("id"), standIn);
        message.rawIds.emplace_back(QJsonDocument(QJsonArray{standIn}).toJson(QJsonDocument::Compact).mid(1).chopped(1),
                                    raw[i]);
    }
    return message;
}

Answer::Answer(const Message &message)
    : m_batch(message.batch)
    , m_outstanding(int(message.calls.size()))
    , m_rawIds(message.rawIds)
{}

// To be called once for each call of the message, notifications included: a dropped reply still
// counts down. Replies stand in the order they are added, which need not be that of the requests.
bool Answer::add(const Call &call, const QJsonObject &reply)
{
    if (!call.notification || call.error)
        m_replies.append(reply);
    return --m_outstanding == 0;
}

QByteArray Answer::text() const
{
    if (m_replies.isEmpty())
        return {};
    QByteArray text = m_batch ? QJsonDocument(m_replies).toJson(QJsonDocument::Compact)
                              : QJsonDocument(m_replies.first().toObject()).toJson(QJsonDocument::Compact);
    for (const auto &[standIn, raw] : m_rawIds)
        text.replace(standIn, raw);
    return text;
}

QJsonObject replyTo(const Call &call, const Handler &handler)
{
    if (call.error)
        return *call.error;
    // RpcError is itself a std::exception, so it is caught first; the other way round its code and
    // data would be lost. The handler also runs for a notification, whose reply add() then drops.
    try {
        return makeResult(call.id, handler(call));
    } catch (const RpcError &e) {
        return makeError(call.id, e.code(), e.message(), e.data());
    } catch (const std::exception &e) {
        return makeError(call.id, ErrorCode::ServerError, QString::fromUtf8(e.what()));
    }
}

QByteArray respond(const QByteArray &text, const Handler &handler)
{
    const Message message = parseMessage(text);
    Answer answer(message);
    for (const Call &call : message.calls)
        answer.add(call, replyTo(call, handler));
    return answer.text();
}

// Only an absent member counts as missing; a null is returned and then fails the caller's type
// check.
static QJsonValue required(const QJsonObject &params, const char *name)
{
    const QJsonValue v = params.value(QLatin1String(name));
    if (v.isUndefined())
        throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Missing parameter '%1'").arg(QLatin1String(name)));
    return v;
}

static RpcError wrongType(const char *name, const char *type)
{
    return RpcError(ErrorCode::InvalidParams,
                    QStringLiteral("Parameter '%1' must be %2").arg(QLatin1String(name), QLatin1String(type)));
}

QString stringParam(const QJsonObject &params, const char *name)
{
    const QJsonValue v = required(params, name);
    if (!v.isString())
        throw wrongType(name, "a string");
    return v.toString();
}

int intParam(const QJsonObject &params, const char *name)
{
    const QJsonValue v = required(params, name);
    // 2 and 2.0 pass, 2.5 and 2147483648 do not. The range is checked before the cast, since
    // converting a double that int cannot hold is undefined.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        throw wrongType(name, "a whole number");
    return int(d);
}

bool boolParam(const QJsonObject &params, const char *name, bool fallback)
{
    // The fallback is for an absent parameter; an explicit null is refused as a wrong type.
    const QJsonValue v = params.value(QLatin1String(name));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        throw wrongType(name, "true or false");
    return v.toBool();
}

QJsonObject objectParam(const QJsonObject &params, const char *name)
{
    const QJsonValue v = required(params, name);
    if (!v.isObject())
        throw wrongType(name, "an object");
    return v.toObject();
}

QJsonArray arrayParam(const QJsonObject &params, const char *name)
{
    const QJsonValue v = required(params, name);
    if (!v.isArray())
        throw wrongType(name, "an array");
    return v.toArray();
}

} // namespace rpc

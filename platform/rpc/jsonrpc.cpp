#include "jsonrpc.h"

#include <QJsonArray>

#include <cmath>

namespace rpc {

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

QJsonObject makeError(const QJsonValue &id, ErrorCode code, const QString &message)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), int(code)}, {QStringLiteral("message"), message}}}};
}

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
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        throw wrongType(name, "a whole number");
    return int(d);
}

bool boolParam(const QJsonObject &params, const char *name, bool fallback)
{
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

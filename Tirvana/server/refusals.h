#pragma once

#include "company/tickets.h"
#include "platform/db/error.h"
#include "platform/rpc/jsonrpc.h"

#include <QDate>
#include <QJsonObject>

// How the server's own services answer what they refuse: code ServerError with data
// {"reason", "field"} a program can read. The store's failures keep their text for the
// client, and nothing of the request reaches the log.
namespace refusals {

template<typename Work>
QJsonValue answered(Work work)
{
    try {
        return work();
    } catch (const tickets::Refusal &r) {
        QJsonObject data{{QStringLiteral("reason"), r.reason()}};
        if (!r.field().isEmpty())
            data.insert(QStringLiteral("field"), r.field());
        throw rpc::RpcError(rpc::ErrorCode::ServerError, r.text(), data);
    } catch (const db::Error &e) {
        throw rpc::RpcError(rpc::ErrorCode::ServerError, e.text(),
                            QJsonObject{{QStringLiteral("reason"), QStringLiteral("store")}});
    }
}

// A day as "YYYY-MM-DD"; invalid when it is not required and not given.
inline QDate dateParam(const QJsonObject &params, const char *name, bool required)
{
    const QJsonValue v = params.value(QLatin1String(name));
    if (!required && (v.isUndefined() || v.isNull()))
        return {};
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    if (!v.isString() || !d.isValid() || v.toString().size() != 10)
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams,
                            QStringLiteral("%1 is a day as YYYY-MM-DD").arg(QLatin1String(name)));
    return d;
}

} // namespace refusals

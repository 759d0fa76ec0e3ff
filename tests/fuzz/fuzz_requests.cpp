// libFuzzer target: any bytes as a WebSocket message through the request reader, the typed
// parameter reads every handler makes, and the packet readers of parameter and field values;
// and the same bytes as an HTTP request head to the page server, and as text for the log.

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/provider/packet.h"
#include "platform/rpc/jsonrpc.h"
#include "platform/rpc/staticpages.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

const db::FieldType kTypes[] = {db::FieldType::String, db::FieldType::Integer, db::FieldType::Float,
                                db::FieldType::Date, db::FieldType::Time, db::FieldType::AutoInc};

// Reads what a handler of the server would; never does anything with it.
QJsonValue handle(const rpc::Call &call)
{
    if (!call.params.isObject())
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams, QStringLiteral("by name"));
    const QJsonObject params = call.params.toObject();
    (void)rpc::stringParam(params, "branch");
    (void)rpc::intParam(params, "count");
    (void)rpc::boolParam(params, "metadata", false);
    const QJsonObject byName = rpc::objectParam(params, "params");
    QList<db::Param> declared;
    for (const QString &name : byName.keys())
        for (db::FieldType type : kTypes)
            declared.append({name, type, true, {}});
    provider::paramsFromJson(declared, byName);
    for (const QJsonValue &row : rpc::arrayParam(params, "delta")) {
        const QJsonObject r = row.toObject();
        for (const char *part : {"values", "original"}) {
            const QJsonObject values = r.value(QLatin1String(part)).toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                for (db::FieldType type : kTypes) {
                    try {
                        (void)provider::valueFromJson(it.value(), {it.key(), type, 20, {}, false});
                    } catch (const db::Error &) {
                    }
                }
        }
    }
    return QJsonValue::Null;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_requests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const rpc::Message message = rpc::parseMessage(bytes);
    rpc::Answer answer(message);
    for (const rpc::Call &call : message.calls)
        answer.add(call, rpc::replyTo(call, &handle));
    (void)answer.text();
    static const rpc::StaticPages pages;
    pages.answer(bytes, QHostAddress(QHostAddress::LocalHost), [](const QByteArray &) {});
    (void)rpc::printable(QString::fromUtf8(bytes));
    return 0;
}

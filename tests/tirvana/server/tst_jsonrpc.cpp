#include "serverfixture.h"

#include "platform/rpc/jsonrpc.h"

#include <QJsonDocument>

namespace {

// The methods the examples of JSON-RPC 2.0's own description call.
QJsonValue exampleMethods(const rpc::Call &call)
{
    const QJsonArray list = call.params.toArray();
    const QJsonObject named = call.params.toObject();
    if (call.method == QLatin1String("subtract")) {
        if (call.params.isArray())
            return list.at(0).toDouble() - list.at(1).toDouble();
        return named.value(QLatin1String("minuend")).toDouble() - named.value(QLatin1String("subtrahend")).toDouble();
    }
    if (call.method == QLatin1String("sum")) {
        double total = 0;
        for (const QJsonValue &v : list)
            total += v.toDouble();
        return total;
    }
    if (call.method == QLatin1String("get_data"))
        return QJsonArray{QStringLiteral("hello"), 5};
    if (call.method == QLatin1String("update") || call.method == QLatin1String("notify_hello")
        || call.method == QLatin1String("notify_sum"))
        return QJsonValue::Null;
    throw rpc::RpcError(rpc::ErrorCode::MethodNotFound, QStringLiteral("Method not found"));
}

// Error messages are the server's own words; codes, ids and results must be as shown.
QJsonValue withoutMessages(QJsonValue v)
{
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(withoutMessages(e));
        return out;
    }
    QJsonObject o = v.toObject();
    if (o.contains(QLatin1String("error"))) {
        QJsonObject e = o.value(QLatin1String("error")).toObject();
        e.remove(QStringLiteral("message"));
        o.insert(QStringLiteral("error"), e);
    }
    return o;
}

QJsonValue parsed(const QByteArray &text)
{
    if (text.isEmpty())
        return QJsonValue::Undefined;
    const QJsonDocument d = QJsonDocument::fromJson(text);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

} // namespace

TEST(JsonRpc, TheExamplesOfItsDescriptionAreAnsweredAsShown)
{
    struct Example { const char *what; const char *request; const char *response; };
    const Example examples[] = {
        {"positional", R"({"jsonrpc": "2.0", "method": "subtract", "params": [42, 23], "id": 1})",
         R"({"jsonrpc": "2.0", "result": 19, "id": 1})"},
        {"positional reversed", R"({"jsonrpc": "2.0", "method": "subtract", "params": [23, 42], "id": 2})",
         R"({"jsonrpc": "2.0", "result": -19, "id": 2})"},
        {"named", R"({"jsonrpc": "2.0", "method": "subtract", "params": {"subtrahend": 23, "minuend": 42}, "id": 3})",
         R"({"jsonrpc": "2.0", "result": 19, "id": 3})"},
        {"named reordered", R"({"jsonrpc": "2.0", "method": "subtract", "params": {"minuend": 42, "subtrahend": 23}, "id": 4})",
         R"({"jsonrpc": "2.0", "result": 19, "id": 4})"},
        {"notification", R"({"jsonrpc": "2.0", "method": "update", "params": [1,2,3,4,5]})", ""},
        {"notification unknown", R"({"jsonrpc": "2.0", "method": "foobar"})", ""},
        {"unknown method", R"({"jsonrpc": "2.0", "method": "foobar", "id": "1"})",
         R"({"jsonrpc": "2.0", "error": {"code": -32601, "message": "Method not found"}, "id": "1"})"},
        {"invalid JSON", R"({"jsonrpc": "2.0", "method": "foobar, "params": "bar", "baz])",
         R"({"jsonrpc": "2.0", "error": {"code": -32700, "message": "Parse error"}, "id": null})"},
        {"invalid request", R"({"jsonrpc": "2.0", "method": 1, "params": "bar"})",
         R"({"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null})"},
        {"batch, invalid JSON", R"([
  {"jsonrpc": "2.0", "method": "sum", "params": [1,2,4], "id": "1"},
  {"jsonrpc": "2.0", "method"
])", R"({"jsonrpc": "2.0", "error": {"code": -32700, "message": "Parse error"}, "id": null})"},
        {"empty batch", "[]", R"({"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null})"},
        {"batch of one non-request", "[1]",
         R"([{"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null}])"},
        {"batch of non-requests", "[1,2,3]",
         R"([{"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null},
             {"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null},
             {"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null}])"},
        {"mixed batch", R"([
        {"jsonrpc": "2.0", "method": "sum", "params": [1,2,4], "id": "1"},
        {"jsonrpc": "2.0", "method": "notify_hello", "params": [7]},
        {"jsonrpc": "2.0", "method": "subtract", "params": [42,23], "id": "2"},
        {"foo": "boo"},
        {"jsonrpc": "2.0", "method": "foo.get", "params": {"name": "myself"}, "id": "5"},
        {"jsonrpc": "2.0", "method": "get_data", "id": "9"}
    ])", R"([
        {"jsonrpc": "2.0", "result": 7, "id": "1"},
        {"jsonrpc": "2.0", "result": 19, "id": "2"},
        {"jsonrpc": "2.0", "error": {"code": -32600, "message": "Invalid Request"}, "id": null},
        {"jsonrpc": "2.0", "error": {"code": -32601, "message": "Method not found"}, "id": "5"},
        {"jsonrpc": "2.0", "result": ["hello", 5], "id": "9"}
    ])"},
        {"batch of notifications", R"([
        {"jsonrpc": "2.0", "method": "notify_sum", "params": [1,2,4]},
        {"jsonrpc": "2.0", "method": "notify_hello", "params": [7]}
    ])", ""},
    };
    for (const Example &e : examples) {
        const QByteArray answer = rpc::respond(QByteArray(e.request), &exampleMethods);
        EXPECT_EQ(withoutMessages(parsed(answer)), withoutMessages(parsed(QByteArray(e.response))))
            << e.what << ": " << answer.toStdString();
    }
}

TEST(JsonRpc, IdsOfEveryKindComeBackAsTheyWere)
{
    const char *ids[] = {"0", "-7", "2.5", "9007199254740993", "\"\"", "\"a b\"", "\"\\u00e7\"", "null"};
    for (const char *id : ids) {
        const QByteArray request = QByteArray(R"({"jsonrpc":"2.0","method":"get_data","id":)") + id + "}";
        const QJsonObject reply = parsed(rpc::respond(request, &exampleMethods)).toObject();
        const QJsonObject sent = QJsonDocument::fromJson(request).object();
        EXPECT_EQ(reply.value(QLatin1String("id")), sent.value(QLatin1String("id"))) << id;
        EXPECT_TRUE(reply.contains(QLatin1String("result"))) << id;
    }
    for (const char *id : {"{}", "[]", "true"}) {
        const QByteArray request = QByteArray(R"({"jsonrpc":"2.0","method":"get_data","id":)") + id + "}";
        const QJsonObject reply = parsed(rpc::respond(request, &exampleMethods)).toObject();
        EXPECT_EQ(reply.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32600) << id;
        EXPECT_TRUE(reply.value(QLatin1String("id")).isNull()) << id;
    }
}

// A number id comes back in the very characters it was sent in, not as a double rounds it.
TEST(JsonRpc, NumberIdsComeBackCharacterForCharacter)
{
    const char *ids[] = {"1180591620717411303424", "9007199254740993", "-12345678901234567890", "2.50",
                         "1e3", "-0"};
    for (const char *id : ids) {
        const QByteArray request = QByteArray(R"({"jsonrpc":"2.0","method":"get_data","id":)") + id + "}";
        EXPECT_TRUE(rpc::respond(request, &exampleMethods).contains(QByteArray(R"("id":)") + id + ','))
            << id << ": " << rpc::respond(request, &exampleMethods).toStdString();
        const QByteArray refused = QByteArray(R"({"jsonrpc":"1.0","method":"get_data","id":)") + id + "}";
        EXPECT_TRUE(rpc::respond(refused, &exampleMethods).contains(QByteArray(R"("id":)") + id + ',')) << id;
    }
    // In a batch, each answer keeps its own; a string id that looks like a number stays a string.
    const QByteArray batch = R"([{"jsonrpc":"2.0","method":"sum","params":[1],"id":1180591620717411303424},)"
                             R"({"jsonrpc":"2.0","method":"sum","params":[2],"id":"1180591620717411303425"},)"
                             R"({"jsonrpc":"2.0","method":"sum","params":[3],"id":1180591620717411303426}])";
    const QByteArray answer = rpc::respond(batch, &exampleMethods);
    EXPECT_TRUE(answer.contains(R"("id":1180591620717411303424,)")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(R"("id":"1180591620717411303425",)")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(R"("id":1180591620717411303426,)")) << answer.toStdString();
}

TEST_F(ServerTest, AnInvalidRequestWithoutIdIsStillAnswered)
{
    client::SeyahatClient c;
    c.setTimeout(10000);
    c.connectTo(url);
    const QJsonObject reply = c.sendRaw(QStringLiteral(R"({"jsonrpc":"2.0","method":1,"params":"bar"})"));
    EXPECT_EQ(reply.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(), -32600);
    EXPECT_TRUE(reply.value(QLatin1String("id")).isNull());
}

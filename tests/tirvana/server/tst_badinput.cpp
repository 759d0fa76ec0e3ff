/*
 * Sends a running server malformed, premature and unanswerable JSON-RPC requests over one
 * connection, and checks the error code of each reply. The store is turned into text before the
 * first request and again after the last, and the two texts must match. Order matters: the first
 * table of cases runs before the login, because several of its codes depend on the session not
 * being logged in. The second runs after it, since its requests need a live object and provider
 * number.
 */
#include "serverfixture.h"

#include <QJsonDocument>
#include <QSqlRecord>

namespace {

// Everything the store holds, as text, to see that a refused request changed nothing.
QString snapshot(db::Database &store)
{
    // The fixed table order and the sort by rowid make two snapshots of unchanged data equal
    // character for character. A row holding 1 and 2 adds "1|2|", and a newline ends each table,
    // even an empty one, so a row that moved to another table would show.
    QString all;
    for (const char *table : {"hatlar", "sefer", "durum", "sube", "calisan", "oto"}) {
        QSqlQuery q = store.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                all += q.value(i).toString() + QLatin1Char('|');
        all += QLatin1Char('\n');
    }
    return all;
}

// Absent keys fall through as an empty object and then as 0, so a reply without an error gives 0
// and fails a comparison with any of the codes expected below.
int errorCode(const QJsonObject &reply)
{
    return reply.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt();
}

} // namespace

TEST_F(ServerTest, MalformedRequestsGetErrorsAndChangeNothing)
{
    store.addSeat(today, 1, 1, 3);
    const QString before = snapshot(store.db());
    client::SeyahatClient c;
    c.setTimeout(10000);
    c.connectTo(url);

    struct Case { const char *what; QString text; int code; bool loggedIn; };
    const QString create = QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"object.create","params":{"progid":"Tirvana.seyahat"}})");
    // The codes show how far a request got: -32700 did not parse, -32600 parsed but is no valid
    // request, -32001 needs a login or failed one. A password of the wrong type is -32602 instead,
    // a parameter fault. The last case names provider 1 though this connection has created
    // nothing; -32001 rather than an unknown number shows that the login is checked first.
    const Case beforeLogin[] = {
        {"not JSON", QStringLiteral("{nope"), -32700, false},
        {"an empty batch", QStringLiteral("[]"), -32600, false},
        {"no version", QStringLiteral(R"({"id":2,"method":"rpc.discover"})"), -32600, false},
        {"method not a string", QStringLiteral(R"({"jsonrpc":"2.0","id":3,"method":7})"), -32600, false},
        {"object id", QStringLiteral(R"({"jsonrpc":"2.0","id":{},"method":"rpc.discover"})"), -32600, false},
        {"create before login", create, -32001, false},
        {"wrong password", QStringLiteral(R"({"jsonrpc":"2.0","id":4,"method":"session.login","params":{"branch":"Tokat","password":"x"}})"), -32001, false},
        {"unknown branch", QStringLiteral(R"({"jsonrpc":"2.0","id":5,"method":"session.login","params":{"branch":"Yok","password":"gizli-123"}})"), -32001, false},
        {"password not a string", QStringLiteral(R"({"jsonrpc":"2.0","id":6,"method":"session.login","params":{"branch":"Tokat","password":5}})"), -32602, false},
        {"read before login", QStringLiteral(R"({"jsonrpc":"2.0","id":7,"method":"provider.getRecords","params":{"provider":1,"count":-1}})"), -32001, false},
    };
    for (const Case &k : beforeLogin) {
        // One connection carries all these cases, so a refusal that closed it would fail the ones
        // after it.
        const QJsonObject reply = c.sendRaw(k.text);
        EXPECT_EQ(errorCode(reply), k.code) << k.what;
        EXPECT_FALSE(reply.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString().isEmpty()) << k.what;
    }

    c.login(QStringLiteral("Tokat"), kPassword);
    const int object = c.createObject();
    const int durum = c.provider(object, QStringLiteral("tedarikdurum"));
    // Method and params go in through one two-argument arg call, which fills %2 and %3 together,
    // so a percent sign inside the params text is not taken for a marker.
    auto request = [](int id, const char *method, const QString &params) {
        return QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"%2","params":%3})").arg(id).arg(QLatin1String(method), params);
    };
    const QString p = QString::number(durum);
    // -32002 means a well-formed number that names nothing here, such as provider 999 or object
    // 77. A live object asked for a property it lacks is -32602, as is a count of 1.5.
    const Case afterLogin[] = {
        {"unknown method", request(10, "provider.drop", QStringLiteral("{}")), -32601, true},
        {"params by position", request(11, "provider.getRecords", QStringLiteral("[1,-1]")), -32602, true},
        {"count as text", request(12, "provider.getRecords", QStringLiteral(R"({"provider":%1,"count":"all"})").arg(p)), -32602, true},
        {"count not whole", request(13, "provider.getRecords", QStringLiteral(R"({"provider":%1,"count":1.5})").arg(p)), -32602, true},
        {"unknown provider", request(14, "provider.getRecords", QStringLiteral(R"({"provider":999,"count":-1})")), -32002, true},
        {"unknown object", request(15, "object.get", QStringLiteral(R"({"object":999,"name":"tedarikdurum"})")), -32002, true},
        {"unknown property", request(16, "object.get", QStringLiteral(R"({"object":%1,"name":"tedarikyok"})").arg(object)), -32602, true},
        {"unknown class", request(17, "object.create", QStringLiteral(R"({"progid":"Baska.nesne"})")), -32602, true},
        {"delta not an array", request(18, "provider.applyUpdates", QStringLiteral(R"({"provider":%1,"delta":{},"maxErrors":0})").arg(p)), -32602, true},
        {"params not an object", request(19, "provider.setParams", QStringLiteral(R"({"provider":%1,"params":[1]})").arg(p)), -32602, true},
        {"fetch params not an object", request(21, "provider.getRecords", QStringLiteral(R"({"provider":%1,"count":-1,"params":"hat=1"})").arg(p)), -32602, true},
        {"release unknown", request(20, "object.release", QStringLiteral(R"({"object":77})")), -32002, true},
    };
    for (const Case &k : afterLogin)
        EXPECT_EQ(errorCode(c.sendRaw(k.text)), k.code) << k.what;

    // A delta of bad rows is refused row by row, and with no room for errors nothing is kept.
    const QJsonObject result = c.applyUpdates(
        durum,
        {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")}, {QStringLiteral("values"), QJsonObject{{QStringLiteral("Koltuk"), QStringLiteral("on")}}}},
         QJsonObject{{QStringLiteral("state"), QStringLiteral("explode")}},
         QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")}, {QStringLiteral("values"), QJsonObject{{QStringLiteral("Koltuk"), 4}}}}},
        0);
    // Only a lower bound: the number of rows reported may depend on where the server stops. That
    // none of the three rows was kept is left to the last snapshot.
    EXPECT_GE(result.value(QLatin1String("errorCount")).toInt(), 1);

    // Text that looks like SQL is only a value.
    const int hat = c.provider(object, QStringLiteral("tedarikhat"));
    // Pasted into the statement, this text would close the quote and make the condition true for
    // every row. Bound as a value it equals no stored nereden, hence 0 rows.
    c.setParams(hat, {{QStringLiteral("nereden"), QStringLiteral("x' OR '1'='1")}});
    EXPECT_EQ(rows(c.getRecords(hat)), 0);

    EXPECT_TRUE(c.isConnected());
    // Compared last, so that it covers both tables of cases, the refused delta and the query
    // above.
    EXPECT_EQ(snapshot(store.db()), before);
}

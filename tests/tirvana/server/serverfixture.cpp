/*
 * Starts a server over the test's store and reaches it through real clients, with helpers that
 * pick apart the JSON they answer. The constructor points the configuration directory at a scratch
 * one and stores the branch before the server starts, then keeps the endpoint in url, which
 * connectClient() dials.
 */
#include "serverfixture.h"

#include "company/password.h"
#include "Tirvana/server/comserver.h"

ServerTest::ServerTest()
{
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    store.db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Alt_subeler, Operator, Sifre) VALUES (?,?,?,?)"),
                    {QStringLiteral("Tokat"), QStringLiteral("Erbaa"), QStringLiteral("Ayşe"),
                     passwords::hash(kPassword)}).finish();
    createForms();
    // Port 0 lets the system pick a free port, so the address is known only from endpoint() once
    // the server listens.
    comserver::initialize({QStringLiteral("tirvana"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                          &server);
    comserver::attach(*server, *app, rpc::StartMode::User);
    url = server->endpoint();
}

ServerTest::~ServerTest()
{
    // The server goes before the variable is put back, so it never runs with the user's own
    // configuration directory.
    server.reset();
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

std::unique_ptr<client::SeyahatClient> ServerTest::connectClient(const QString &branch)
{
    auto c = std::make_unique<client::SeyahatClient>();
    c->setTimeout(10000);
    c->connectTo(url);
    c->login(branch, kPassword);
    return c;
}

int ServerTest::rows(const QJsonObject &packet) { return packet.value(QLatin1String("rows")).toArray().size(); }

QJsonArray ServerTest::column(const QJsonObject &packet, const QString &field)
{
    const QJsonArray fields = packet.value(QLatin1String("metadata")).toObject().value(QLatin1String("fields")).toArray();
    // Rows are plain arrays, so a field's place in the metadata is its place in each row. An
    // unknown name leaves -1, for which at() gives an undefined value and no error.
    int index = -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).toObject().value(QLatin1String("name")).toString().compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    QJsonArray out;
    for (const QJsonValue &r : packet.value(QLatin1String("rows")).toArray())
        out.append(r.toArray().at(index));
    return out;
}

QStringList ServerTest::errors(const QJsonObject &result)
{
    QStringList out;
    for (const QJsonValue &e : result.value(QLatin1String("errors")).toArray())
        out << QStringLiteral("%1: %2").arg(e.toObject().value(QLatin1String("row")).toInt())
                   .arg(e.toObject().value(QLatin1String("message")).toString());
    return out;
}

int codeOf(const std::function<void()> &call, QString *message)
{
    // Only client::Error becomes a code; other exceptions pass through to the test. On success
    // message is left as it was.
    try {
        call();
    } catch (const client::Error &e) {
        if (message)
            *message = e.message();
        return e.code();
    }
    return 0;
}

bool loggedContains(const QSignalSpy &spy, const QString &text)
{
    for (const QList<QVariant> &args : spy)
        if (args.first().toString().contains(text))
            return true;
    return false;
}

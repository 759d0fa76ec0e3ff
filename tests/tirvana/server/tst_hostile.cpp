/*
 * Pushes a server past its limits with floods, failed logins, surplus connections, oversized
 * messages and silent peers, and checks that the offender is refused or dropped. Several tests
 * keep a second client open to see that it is still served. Most change the throttle or the limits
 * of the fixture's running server, go past one of them, then read the error code, the message or
 * the logged signal. A QSignalSpy records only what is emitted after it is built, so each is set
 * up before the event it looks for. Replies arrive while an event loop runs, which is why the
 * tests wait with qWaitFor and not with a plain sleep.
 */
#include "serverfixture.h"
#include "rawpeer.h"

#include "Tirvana/server/Tirvana_TLB.h"
#include "Tirvana/server/comserver.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <atomic>

// Waits for a condition, with a bound; gtest sees the failure.
#define WAIT_FOR(condition, ms) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, ms)) << #condition

namespace {

QByteArray request(int id, const char *method, const QJsonObject &params)
{
    return QJsonDocument(rpc::makeRequest(id, QLatin1String(method), params)).toJson(QJsonDocument::Compact);
}

// Well formed apart from the wrong password, so it is refused as a failed login and counts toward
// a lockout, where a malformed request would be a parameter error.
QByteArray badLogin(int id, const QString &branch = QStringLiteral("Tokat"))
{
    return request(id, "session.login", {{QStringLiteral("branch"), branch}, {QStringLiteral("password"), QStringLiteral("yanlis")}});
}

// A client that writes requests without waiting for their answers.
struct Flooder
{
    // The handler is connected before the socket opens, so no answer can be missed, and answers
    // are kept in order of arrival. The result of the wait is dropped because a constructor cannot
    // use ASSERT; a test that depends on the connection checks the state itself.
    explicit Flooder(const QUrl &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            answers.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(url);
        (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }
    void send(const QByteArray &text) { socket.sendTextMessage(QString::fromUtf8(text)); }
    QWebSocket socket;
    QList<QJsonObject> answers;
};

} // namespace

TEST_F(ServerTest, AFloodOfBadLoginsLeavesOtherWorkstationsServed)
{
    store.addSeat(today, 1, 1, 3);
    auto other = connectClient();
    const int seats = other->provider(other->createObject(), QStringLiteral("tedarikdurum"));
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    // The values are positional. With a lockout at 10 failures, the 100 logins below must run into
    // it, and the 400 ms ceiling keeps the delays before it short enough for the test.
    server->setThrottle({/*free*/ 3, /*base ms*/ 50, /*max ms*/ 400, /*lockout*/ 10, /*s*/ 600, 900});

    Flooder flooder(url);
    ASSERT_EQ(flooder.socket.state(), QAbstractSocket::ConnectedState);
    constexpr int kLogins = 100;
    for (int i = 0; i < kLogins; ++i)
        flooder.send(badLogin(i + 1));
    // Each of these waits at most its bound; a stalled server fails the call.
    other->setTimeout(3000);
    // A fetch goes on where the last one stopped, so without the reset the second round would find
    // 0 rows instead of the one seat.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rows(other->getRecords(seats, -1, false)), 1) << i;
        other->reset(seats);
    }
    // Fewer than 100 answers at this point proves that the ten reads were served between the
    // logins and not after them.
    EXPECT_LT(flooder.answers.size(), kLogins); // the flood was still going on

    // Its answers come in order: wrong passwords, then a lockout instead of more checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooder.answers.size() == kLogins; }, 60000));
    // Ids were given as i + 1 in sending order, so this fails if a delayed answer is overtaken by
    // a later one.
    for (int i = 0; i < kLogins; ++i)
        ASSERT_EQ(flooder.answers.at(i).value(QLatin1String("id")).toInt(), i + 1);
    const auto code = [&](int i) {
        return flooder.answers.at(i).value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt();
    };
    EXPECT_EQ(code(0), -32001);
    EXPECT_EQ(code(kLogins - 1), -32005);
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("locked out")));
    // The right password is refused too while the branch is locked out.
    client::SeyahatClient late;
    // A new connection, so the refusal shows that the lockout does not end with the connection
    // that caused it.
    late.setTimeout(10000);
    late.connectTo(url);
    QString message;
    EXPECT_EQ(codeOf([&] { late.login(QStringLiteral("Tokat"), kPassword); }, &message), -32005);
    EXPECT_TRUE(message.contains(QStringLiteral("try again"))) << message.toStdString();
}

TEST_F(ServerTest, FailedLoginsAreAnsweredLaterAndLaterThenLockedOut)
{
    // One failure is free, three lock a branch and five lock the address. The low numbers let the
    // test reach both lockouts with a handful of logins.
    server->setThrottle({/*free*/ 1, /*base ms*/ 200, /*max ms*/ 10000, /*lockout*/ 3, /*s*/ 600, 900,
                         /*address free*/ 1, /*address lockout*/ 5});
    client::SeyahatClient c;
    c.setTimeout(10000);
    c.connectTo(url);
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    // An unknown branch counts as a known one does: the third failure locks "Yok" out here.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Yok"), QStringLiteral("x")); }), -32001) << i;
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("'Yok'")));
    // A login refused by the lockout is not counted as another failure. The address stands at 3
    // here, the wrong Tokat password makes 4 and "Baska" makes 5. Were this one counted, Tokat
    // would be the fifth and "Baska" would already get -32005.
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Yok"), QStringLiteral("x")); }), -32005);
    // Failing as one branch locks out that branch from this address, not the address: a
    // branch's password from here is still checked.
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Tokat"), QStringLiteral("yanlis")); }), -32001);
    // Failures across branches lock the address as a whole: the fifth one here does.
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Baska"), QStringLiteral("x")); }), -32001);
    // Tokat has failed only once, below its own limit of 3, so this refusal of the right password
    // can only come from the address.
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Tokat"), kPassword); }), -32005);
    // How long, for a program to read: the seconds of the text, as data.
    const QJsonObject error = c.sendRaw(QString::fromUtf8(badLogin(9))).value(QLatin1String("error")).toObject();
    const int retryAfter = error.value(QLatin1String("data")).toObject().value(QLatin1String("retryAfter")).toInt();
    // The lockout lasts 600 s and has been running for a moment, so anything from 591 to 600
    // passes.
    EXPECT_GT(retryAfter, 590);
    EXPECT_LE(retryAfter, 600);
    // Text and data must carry the same number: a retryAfter of 598 needs a message ending in "in
    // 598 s".
    EXPECT_TRUE(error.value(QLatin1String("message")).toString().endsWith(QStringLiteral("in %1 s").arg(retryAfter)))
        << error.value(QLatin1String("message")).toString().toStdString();
}

TEST_F(ServerTest, AConnectionsRequestsAreAnsweredInOrderAroundALogin)
{
    Flooder f(url);
    f.send(request(1, "session.login", {{QStringLiteral("branch"), QStringLiteral("Tokat")}, {QStringLiteral("password"), kPassword}}));
    // Sent before the login is answered. It succeeds only if the server holds it back until the
    // login is finished; handled at once, it would be refused as not logged in.
    f.send(request(2, "object.create", {{QStringLiteral("progid"), QStringLiteral("Tirvana.seyahat")}}));
    // Names object 1 before its number is known here; the check on the second answer confirms that
    // guess. The release has no id, which makes it a notification without a reply of its own.
    f.send(QByteArray(R"([{"jsonrpc":"2.0","id":"3","method":"object.providerNames","params":{"object":1}},)"
                      R"({"jsonrpc":"2.0","method":"object.release","params":{"object":1}}])"));
    // A batch is answered with an array, which Flooder turns into an empty object. It still counts
    // as the third answer, but its content cannot be read from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.answers.size() == 3; }, 10000));
    EXPECT_EQ(f.answers.at(0).value(QLatin1String("id")).toInt(), 1);
    EXPECT_TRUE(f.answers.at(0).contains(QLatin1String("result")));
    EXPECT_EQ(f.answers.at(1).value(QLatin1String("result")).toObject().value(QLatin1String("object")).toInt(), 1);
    // With no reply to the release, the count falling back to 0 is the evidence that it ran, after
    // the create.
    EXPECT_EQ(server->objectCount(), 0);
}

TEST(LoginCost, AnUnknownBranchIsCheckedAgainstAHashAsAKnownOneIs)
{
    // Atomic, so that the count stays right if the server calls verify on another thread.
    std::atomic<int> checks{0};
    rpc::Credentials credentials;
    // An unknown branch has no hashes. The server then has to fall back on standInHash, or verify
    // would not be called for it at all.
    credentials.storedHashes = [](const QString &branch) {
        return branch == QLatin1String("Tokat") ? QStringList{QStringLiteral("tokat-hash")} : QStringList{};
    };
    credentials.verify = [&checks](const QString &hash, const QString &password) {
        ++checks;
        return hash == QLatin1String("tokat-hash") && password == QLatin1String("dogru");
    };
    credentials.standInHash = [] { return QStringLiteral("stand-in"); };
    rpc::ObjectServer server(Tirvana_TLB::library(), [](const rpc::Caller &) { return nullptr; }, credentials);
    rpc::ServerOptions options;
    // Port 0 lets the system pick a free port; endpoint() then gives the address actually in use.
    options.port = 0;
    server.listen(options);
    client::SeyahatClient c;
    c.setTimeout(10000);
    c.connectTo(server.endpoint());
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Yok"), QStringLiteral("stand-in")); }), -32001);
    EXPECT_EQ(checks.load(), 1);
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Tokat"), QStringLiteral("yanlis")); }), -32001);
    // One more check, the same cost as for the unknown branch above.
    EXPECT_EQ(checks.load(), 2);
    EXPECT_NO_THROW(c.login(QStringLiteral("Tokat"), QStringLiteral("dogru")));
}

TEST_F(ServerTest, ConnectionsAreLimitedInAllAndPerAddress)
{
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    // Each pass sets one limit to 2 and the other to 100, so the third client can only run into
    // the limit under test, and the message must name that one.
    for (const bool perAddress : {true, false}) {
        rpc::Limits limits = server->limits();
        limits.maxConnections = perAddress ? 100 : 2;
        limits.maxConnectionsPerAddress = perAddress ? 2 : 100;
        server->setLimits(limits);
        const QString setting = perAddress ? QStringLiteral("maxConnectionsPerAddress") : QStringLiteral("maxConnections");
        auto a = connectClient();
        auto b = connectClient();
        client::SeyahatClient third;
        third.setTimeout(10000);
        QString message;
        // The refusal may surface while connecting or while logging in, so both calls are inside
        // and any nonzero code will do.
        EXPECT_NE(codeOf([&] {
            third.connectTo(url);
            third.login(QStringLiteral("Tokat"), kPassword);
        }, &message), 0);
        EXPECT_TRUE(message.contains(setting)) << message.toStdString();
        EXPECT_TRUE(loggedContains(logged, setting));
        a->close();
        // The server learns of the close only through its event loop. Connecting before the count
        // has dropped to 1, for b alone, could still be refused.
        WAIT_FOR(server->connectionCount() == 1, 10000);
        EXPECT_NO_THROW(connectClient());
    }
}

TEST_F(ServerTest, ObjectsProviderHandlesAndRecordsPerRequestAreLimited)
{
    // Five seats against a fetch limit of 3, so that taking them all at once is too many but 3 and
    // then 2 is not.
    for (int seat = 1; seat <= 5; ++seat)
        store.addSeat(today, 1, 1, seat);
    rpc::Limits limits = server->limits();
    limits.maxObjectsPerConnection = 2;
    limits.maxProvidersPerConnection = 2;
    limits.maxRecordsPerFetch = 3;
    server->setLimits(limits);
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    auto c = connectClient();
    const int first = c->createObject();
    c->createObject();
    QString message;
    EXPECT_EQ(codeOf([&] { c->createObject(); }, &message), -32004);
    EXPECT_TRUE(message.contains(QStringLiteral("maxObjectsPerConnection"))) << message.toStdString();
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("maxObjectsPerConnection")));
    // Releasing an object gives its place back, so the next create succeeds.
    c->releaseObject(first);
    const int o = c->createObject();

    const int seats = c->provider(o, QStringLiteral("tedarikdurum"));
    const int spare = c->provider(o, QStringLiteral("tedarikhat"));
    // The name is already open under another handle and still counts: the limit is on handles, not
    // on distinct providers.
    EXPECT_EQ(codeOf([&] { c->provider(o, QStringLiteral("tedarikhat")); }, &message), -32004);
    EXPECT_TRUE(message.contains(QStringLiteral("maxProvidersPerConnection"))) << message.toStdString();
    c->releaseProvider(spare);
    EXPECT_NO_THROW(c->provider(o, QStringLiteral("tedarikhat")));

    EXPECT_EQ(codeOf([&] { c->getRecords(seats, 4); }, &message), -32004);
    EXPECT_TRUE(message.contains(QStringLiteral("maxRecordsPerFetch"))) << message.toStdString();
    // -1 asks for all that is left, and 5 records are more than 3. The same call passes further
    // down, once only 2 remain, so the limit is on the records and not on asking for all.
    EXPECT_EQ(codeOf([&] { c->getRecords(seats, -1); }), -32004);
    // Nothing was handed out by the refusals: the records come from the first one on.
    EXPECT_EQ(rows(c->getRecords(seats, 3)), 3);
    EXPECT_EQ(rows(c->getRecords(seats, -1)), 2);
    // -1 is the lowest value taken, both here and as the error limit of applyUpdates; below it the
    // request is a parameter error and not a limit reached.
    EXPECT_EQ(codeOf([&] { c->getRecords(seats, -2); }), -32602);
    EXPECT_EQ(codeOf([&] { c->applyUpdates(seats, {}, -2); }), -32602);
    EXPECT_EQ(c->applyUpdates(seats, {}, -1).value(QLatin1String("errorCount")).toInt(), 0);
}

TEST_F(ServerTest, MessagesAreMeasuredInBytesAndRefusedBeforeTheyAreKept)
{
    rpc::Limits limits = server->limits();
    limits.maxMessageBytes = 4096;
    server->setLimits(limits);
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    auto c = connectClient();
    // 3,000 characters of two bytes each: under the limit in characters, over it in bytes.
    const QString pad(3000, QChar(0x015F));
    const QString small = QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"rpc.discover","params":{"pad":"%1"}})");
    // The control case: 1,500 one-byte characters and the text around them stay below 4,096, so
    // padding as such is accepted.
    EXPECT_TRUE(c->sendRaw(small.arg(QString(1500, QLatin1Char('s')))).contains(QLatin1String("result")));
    QString message;
    EXPECT_EQ(codeOf([&] { c->sendRaw(small.arg(pad)); }, &message), -32003);
    // 1009 is the WebSocket close code for a message that is too big: the connection is closed,
    // and the client turns that into an error of its own.
    EXPECT_TRUE(message.contains(QStringLiteral("1009"))) << message.toStdString();
    WAIT_FOR(loggedContains(logged, QStringLiteral("maxMessageBytes")), 10000);
}

TEST_F(ServerTest, AConnectionThatDoesNotLogInIsClosed)
{
    // Connected before the short timeout is set, to show at the end that the deadline spares a
    // client that has logged in.
    auto loggedIn = connectClient();
    rpc::Limits limits = server->limits();
    limits.loginTimeoutMs = 300;
    server->setLimits(limits);
    client::SeyahatClient idle;
    idle.setTimeout(10000);
    idle.connectTo(url);
    WAIT_FOR(!idle.isConnected(), 10000);
    QString message;
    codeOf([&] { idle.discover(); }, &message);
    EXPECT_TRUE(loggedIn->isConnected());
    EXPECT_NO_THROW(loggedIn->discover());
}

TEST_F(ServerTest, APeerThatStopsAnsweringIsDroppedAndItsObjectsReleased)
{
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    QSignalSpy lastReleased(server.get(), &rpc::ObjectServer::lastObjectReleased);
    auto live = connectClient(); // Qt answers pings by itself
    live->createObject();
    // A raw peer is needed because a QWebSocket would answer the pings and never look dead.
    RawPeer gone;
    ASSERT_TRUE(gone.open(url));
    gone.sendText(request(1, "session.login", {{QStringLiteral("branch"), QStringLiteral("Tokat")}, {QStringLiteral("password"), kPassword}}));
    gone.sendText(request(2, "object.create", {{QStringLiteral("progid"), QStringLiteral("Tirvana.seyahat")}}));
    // Both objects must exist before the ping limits are tightened. Otherwise a count of 1 later
    // could mean that the second was never created.
    WAIT_FOR(server->objectCount() == 2, 10000);
    // From here on the raw peer stays silent: it never answers a ping.
    rpc::Limits limits = server->limits();
    limits.pingIntervalMs = 200;
    limits.pingTimeoutMs = 1000;
    server->setLimits(limits);
    WAIT_FOR(server->objectCount() == 1, 10000);
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("pingTimeout")));
    EXPECT_TRUE(live->isConnected());
    // The live client still holds an object, so dropping the silent peer must not announce the
    // last release. That comes once, after live closes.
    EXPECT_EQ(lastReleased.count(), 0);
    live->close();
    WAIT_FOR(lastReleased.count() == 1, 10000);
}

TEST_F(ServerTest, AClientThatDoesNotReadItsRepliesIsCutOff)
{
    rpc::Limits limits = server->limits();
    limits.maxQueuedBytes = 256 * 1024;
    server->setLimits(limits);
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    RawPeer reader;
    ASSERT_TRUE(reader.open(url));
    // With the peer no longer reading, replies fill the socket buffers first and then pile up in
    // the server, which is what maxQueuedBytes measures.
    reader.stopReading();
    const QByteArray discover = request(1, "rpc.discover", {});
    // 3,000 replies need to average only about 90 bytes to exceed 262,144, with a little more for
    // what the socket buffers absorb.
    for (int i = 0; i < 3000; ++i)
        reader.sendText(discover);
    WAIT_FOR(loggedContains(logged, QStringLiteral("maxQueuedBytes")), 30000);
    // The reader is the only connection here, so 0 means that it was cut off and not merely
    // logged.
    WAIT_FOR(server->connectionCount() == 0, 10000);
}

TEST_F(ServerTest, LimitsAreReadFromTheSettingsFile)
{
    const QString ini = config.path() + QStringLiteral("/tirvana/server.ini");
    {
        // The inner scope matters: QSettings writes its changes out at the latest when destroyed,
        // so the file is complete before optionsFrom reads it.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("server/maxConnections"), 7);
        s.setValue(QStringLiteral("server/pingInterval"), 5);
        s.setValue(QStringLiteral("server/maxMessageBytes"), 65536);
        s.setValue(QStringLiteral("server/loginLockoutFailures"), 4);
    }
    const rpc::ServerOptions options = comserver::optionsFrom({QStringLiteral("tirvana")});
    EXPECT_EQ(options.limits.maxConnections, 7);
    // The file gives seconds and the option holds milliseconds: 5 becomes 5000.
    EXPECT_EQ(options.limits.pingIntervalMs, 5000);
    EXPECT_EQ(options.limits.maxMessageBytes, 65536);
    EXPECT_EQ(options.throttle.lockoutFailures, 4);
    // A key that is not in the file leaves the built-in default as it is.
    EXPECT_EQ(options.limits.maxObjectsPerConnection, rpc::Limits().maxObjectsPerConnection);
    // The temporary is destroyed at the end of this statement, which writes the bad value out in
    // time for the next read.
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("server/maxQueuedBytes"), QStringLiteral("lots"));
    try {
        comserver::optionsFrom({QStringLiteral("tirvana")});
        // Reached only if optionsFrom did not throw. A value that is no number has to stop the
        // reading with an error naming its key, not fall back to the default.
        ADD_FAILURE() << "a bad setting was taken";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("maxQueuedBytes"))) << e.what();
    }
}

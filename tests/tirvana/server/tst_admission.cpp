// Who gets in: logins from several addresses, connections that never log in, pages of other
// sites, sessions, and where the server may listen in the clear.

#include "rawpeer.h"
#include "serverfixture.h"

#include "Tirvana/server/Tirvana_TLB.h"
#include "Tirvana/server/comserver.h"
#include "platform/rpc/logins.h"
#include "platform/rpc/transport.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTest>
#include <QWebSocket>

#include <condition_variable>
#include <iostream>
#include <mutex>

#include <sys/resource.h>

namespace {

QByteArray loginRequest(int id, const QString &password)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("method"), QStringLiteral("session.login")},
                                     {QStringLiteral("params"), QJsonObject{{QStringLiteral("branch"), QStringLiteral("Tokat")},
                                                                            {QStringLiteral("password"), password}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// A stranger who knows the branch's name locks it out only from the stranger's own address.
TEST_F(ServerTest, AStrangersFailedLoginsDoNotLockTheBranchOutOfItsOffice)
{
    server->setThrottle({/*free*/ 10, /*base ms*/ 0, /*max ms*/ 0, /*lockout*/ 3, /*s*/ 600, 900});
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    RawPeer stranger;
    ASSERT_TRUE(stranger.open(url, QStringLiteral("127.0.0.2")));
    for (int i = 1; i <= 3; ++i)
        stranger.sendText(loginRequest(i, QStringLiteral("yanlis")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedContains(logged, QStringLiteral("locked out")); }, 10000));
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("from 127.0.0.2 locked out")));
    // The office logs in from its own address with the right password.
    auto office = connectClient();
    EXPECT_NO_THROW(office->createObject());
}

// Connections that never log in, many and from many addresses, do not keep a workstation out.
TEST_F(ServerTest, IdleConnectionsFromManyAddressesLeaveRoomForAWorkstation)
{
    rpc::Limits limits = server->limits();
    limits.maxConnections = 150;
    limits.maxConnectionsPerAddress = 100;
    limits.maxUnauthenticated = 40;
    limits.maxUnauthenticatedPerAddress = 100;
    server->setLimits(limits);
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int address = 2; address <= 21; ++address)
        for (int i = 0; i < 5; ++i) {
            idle.push_back(std::make_unique<RawPeer>());
            idle.back()->open(url, QStringLiteral("127.0.0.%1").arg(address));
        }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() >= limits.maxUnauthenticated; }, 10000));
    EXPECT_LE(server->connectionCount(), limits.maxUnauthenticated);
    auto workstation = connectClient();
    const int object = workstation->createObject();
    EXPECT_NO_THROW(workstation->getRecords(workstation->provider(object, QStringLiteral("tedarikdurum"))));
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("setting maxUnauthenticated")));
}

TEST_F(ServerTest, APageOfAnotherSiteMayNotOpenAWebSocket)
{
    struct Case { const char *what; QByteArray origin; bool accepted; };
    const QByteArray own = QStringLiteral("http://127.0.0.1:%1").arg(url.port()).toLatin1();
    const Case cases[] = {
        {"no origin: not a browser", {}, true},
        {"the page's own", own, true},
        {"another site", "http://kotu.example", false},
        {"another port of this host", QStringLiteral("http://127.0.0.1:%1").arg(url.port() + 1).toLatin1(), false},
        {"the page's own over https", QStringLiteral("https://127.0.0.1:%1").arg(url.port()).toLatin1(), false},
        {"not an origin at all", "null", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RawPeer peer;
        EXPECT_EQ(peer.open(url, {}, k.origin), k.accepted) << peer.status().toStdString();
        if (!k.accepted) {
            EXPECT_TRUE(peer.status().startsWith("HTTP/1.1 403")) << peer.status().toStdString();
        }
    }
    // A site the company names in its settings may.
    rpc::ObjectServer other(server->library(), [](const rpc::Caller &) { return nullptr; }, comserver::credentials());
    rpc::ServerOptions options;
    options.port = 0;
    options.allowedOrigins = {QStringLiteral("https://sube.example")};
    other.listen(options);
    RawPeer allowed;
    EXPECT_TRUE(allowed.open(other.endpoint(), {}, "https://sube.example")) << allowed.status().toStdString();
    RawPeer refused;
    EXPECT_FALSE(refused.open(other.endpoint(), {}, "https://sube.example:8443"));
}

TEST_F(ServerTest, ASessionLogsOutAndResumesOnAnotherConnection)
{
    client::SeyahatClient first;
    first.setTimeout(10000);
    first.connectTo(url);
    const QJsonObject login = first.call(QStringLiteral("session.login"),
                                         {{QStringLiteral("branch"), QStringLiteral("Tokat")},
                                          {QStringLiteral("password"), kPassword}}).toObject();
    const QString token = login.value(QLatin1String("session")).toString();
    EXPECT_EQ(login.value(QLatin1String("branch")).toString(), QStringLiteral("Tokat"));
    EXPECT_GE(token.size(), 40);
    // A second login on a logged-in connection is refused, not ignored.
    EXPECT_EQ(codeOf([&] { first.login(QStringLiteral("Tokat"), kPassword); }), -32600);

    // Another connection takes the session up without the password.
    client::SeyahatClient second;
    second.setTimeout(10000);
    second.connectTo(url);
    EXPECT_EQ(codeOf([&] { second.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token + QLatin1Char('x')}}); }), -32001);
    EXPECT_EQ(second.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token}})
                  .toObject().value(QLatin1String("branch")).toString(), QStringLiteral("Tokat"));
    EXPECT_NO_THROW(second.createObject());

    // Logging out releases the connection's objects and ends the session everywhere it is
    // not already in use.
    first.createObject();
    EXPECT_EQ(server->objectCount(), 2);
    first.call(QStringLiteral("session.logout"));
    EXPECT_EQ(server->objectCount(), 1);
    EXPECT_EQ(codeOf([&] { first.createObject(); }), -32001);
    client::SeyahatClient third;
    third.setTimeout(10000);
    third.connectTo(url);
    EXPECT_EQ(codeOf([&] { third.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token}}); }), -32001);
    // The connection may log in again.
    EXPECT_NO_THROW(first.login(QStringLiteral("Tokat"), kPassword));
}

// A page reconnects without its password to a server started after it logged in: the
// session is in the store, as the hash of its token only.
TEST_F(ServerTest, ASessionOutlivesTheServerInTheStoreAsAHashOnly)
{
    client::SeyahatClient first;
    first.setTimeout(10000);
    first.connectTo(url);
    const QString token = first.call(QStringLiteral("session.login"),
                                     {{QStringLiteral("branch"), QStringLiteral("Tokat")},
                                      {QStringLiteral("password"), kPassword}})
                              .toObject().value(QLatin1String("session")).toString();
    const QStringList kept = store.rows(QStringLiteral("oturum"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_FALSE(kept.first().contains(token));
    EXPECT_TRUE(kept.first().contains(QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex())));

    // Another server on the same store has never seen the login.
    const std::unique_ptr<rpc::ObjectServer> restarted = comserver::startServer(
        {QStringLiteral("tirvana"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    client::SeyahatClient back;
    back.setTimeout(10000);
    back.connectTo(restarted->endpoint());
    EXPECT_EQ(codeOf([&] { back.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token.left(20)}}); }), -32001);
    EXPECT_EQ(back.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token}})
                  .toObject().value(QLatin1String("branch")).toString(), QStringLiteral("Tokat"));
    EXPECT_NO_THROW(back.createObject());
    // Ended there, it is ended everywhere.
    back.call(QStringLiteral("session.logout"));
    EXPECT_TRUE(store.rows(QStringLiteral("oturum")).isEmpty());
    client::SeyahatClient again;
    again.setTimeout(10000);
    again.connectTo(url);
    EXPECT_EQ(codeOf([&] { again.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), token}}); }), -32001);
}

// The login deadline is for sending a login: logins that wait for the password check behind
// others, past the deadline, are still answered.
TEST(LoginQueue, LoginsWaitingForTheirCheckOutliveTheLoginDeadline)
{
    // The checks are held until the deadline has visibly passed (an idle peer is dropped).
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    const auto release = [&] {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    };
    rpc::Credentials credentials;
    int asked = 0; // logins taken up for their check, on this thread
    credentials.storedHashes = [&asked](const QString &) {
        ++asked;
        return QStringList{QStringLiteral("hash")};
    };
    credentials.verify = [&](const QString &, const QString &password) {
        std::unique_lock lock(mutex);
        opened.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
        return password == QLatin1String("dogru");
    };
    rpc::ObjectServer server(Tirvana_TLB::library(), [](const rpc::Caller &) { return nullptr; }, credentials);
    rpc::ServerOptions options;
    options.port = 0;
    options.limits.loginTimeoutMs = 300;
    server.listen(options);
    QSignalSpy logged(&server, &rpc::ObjectServer::logged);

    constexpr int kPages = 6;
    std::vector<std::unique_ptr<QWebSocket>> pages;
    QList<QJsonObject> answers;
    for (int i = 0; i < kPages; ++i) {
        auto &page = pages.emplace_back(std::make_unique<QWebSocket>());
        QObject::connect(page.get(), &QWebSocket::textMessageReceived, [&answers](const QString &text) {
            answers.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(page.get(), &QWebSocket::connected, page.get(), [p = page.get(), i] {
            p->sendTextMessage(QString::fromUtf8(loginRequest(i + 1, QStringLiteral("dogru"))));
        });
        page->open(server.endpoint());
    }
    const bool allSent = QTest::qWaitFor([&] { return asked == kPages; }, 10000);
    RawPeer idle;
    const bool idleOpened = allSent && idle.open(server.endpoint());
    const bool deadlinePassed = idleOpened && QTest::qWaitFor([&] {
        return loggedContains(logged, QStringLiteral("setting loginTimeout"));
    }, 10000);
    release();
    ASSERT_TRUE(allSent);
    ASSERT_TRUE(idleOpened);
    ASSERT_TRUE(deadlinePassed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == kPages; }, 20000));
    for (const QJsonObject &answer : std::as_const(answers))
        EXPECT_FALSE(answer.value(QLatin1String("result")).toObject().value(QLatin1String("session"))
                         .toString().isEmpty()) << QJsonDocument(answer).toJson().toStdString();
    for (const auto &page : pages)
        EXPECT_EQ(page->state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(idle.isOpen());
}

// Anywhere but loopback the server needs a certificate and key, whatever kind of address.
TEST(Listening, InTheClearOnlyOnLoopback)
{
    struct Case { const char *address; bool clear; };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true},
        {"0.0.0.0", false}, {"::", false}, {"192.168.1.5", false}, {"10.0.0.7", false},
        {"169.254.10.1", false}, {"fe80::1", false}, {"203.0.113.9", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.address);
        const QHostAddress host(QLatin1String(k.address));
        EXPECT_EQ(rpc::needsTls(host), !k.clear);
        rpc::Transport transport;
        rpc::ServerOptions options;
        options.host = host;
        options.port = 0;
        QString refusal;
        try {
            transport.listen(options);
        } catch (const rpc::Error &e) {
            refusal = e.text();
        }
        EXPECT_EQ(refusal.contains(QStringLiteral("needs a TLS certificate")), !k.clear) << refusal.toStdString();
        // With a certificate and key the address is no reason to refuse (reading them may be).
        options.certificateFile = QStringLiteral("/nonexistent/cert.pem");
        options.keyFile = QStringLiteral("/nonexistent/key.pem");
        QString withTls;
        try {
            rpc::Transport secure;
            secure.listen(options);
        } catch (const rpc::Error &e) {
            withTls = e.text();
        }
        EXPECT_FALSE(withTls.contains(QStringLiteral("needs a TLS certificate"))) << withTls.toStdString();
    }
}

// A fetch of all that remain succeeds when exactly the cap's number remain, not one more.
TEST_F(ServerTest, AFetchOfAllMayBringExactlyTheCap)
{
    for (int seat = 1; seat <= 4; ++seat)
        store.addSeat(today, 1, 1, seat);
    rpc::Limits limits = server->limits();
    limits.maxRecordsPerFetch = 4;
    server->setLimits(limits);
    auto c = connectClient();
    const int seats = c->provider(c->createObject(), QStringLiteral("tedarikdurum"));
    EXPECT_EQ(rows(c->getRecords(seats, -1)), 4);
    store.addSeat(today, 1, 1, 5);
    c->reset(seats);
    EXPECT_EQ(codeOf([&] { c->getRecords(seats, -1); }), -32004);
    // Read in parts, the cap's number and then the rest.
    EXPECT_EQ(rows(c->getRecords(seats, 4)), 4);
    EXPECT_EQ(rows(c->getRecords(seats, -1)), 1);
}

// A client that asks for big replies and never reads them keeps nobody else waiting: its
// next request waits until it reads, the others are served meanwhile.
TEST_F(ServerTest, AClientThatNeverReadsCostsOthersNothing)
{
    store.exec({QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                               "INSERT INTO durum (tarih, hat, sefer, durum, cins, koltuk, alindigi_yer) "
                               "SELECT '2027-01-01', 1, 1, 'satildi', 'erkek', i, 'Tokat' FROM n")});
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    RawPeer reader;
    ASSERT_TRUE(reader.open(url));
    reader.stopReading();
    QByteArray burst = loginRequest(1, kPassword);
    reader.sendText(burst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedContains(logged, QStringLiteral("logged in")); }, 10000));
    reader.sendText(R"({"jsonrpc":"2.0","id":2,"method":"object.create","params":{"progid":"Tirvana.seyahat"}})");
    reader.sendText(R"({"jsonrpc":"2.0","id":3,"method":"object.get","params":{"object":1,"name":"tedarikdurum"}})");
    for (int i = 0; i < 200; ++i)
        reader.sendText(QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"provider.getRecords",)"
                                       R"("params":{"provider":2,"count":-1}})").arg(i + 4).toLatin1());
    // Let the server take in the burst before the other workstation comes.
    QTest::qWait(200);
    QElapsedTimer took;
    took.start();
    auto other = connectClient();
    const int p = other->provider(other->createObject(), QStringLiteral("tedariksefer"));
    EXPECT_EQ(rows(other->getRecords(p, {{QStringLiteral("hat"), 1}, {QStringLiteral("sefer"), 1}}, 10, true)), 10);
    RecordProperty("otherWorkstationMs", int(took.elapsed()));
    std::cout << "another workstation's login and fetch took " << took.elapsed() << " ms" << std::endl;
    // The non-reader was served only as far as it read.
    EXPECT_LT(reader.received(), 8 * 1024 * 1024);
}

// A session is renewed once it has run a while, not written back at every resume: a thousand
// pages resuming one session after a restart write it once.
TEST(SessionRenewal, AResumeWritesTheSessionOnlyOnceItHasRunAWhile)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case { const char *what; QDateTime expires; bool written; };
    const Case cases[] = {
        {"just made", now.addSecs(3600), false},
        {"half a minute old", now.addSecs(3570), false},
        {"two minutes old", now.addSecs(3480), true},
        {"about to expire", now.addSecs(5), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::optional<rpc::SessionStore::Kept> kept = rpc::SessionStore::Kept{QStringLiteral("Tokat"), k.expires};
        int writes = 0;
        rpc::Logins logins(rpc::Credentials{});
        logins.setSessionLifetime(3600);
        logins.setSessionStore({[&](const QByteArray &, const rpc::SessionStore::Kept &session) {
                                    ++writes;
                                    kept = session;
                                },
                                [&](const QByteArray &) { return kept; }, [](const QByteArray &) {}});
        EXPECT_EQ(logins.resume(QStringLiteral("token")), QStringLiteral("Tokat"));
        EXPECT_EQ(writes, k.written ? 1 : 0);
        EXPECT_GE(kept->expires, k.written ? now.addSecs(3600) : k.expires);
        // Resumed again at once, it is not written again.
        logins.resume(QStringLiteral("token"));
        EXPECT_EQ(writes, k.written ? 1 : 0);
    }
}

// A service starts with a soft limit of 1024 open files; a server set for more connections
// raises it as far as the hard limit lets, so that they can come.
TEST(OpenFiles, TheServerRaisesItsOpenFileLimitToFitItsConnections)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(300, before.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        rpc::ObjectServer server(Tirvana_TLB::library(), [](const rpc::Caller &) { return nullptr; },
                                 rpc::Credentials{});
        rpc::ServerOptions options;
        options.port = 0;
        options.limits.maxConnections = 1000;
        server.listen(options);
        rlimit now{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
        EXPECT_GE(now.rlim_cur, std::min<rlim_t>(1000, before.rlim_max));
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

// What the service's watchers read on the one port: /healthz and /metrics.

#include "httppeer.h"
#include "serverfixture.h"
#include "storelock.h"

#include "Tirvana/server/comserver.h"
#include "platform/db/error.h"
#include "platform/rpc/monitoring.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <map>

using namespace httppeer;

namespace {

// The samples of a metrics page by series, as it writes them ("name{label=\"v\"}").
struct Samples
{
    QByteArray text;
    std::map<QString, double> values;
    double operator[](const char *series) const
    {
        const auto it = values.find(QLatin1String(series));
        return it == values.end() ? 0 : it->second;
    }
};

Samples scrape(const QUrl &url)
{
    Samples s;
    const QByteArray answer = exchange(url, get("/metrics"));
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(header(answer, "Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    s.text = body(answer);
    for (const QByteArray &line : s.text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int blank = line.lastIndexOf(' ');
        s.values[QString::fromUtf8(line.left(blank))] = line.mid(blank + 1).toDouble();
    }
    return s;
}

// What Prometheus' own checker says of a metrics page; empty when it passes.
QString promtoolComplaints(const QByteArray &text)
{
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(10000))
        return QStringLiteral("promtool cannot be run (scripts/setup installs the package prometheus)");
    promtool.write(text);
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(30000))
        return QStringLiteral("promtool did not finish");
    const QString said = QString::fromUtf8(promtool.readAll());
    return promtool.exitCode() == 0 && said.trimmed().isEmpty() ? QString() : said + QStringLiteral(" (exit code ")
                                                                                     + QString::number(promtool.exitCode()) + ')';
}

// A delta row of one seat of line 3, trip 30, tomorrow.
QJsonObject seatRow(const char *state, int koltuk, const char *durum, const QJsonObject &values = {})
{
    const QJsonObject record{{QStringLiteral("Tarih"), QDate::currentDate().addDays(1).toString(Qt::ISODate)},
                             {QStringLiteral("Hat"), 3}, {QStringLiteral("Sefer"), 30},
                             {QStringLiteral("Durum"), QLatin1String(durum)}, {QStringLiteral("Cins"), QStringLiteral("kadin")},
                             {QStringLiteral("Koltuk"), koltuk}, {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
    QJsonObject row{{QStringLiteral("state"), QLatin1String(state)}};
    row.insert(qstrcmp(state, "insert") == 0 ? QStringLiteral("values") : QStringLiteral("original"), record);
    if (!values.isEmpty())
        row.insert(QStringLiteral("values"), values);
    return row;
}

QJsonObject healthBody(const QByteArray &answer)
{
    return QJsonDocument::fromJson(body(answer)).object();
}

} // namespace

TEST_F(ServerTest, MetricsPassPrometheusOwnCheckAndMoveWithLoginsRequestsAndSeats)
{
    store.addLine(3, QStringLiteral("Tokat"));
    const Samples before = scrape(url);
    EXPECT_EQ(promtoolComplaints(before.text), QString());

    auto c = connectClient();
    {
        client::SeyahatClient stranger;
        stranger.setTimeout(10000);
        stranger.connectTo(url);
        EXPECT_EQ(codeOf([&] { stranger.login(QStringLiteral("Tokat"), QStringLiteral("yanlis")); }), -32001);
    }
    EXPECT_EQ(codeOf([&] { c->call(QStringLiteral("no.such.method")); }), -32601);
    const int p = c->provider(c->createObject(), QStringLiteral("tedarikdurum"));
    const QJsonObject confirm{{QStringLiteral("Durum"), QStringLiteral("satildi")}};
    const QJsonArray deltas[] = {
        {seatRow("insert", 5, "satildi")},
        {seatRow("insert", 6, "siparis")},
        {seatRow("update", 6, "siparis", confirm)},
        {seatRow("delete", 5, "satildi")},
    };
    for (const QJsonArray &delta : deltas)
        EXPECT_EQ(errors(c->applyUpdates(p, delta, 0)), QStringList());
    // Refused and rolled back: no seat, no delta.
    EXPECT_EQ(errors(c->applyUpdates(p, {seatRow("insert", 6, "satildi")}, 0)).size(), 1);
    // The same through tickets: a sale, a reservation sold to its passenger, a cancellation.
    const auto ticketSale = [&](int seat, const QJsonObject &extra) {
        QJsonObject params{{QStringLiteral("line"), 3}, {QStringLiteral("trip"), 30},
                           {QStringLiteral("date"), QDate::currentDate().addDays(1).toString(Qt::ISODate)},
                           {QStringLiteral("seat"), seat},
                           {QStringLiteral("passenger"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("Deniz Ak")},
                                        {QStringLiteral("id"), QStringLiteral("10000000146")},
                                        {QStringLiteral("phone"), QStringLiteral("05320000001")}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            params.insert(it.key(), it.value());
        return c->call(QStringLiteral("tickets.sell"), params).toObject().value(QLatin1String("pnr")).toString();
    };
    const QString reservation = ticketSale(9, {{QStringLiteral("reserve"), true}});
    ticketSale(9, {{QStringLiteral("pnr"), reservation}});
    c->call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), ticketSale(11, {})}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 1; }, 10000));

    const Samples after = scrape(url);
    EXPECT_EQ(promtoolComplaints(after.text), QString());
    const struct { const char *series; double moved; } expected[] = {
        {"tirvana_logins_total{outcome=\"ok\"}", 1},
        {"tirvana_logins_total{outcome=\"refused\"}", 1},
        {"tirvana_logins_total{outcome=\"locked\"}", 0},
        {"tirvana_requests_total{method=\"session.login\",code=\"ok\"}", 1},
        {"tirvana_requests_total{method=\"session.login\",code=\"-32001\"}", 1},
        // A client's invented method name is no series of its own.
        {"tirvana_requests_total{method=\"other\",code=\"-32601\"}", 1},
        {"tirvana_requests_total{method=\"provider.applyUpdates\",code=\"ok\"}", 5},
        {"tirvana_request_duration_seconds_count{method=\"provider.applyUpdates\"}", 5},
        {"tirvana_request_duration_seconds_bucket{method=\"provider.applyUpdates\",le=\"+Inf\"}", 5},
        // A reservation confirmed is a seat sold; the refused delta counts nowhere.
        {"tirvana_seats_sold_total", 4},
        {"tirvana_seats_reserved_total", 2},
        {"tirvana_seats_released_total", 2},
        {"tirvana_deltas_applied_total", 4},
        {"tirvana_store_errors_total", 0},
        {"tirvana_connections_open", 1},
    };
    for (const auto &e : expected)
        EXPECT_EQ(after[e.series] - before[e.series], e.moved) << e.series;
    EXPECT_FALSE(after.text.contains("no.such.method"));
    EXPECT_GT(after["tirvana_request_duration_seconds_sum{method=\"provider.applyUpdates\"}"], 0);

    c->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 10000));
    EXPECT_EQ(scrape(url)["tirvana_connections_open"], before["tirvana_connections_open"]);
}

TEST_F(ServerTest, MetricsAreServedOnlyToLoopbackOrTheAddressesAllowed)
{
    EXPECT_EQ(statusLine(exchange(url, get("/metrics"), {}, QStringLiteral("127.0.0.1"))), "HTTP/1.1 200 OK");
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    server->setMonitoring({{QStringLiteral("127.0.0.2")}, 5000});
    const QByteArray refused = exchange(url, get("/metrics"), {}, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(statusLine(refused), "HTTP/1.1 403 Forbidden");
    EXPECT_FALSE(body(refused).contains("tirvana_"));
    EXPECT_TRUE(loggedContains(logged, QStringLiteral("Refused a request from 127.0.0.1: 403")));
    const QByteArray allowed = exchange(url, get("/metrics"), {}, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(statusLine(allowed), "HTTP/1.1 200 OK");
    EXPECT_TRUE(body(allowed).contains("tirvana_logins_total"));
    // The health check is everyone's.
    EXPECT_EQ(statusLine(exchange(url, get("/healthz"), {}, QStringLiteral("127.0.0.1"))), "HTTP/1.1 200 OK");
}

TEST(Monitoring, MetricsAreAllowedByAddressAndSubnet)
{
    const QStringList none;
    const QStringList some{QStringLiteral("10.0.0.0/8, 192.168.1.7"), QStringLiteral("fd00::/8")};
    const struct { const QStringList &allow; const char *peer; bool allowed; } cases[] = {
        {none, "127.0.0.1", true},
        {none, "127.8.9.10", true},
        {none, "::1", true},
        {none, "::ffff:127.0.0.1", true},
        {none, "10.0.0.5", false},
        {none, "::ffff:10.0.0.5", false},
        {some, "10.200.1.1", true},
        {some, "::ffff:10.200.1.1", true},
        {some, "192.168.1.7", true},
        {some, "192.168.1.8", false},
        {some, "fd12::5", true},
        {some, "fe80::1", false},
        {some, "127.0.0.1", false}, // named addresses replace loopback
    };
    for (const auto &c : cases)
        EXPECT_EQ(rpc::metricsAllowed(rpc::parseSubnets(c.allow), QHostAddress(QLatin1String(c.peer))), c.allowed)
            << c.peer << " allow " << c.allow.join(QLatin1Char(' ')).toStdString();
    for (const char *bad : {"example.org", "10.0.0.0/40", "192.168.1.300", "10.0.0.1/"})
        EXPECT_THROW(rpc::parseSubnets({QLatin1String(bad)}), rpc::Error) << bad;
}

TEST_F(ServerTest, TheMetricsSettingsAreReadAndABadOneStopsStartUp)
{
    QSettings ini(config.filePath(QStringLiteral("tirvana/server.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("metrics/allow"), QStringLiteral("10.0.0.0/8 ::1"));
    ini.setValue(QStringLiteral("metrics/healthTimeout"), 2);
    ini.sync();
    const rpc::ServerOptions options = comserver::optionsFrom({QStringLiteral("tirvana")});
    EXPECT_EQ(rpc::parseSubnets(options.monitoring.metricsAllow).size(), 2);
    EXPECT_EQ(options.monitoring.healthTimeoutMs, 2000);

    const struct { const char *key; const char *value; const char *named; } bad[] = {
        {"metrics/allow", "10.0.0.0/8 bizim-sunucu", "allow under [metrics]"},
        {"metrics/healthTimeout", "0", "metrics/healthTimeout"},
    };
    for (const auto &b : bad) {
        QSettings broken(ini.fileName(), QSettings::IniFormat);
        broken.setValue(QStringLiteral("metrics/allow"), QStringLiteral("::1"));
        broken.setValue(QStringLiteral("metrics/healthTimeout"), 5);
        broken.setValue(QLatin1String(b.key), QLatin1String(b.value));
        broken.sync();
        try {
            comserver::optionsFrom({QStringLiteral("tirvana")});
            ADD_FAILURE() << b.key << " = " << b.value << " was taken";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(b.named))) << e.text().toStdString();
        }
    }
}

TEST_F(ServerTest, HealthIsOkWhileTheStoreAnswersAndUnavailableWithTheReasonWhenNot)
{
    const QByteArray ok = exchange(url, get("/healthz"));
    EXPECT_EQ(statusLine(ok), "HTTP/1.1 200 OK");
    EXPECT_EQ(header(ok, "Content-Type"), "application/json");
    EXPECT_EQ(healthBody(ok), (QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}));
    EXPECT_TRUE(body(exchange(url, get("/healthz", "HEAD"))).isEmpty());

    server->setMonitoring({{}, 1000});
    struct Fault { const char *what; std::function<std::function<void()>()> make; const char *reason; };
    std::vector<Fault> faults = {
        {"a table gone", [&] {
             store.db().exec(QStringLiteral("ALTER TABLE sube RENAME TO sube_eski"));
             return std::function<void()>([&] { store.db().exec(QStringLiteral("ALTER TABLE sube_eski RENAME TO sube")); });
         }, "sube"},
    };
    // Readers wait for a lock only there; on SQLite they pass a writer.
    if (store.isPostgres())
        faults.push_back({"a table locked", [&] {
            auto lock = std::make_shared<StoreLock>(store, QStringLiteral("sube"));
            return std::function<void()>([lock] { lock->release(); });
        }, "did not answer within 1 s"});
    for (const Fault &f : faults) {
        QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
        const std::function<void()> undo = f.make();
        QByteArray answer;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            answer = exchange(url, get("/healthz"));
            return answer.startsWith("HTTP/1.1 503");
        }, 10000));
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable") << f.what;
        const QJsonObject said = healthBody(answer);
        EXPECT_EQ(said.value(QLatin1String("status")).toString(), QStringLiteral("unavailable")) << f.what;
        EXPECT_TRUE(said.value(QLatin1String("reason")).toString().contains(QLatin1String(f.reason)))
            << f.what << ": " << said.value(QLatin1String("reason")).toString().toStdString();
        EXPECT_FALSE(body(answer).contains("Tokat")) << f.what;
        // The port goes on serving while the store keeps the check waiting.
        EXPECT_EQ(statusLine(exchange(url, get("/"))), "HTTP/1.1 200 OK") << f.what;
        EXPECT_TRUE(loggedContains(logged, QStringLiteral("The store does not answer the health check"))) << f.what;
        undo();
        EXPECT_TRUE(QTest::qWaitFor([&] { return exchange(url, get("/healthz")).startsWith("HTTP/1.1 200"); }, 10000));
        EXPECT_TRUE(loggedContains(logged, QStringLiteral("answers the health check again"))) << f.what;
    }
}

TEST_F(ServerTest, HealthWaitsForTheStoreAtMostItsBoundAndChecksOnceForManyAsking)
{
    QSemaphore answer;
    std::atomic<int> probes = 0;
    server->setMonitoring({{}, 300});
    server->setHealthProbe([&] {
        ++probes;
        answer.acquire();
        return QString();
    });
    for (int i = 0; i < 3; ++i) {
        const QByteArray late = exchange(url, get("/healthz"));
        EXPECT_EQ(statusLine(late), "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(healthBody(late).value(QLatin1String("reason")).toString(),
                  QStringLiteral("The store did not answer within 1 s"));
    }
    EXPECT_EQ(probes.load(), 1);
    answer.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange(url, get("/healthz")).startsWith("HTTP/1.1 200"); }, 10000));
    EXPECT_EQ(probes.load(), 1);
}

TEST_F(ServerTest, ALoginTheStoreCannotCheckIsAnsweredAndCountedAsAStoreError)
{
    const Samples before = scrape(url);
    store.db().exec(QStringLiteral("ALTER TABLE sube RENAME TO sube_eski"));
    client::SeyahatClient c;
    c.setTimeout(10000);
    c.connectTo(url);
    QString message;
    EXPECT_EQ(codeOf([&] { c.login(QStringLiteral("Tokat"), kPassword); }, &message), -32000);
    EXPECT_TRUE(message.contains(QLatin1String("sube"))) << message.toStdString();
    store.db().exec(QStringLiteral("ALTER TABLE sube_eski RENAME TO sube"));
    // Nothing was known of the password: no failure counts toward a lockout.
    EXPECT_NO_THROW(c.login(QStringLiteral("Tokat"), kPassword));
    const Samples after = scrape(url);
    EXPECT_EQ(after["tirvana_store_errors_total"] - before["tirvana_store_errors_total"], 1);
    EXPECT_EQ(after["tirvana_logins_total{outcome=\"refused\"}"], before["tirvana_logins_total{outcome=\"refused\"}"]);
    EXPECT_EQ(after["tirvana_logins_total{outcome=\"ok\"}"] - before["tirvana_logins_total{outcome=\"ok\"}"], 1);
}

TEST_F(ServerTest, AFloodOfRefusalsIsLoggedInPartAndCountedWhole)
{
    const double leftOutBefore = scrape(url)["tirvana_log_lines_left_out_total"];
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    constexpr int kRequests = 120;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(statusLine(exchange(url, get("/wp-login.php"))), "HTTP/1.1 404 Not Found");
    int refusals = 0;
    for (const QList<QVariant> &args : logged)
        refusals += args.first().toString().startsWith(QLatin1String("Refused a request from")) ? 1 : 0;
    const double leftOut = scrape(url)["tirvana_log_lines_left_out_total"] - leftOutBefore;
    EXPECT_LT(refusals, kRequests);
    EXPECT_GE(refusals, 50);
    EXPECT_EQ(refusals + leftOut, kRequests);
    // Once the flood stops the log says how much it left out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return loggedContains(logged, QStringLiteral("more like lines were left out of the log")); }, 5000));
}

TEST_F(ServerTest, ReservationsThatLapseAreCounted)
{
    QSettings ini(config.filePath(QStringLiteral("tirvana/server.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("seats/reservation_lapse_minutes"), 30);
    ini.sync();
    // The trip left at midnight: its reservation lapses at the next pass.
    store.db().exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat) VALUES (30, 3, ?)"),
                    {store.db().dialect().toStore(QTime(0, 0), db::FieldType::Time)}).finish();
    store.addSeat(today, 3, 30, 1, QStringLiteral("siparis"));
    const double before = scrape(url)["tirvana_reservations_lapsed_total"];
    // A workstation's object brings the setting and a pass at once.
    connectClient()->createObject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("durum")) == 0; }, 10000));
    EXPECT_EQ(scrape(url)["tirvana_reservations_lapsed_total"] - before, 1);
}

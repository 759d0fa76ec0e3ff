// The application server against the raw store doing the same queries in one process:
// a workstation's whole visit (connect, log in, create, fetch a trip's seats, release),
// a steady stream of fetches and single-seat updates from 1, 10 and 50 clients, and what a
// workstation's steps and the program's start cost as the seat table grows.
// The server is the real program, headless, on loopback; the clients are the real library.

#include "benchserver.h"

#include "company/store.h"
#include "company/password.h"
#include "company/tables.h"
#include "client/seyahatclient.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <vector>

namespace {

using benchserver::startTirvana;

constexpr int kHat = 7;
constexpr int kSefer = 70;
constexpr int kSeats = 30;          // seat records of the measured trip
constexpr int kOtherRecords = 100000; // the rest of the seat table
constexpr int kSweepHat = 8;          // the size sweep sells and fetches on this line
const QString kFiller = QStringLiteral("dolgu"); // Alindigi_yer of the records that fill the table
constexpr int kMaxClients = 50;
// Each client turns a seat of its own, on trips next to the measured one.
int ownTrip(int client) { return kSefer + 1 + client / 46; }
int ownSeat(int client) { return 1 + client % 46; }
const QString kPassword = QStringLiteral("bench-pass");
// A week ahead: no seat of a trip that has left is sold, and every day's trip leaves at some hour.
const QString kDay = QDate::currentDate().addDays(7).toString(Qt::ISODate);

// A store with a branch and a busy seat table, and the real server on it.
class Server
{
public:
    static Server &instance()
    {
        static Server server;
        return server;
    }
    const QUrl &url() const { return m_url; }
    db::Database &db() { return db::Database::forAlias(company::kStoreAlias); }

private:
    Server()
    {
        // $TIRVANA_BENCH_POSTGRES (postgresql://user@host/anydb) puts the store in a database
        // of its own on that PostgreSQL server instead of a temporary SQLite file.
        const QString postgres = qEnvironmentVariable("TIRVANA_BENCH_POSTGRES");
        m_store = postgres.isEmpty() ? m_dir.path()
                                     : inDatabase(postgres, QStringLiteral("tirvana_bench_%1")
                                                                .arg(QCoreApplication::applicationPid()));
        qputenv("TIRVANA_YOL", m_store.toUtf8());
        m_where = db::locationFromUrl(m_store);
        db::Dialect::forKind(m_where.kind)->dropStore(m_where);
        db::Dialect::forKind(m_where.kind)->createStore(m_where);
        tables::create(db(), false);
        db().transaction([&] {
            db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', ?)"),
                      {passwords::hash(kPassword)});
            // The measured line leaves from the branch, which may so change its seat records.
            db().exec(QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no, Nereye) VALUES ('Tokat', ?, 'Sivas')"),
                      {kHat});
            QSqlQuery insert(db().connection());
            insert.prepare(QStringLiteral("INSERT INTO durum VALUES (?,?,?,'satildi','erkek',?,'Tokat')"));
            auto add = [&](int hat, int sefer, int seat) {
                insert.bindValue(0, kDay);
                insert.bindValue(1, hat);
                insert.bindValue(2, sefer);
                insert.bindValue(3, seat);
                insert.exec();
            };
            for (int seat = 1; seat <= kSeats; ++seat)
                add(kHat, kSefer, seat);
            for (int c = 0; c < kMaxClients; ++c)
                add(kHat, ownTrip(c), ownSeat(c));
        });
        resizeTo(kOtherRecords);
        m_config = m_dir.path() + QStringLiteral("/config");
        m_url = startTirvana(m_process, m_config);
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
        db::Database::closeAll();
        if (m_where.kind == db::StoreLocation::Kind::PostgreSQL)
            db::Dialect::forKind(m_where.kind)->dropStore(m_where);
    }

    // The same server and options, another database.
    static QString inDatabase(const QString &url, const QString &name)
    {
        const int authority = url.indexOf(QLatin1String("://")) + 3;
        const int query = url.indexOf(QLatin1Char('?'), authority);
        const QString head = query < 0 ? url : url.left(query);
        const int slash = head.indexOf(QLatin1Char('/'), authority);
        return (slash < 0 ? head : head.left(slash)) + QLatin1Char('/') + name
               + (query < 0 ? QString() : url.mid(query));
    }

public:
    const QString &store() const { return m_store; }
    const QString &configDir() const { return m_config; }
    int fillers() const { return m_fillers; }

    // Adds or removes filler records until the rest of the seat table holds this many.
    void resizeTo(int fillers)
    {
        if (fillers < m_fillers) {
            db().exec(QStringLiteral("DELETE FROM durum WHERE Alindigi_yer=? AND Hat>=?"),
                      {kFiller, 100 + fillers / 46}).finish();
            m_fillers = fillers / 46 * 46;
        }
        db().transaction([&] {
            QSqlQuery insert(db().connection());
            insert.prepare(QStringLiteral("INSERT INTO durum VALUES (?,?,?,'satildi','erkek',?,?)"));
            for (int i = m_fillers; i < fillers; ++i) {
                // 46 seats a trip, on lines 100 and up, far from the measured ones.
                insert.bindValue(0, kDay);
                insert.bindValue(1, 100 + i / 46);
                insert.bindValue(2, 1);
                insert.bindValue(3, 1 + i % 46);
                insert.bindValue(4, kFiller);
                insert.exec();
            }
        });
        m_fillers = fillers;
    }
    bool onPostgres() const { return m_where.kind == db::StoreLocation::Kind::PostgreSQL; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QString m_store;
    db::StoreLocation m_where;
    QProcess m_process;
    QUrl m_url;
    QString m_config;
    int m_fillers = 0;
};

struct Workstation
{
    client::SeyahatClient client;
    int object = 0;
    int seats = 0;
    int durum = 0;

    void open(const QUrl &url)
    {
        client.connectTo(url);
        client.login(QStringLiteral("Tokat"), kPassword);
        object = client.createObject();
        seats = client.provider(object, QStringLiteral("tedariksefer"));
        durum = client.provider(object, QStringLiteral("tedarikdurum"));
    }

    int fetchTrip()
    {
        return client.getRecords(seats, {{QStringLiteral("hat"), kHat}, {QStringLiteral("sefer"), kSefer}}, -1, false)
            .value(QLatin1String("rows")).toArray().size();
    }

    // Turns one seat from sold to reserved and back: the record is matched on all its values.
    void updateSeat(int trip, int seat, bool toReserved)
    {
        QJsonObject original{{QStringLiteral("Tarih"), kDay}, {QStringLiteral("Hat"), kHat},
                             {QStringLiteral("Sefer"), trip}, {QStringLiteral("Koltuk"), seat},
                             {QStringLiteral("Durum"), toReserved ? QStringLiteral("satildi") : QStringLiteral("siparis")},
                             {QStringLiteral("Cins"), QStringLiteral("erkek")},
                             {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
        const QJsonObject change{{QStringLiteral("state"), QStringLiteral("update")},
                                 {QStringLiteral("original"), original},
                                 {QStringLiteral("values"),
                                  QJsonObject{{QStringLiteral("Durum"), toReserved ? QStringLiteral("siparis") : QStringLiteral("satildi")}}}};
        const QJsonObject result = client.applyUpdates(durum, {change}, 0);
        if (result.value(QLatin1String("errorCount")).toInt() != 0)
            throw client::Error(1, QStringLiteral("update refused: %1").arg(QString::fromUtf8(
                QJsonDocument(result.value(QLatin1String("errors")).toArray()).toJson(QJsonDocument::Compact))));
    }
};

double rawFetchAndUpdateSeconds(int operations)
{
    db::Database &db = Server::instance().db();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < operations; ++i) {
        if (i % 2 == 0) {
            QSqlQuery q = db.exec(QStringLiteral("select * from durum where (hat=?) and (sefer=?)"), {kHat, kSefer});
            while (q.next()) {
                for (int c = 0; c < 7; ++c)
                    benchmark::DoNotOptimize(q.value(c));
            }
        } else {
            const int seat = 1 + (i / 2) % kSeats;
            const bool toReserved = (i / 2 / kSeats) % 2 == 0;
            db.transaction([&] {
                db.exec(QStringLiteral("UPDATE durum SET Durum=? WHERE rowid IN (SELECT rowid FROM durum WHERE "
                                       "Tarih=? AND Hat=? AND Sefer=? AND Koltuk=? AND Durum=? AND Cins='erkek' "
                                       "AND Alindigi_yer='Tokat' LIMIT 1)"),
                        {toReserved ? QStringLiteral("siparis") : QStringLiteral("satildi"), kDay, kHat, kSefer,
                         seat, toReserved ? QStringLiteral("satildi") : QStringLiteral("siparis")}).finish();
            });
        }
    }
    // Put every seat back as it was.
    db.exec(QStringLiteral("UPDATE durum SET Durum='satildi' WHERE Hat=? AND Sefer=?"), {kHat, kSefer}).finish();
    return t.nsecsElapsed() / 1e9;
}

void BM_WorkstationVisit(benchmark::State &state)
{
    Server &server = Server::instance();
    double ours = 0, raw = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            Workstation w;
            w.open(server.url());
            if (w.fetchTrip() != kSeats)
                state.SkipWithError("wrong seat count");
            w.client.releaseObject(w.object);
            w.client.close();
        }
        const double visit = t.nsecsElapsed() / 1e9;
        ours += visit;
        state.SetIterationTime(visit);
        t.restart();
        QSqlQuery q = server.db().exec(QStringLiteral("select * from durum where (hat=?) and (sefer=?)"), {kHat, kSefer});
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
        raw += t.nsecsElapsed() / 1e9;

    }
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["raw_ms"] = 1000 * raw / double(state.iterations());
    state.counters["ratio"] = ours / raw;
}
BENCHMARK(BM_WorkstationVisit)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One workstation fetching the trip's seats again and again (set the parameters, fetch all):
// the figure to hold against pgbench running the same query on a PostgreSQL store.
void BM_TripFetch(benchmark::State &state)
{
    Server &server = Server::instance();
    Workstation w;
    w.open(server.url());
    constexpr int kFetches = 200;
    double ours = 0, raw = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kFetches; ++i)
            if (w.fetchTrip() != kSeats)
                state.SkipWithError("wrong seat count");
        ours = t.nsecsElapsed() / 1e9 / kFetches;
        state.SetIterationTime(ours);
        t.restart();
        for (int i = 0; i < kFetches; ++i) {
            QSqlQuery q = server.db().exec(QStringLiteral("select * from durum where (hat=?) and (sefer=?)"),
                                           {kHat, kSefer});
            while (q.next())
                for (int c = 0; c < 7; ++c)
                    benchmark::DoNotOptimize(q.value(c));
        }
        raw = t.nsecsElapsed() / 1e9 / kFetches;
    }
    w.client.close();
    state.counters["ours_ms"] = 1000 * ours;
    state.counters["raw_ms"] = 1000 * raw;
    state.counters["ratio"] = ours / raw;
}
BENCHMARK(BM_TripFetch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The transport alone: one workstation asking a provider for its parameters, which the
// server answers from what it holds, without the store.
void BM_RoundTrip(benchmark::State &state)
{
    Workstation w;
    w.open(Server::instance().url());
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(w.client.getParams(w.seats));
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    w.client.close();
}
BENCHMARK(BM_RoundTrip)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One workstation turning its seat between sold and reserved: the update alone.
void BM_SeatUpdate(benchmark::State &state)
{
    Workstation w;
    w.open(Server::instance().url());
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.updateSeat(ownTrip(0), ownSeat(0), i++ % 2 == 0);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    if (i % 2)
        w.updateSeat(ownTrip(0), ownSeat(0), false);
    w.client.close();
}
BENCHMARK(BM_SeatUpdate)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mean of a bare round trip: a provider's parameters, which the server answers from what
// it holds, without the store.
double roundTripSeconds(int times)
{
    Workstation w;
    w.open(Server::instance().url());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i)
        benchmark::DoNotOptimize(w.client.getParams(w.seats));
    const double each = t.nsecsElapsed() / 1e9 / times;
    w.client.close();
    return each;
}

// Each client, on its own thread with its own connection, alternates a fetch of the trip's
// seats and a single-seat update, on a seat of its own so that no update meets another's.
void BM_SteadyStream(benchmark::State &state)
{
    Server &server = Server::instance();
    const int clients = int(state.range(0));
    // At least 2000 operations in all, so that a few clients are measured over as long a time
    // as many; a multiple of 4, so that every seat ends as it began.
    const int opsPerClient = std::max(40, 2000 / clients / 4 * 4);
    for (auto _ : state) {
        std::atomic<int> done{0}, failed{0};
        std::vector<QThread *> threads;
        // Logging in is not part of the stream: every client is connected before the clock runs.
        std::latch connected(clients), go(1);
        for (int c = 0; c < clients; ++c) {
            threads.push_back(QThread::create([&, c] {
                try {
                    Workstation w;
                    try {
                        w.open(server.url());
                    } catch (...) {
                        connected.count_down();
                        throw;
                    }
                    connected.count_down();
                    go.wait();
                    for (int i = 0; i < opsPerClient; ++i) {
                        if (i % 2 == 0)
                            benchmark::DoNotOptimize(w.fetchTrip());
                        else
                            w.updateSeat(ownTrip(c), ownSeat(c), (i / 2) % 2 == 0);
                        ++done;
                    }
                    w.client.close();
                } catch (const std::exception &e) {
                    if (failed++ == 0)
                        qWarning("a client failed: %s", e.what());
                }
            }));
            threads.back()->start();
        }
        connected.wait();
        const double serverCpuBefore = benchserver::cpuSeconds(server.pid());
        QElapsedTimer t;
        t.start();
        go.count_down();
        for (QThread *th : threads) {
            th->wait();
            delete th;
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        const double serverCpu = benchserver::cpuSeconds(server.pid()) - serverCpuBefore;
        const double rawCpuBefore = benchserver::threadCpuSeconds();
        const double raw = rawFetchAndUpdateSeconds(done.load());
        const double rawCpu = benchserver::threadCpuSeconds() - rawCpuBefore;
        // The floor no server goes below: the raw operation plus one bare round trip.
        if (clients == 1) {
            const double trip = roundTripSeconds(500);
            state.counters["round_trip_us"] = 1e6 * trip;
            state.counters["floor_ratio"] = (seconds / done) / (raw / done + trip);
        }
        // The server's own CPU per operation, however many cores the clients take.
        state.counters["server_cpu_per_op_us"] = 1e6 * serverCpu / done;
        state.counters["raw_cpu_per_op_us"] = 1e6 * rawCpu / done;
        state.counters["server_cpu_ratio"] = serverCpu / rawCpu;
        state.SetIterationTime(seconds);
        state.counters["ops"] = done.load();
        state.counters["failed_clients"] = failed.load();
        state.counters["ops_per_s"] = done / seconds;
        state.counters["raw_ops_per_s"] = done / raw;
        state.counters["ratio"] = (seconds / done) / (raw / done);
    }
}
BENCHMARK(BM_SteadyStream)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One step of a workstation, timed alone, at one size of the seat table: milliseconds per
// step, the mean of many.
template<typename Step>
double msPer(int times, Step step)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i)
        step(i);
    return t.nsecsElapsed() / 1e6 / times;
}

QJsonObject sweepSeat(int seat)
{
    return {{QStringLiteral("Tarih"), kDay}, {QStringLiteral("Hat"), kSweepHat},
            {QStringLiteral("Sefer"), 1}, {QStringLiteral("Durum"), QStringLiteral("satildi")},
            {QStringLiteral("Cins"), QStringLiteral("erkek")}, {QStringLiteral("Koltuk"), seat},
            {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
}

// Sells a seat and releases it again through a provider: two deltas.
void sellAndRelease(client::SeyahatClient &c, int provider, int seat)
{
    const QJsonObject sold = c.applyUpdates(provider, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                                                                   {QStringLiteral("values"), sweepSeat(seat)}}}, 0);
    const QJsonObject freed = c.applyUpdates(provider, {QJsonObject{{QStringLiteral("state"), QStringLiteral("delete")},
                                                                    {QStringLiteral("original"), sweepSeat(seat)}}}, 0);
    if (sold.value(QLatin1String("errorCount")).toInt() + freed.value(QLatin1String("errorCount")).toInt() != 0)
        throw client::Error(1, QStringLiteral("sale refused"));
}

// Starts the program on the store as it is and waits until it answers its first request:
// by then its main window is up and yesterday's records are gone.
double startUpMs(Server &server)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    const QUrl url = startTirvana(p, server.configDir() + QStringLiteral("-startup"));
    double ms = -1;
    {
        client::SeyahatClient c;
        c.connectTo(url);
        c.discover();
        ms = t.nsecsElapsed() / 1e6;
    }
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

// The workstation's steps and the program's start at 10k, 100k and 1M seat records.
void BM_SizeSweep(benchmark::State &state)
{
    static std::map<QString, double> atSmallest;
    Server &server = Server::instance();
    const int records = int(state.range(0));
    server.resizeTo(records);
    Workstation w;
    w.open(server.url());
    const int sefer = w.client.provider(w.object, QStringLiteral("tedariksefer"));
    w.client.setParams(sefer, {{QStringLiteral("hat"), kSweepHat}, {QStringLiteral("sefer"), 1}});
    std::map<QString, double> ms;
    for (auto _ : state) {
        constexpr int kTimes = 40;
        ms[QStringLiteral("create")] = msPer(kTimes, [&](int) {
            w.client.releaseObject(w.client.createObject());
        });
        ms[QStringLiteral("sell_durum")] = msPer(kTimes, [&](int i) { sellAndRelease(w.client, w.durum, 1 + i % 46); });
        ms[QStringLiteral("sell_sefer")] = msPer(kTimes, [&](int i) { sellAndRelease(w.client, sefer, 1 + i % 46); });
        ms[QStringLiteral("trip_fetch")] = msPer(kTimes, [&](int) { benchmark::DoNotOptimize(w.fetchTrip()); });
        std::vector<double> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(startUpMs(server));
        std::sort(starts.begin(), starts.end());
        ms[QStringLiteral("startup")] = starts[1];
        state.SetIterationTime(ms[QStringLiteral("create")] / 1000);
    }
    w.client.close();
    for (const auto &[name, value] : ms) {
        state.counters[(name + QStringLiteral("_ms")).toStdString()] = value;
        if (atSmallest.count(name))
            state.counters[(name + QStringLiteral("_growth")).toStdString()] = value / atSmallest[name];
        else
            atSmallest[name] = value;
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_SizeSweep)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// PostgreSQL's own client running the trip's seat query on the same database, for the
// raw figure of the store itself: pgbench, one connection, prepared statements, 5 seconds.
void BM_PgbenchSeatQuery(benchmark::State &state)
{
    Server &server = Server::instance();
    QString pgbench = QStandardPaths::findExecutable(QStringLiteral("pgbench"));
    const QStringList installed = QDir(QStringLiteral("/usr/lib/postgresql"))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &version : installed)
        if (QFileInfo(QStringLiteral("/usr/lib/postgresql/%1/bin/pgbench").arg(version)).isExecutable())
            pgbench = QStringLiteral("/usr/lib/postgresql/%1/bin/pgbench").arg(version);
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("seats.sql")));
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("\\set hat %1\n\\set sefer %2\n"
                                "select * from durum where (hat=:hat) and (sefer=:sefer);\n")
                     .arg(kHat).arg(kSefer).toUtf8());
    script.close();
    for (auto _ : state) {
        QProcess p;
        p.start(pgbench, {QStringLiteral("-n"), QStringLiteral("-M"), QStringLiteral("prepared"),
                          QStringLiteral("-T"), QStringLiteral("5"), QStringLiteral("-f"),
                          script.fileName(), server.store()});
        if (pgbench.isEmpty() || !p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("pgbench did not run");
            return;
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpression latency(QStringLiteral(R"(latency average = ([0-9.]+) ms)"));
        const QRegularExpression tps(QStringLiteral(R"(tps = ([0-9.]+))"));
        const double ms = latency.match(out).captured(1).toDouble();
        state.SetIterationTime(ms / 1000);
        state.counters["latency_ms"] = ms;
        state.counters["queries_per_s"] = tps.match(out).captured(1).toDouble();
    }
}

// Another workstation's fetches while 4 connections pour 100 wrong-password logins into the
// server without waiting for answers; and what one failed login costs for a known and an
// unknown branch. A server of its own on the same store, so its lockouts stay its own.
void BM_LoginFlood(benchmark::State &state)
{
    QTemporaryDir config;
    QProcess tirvana;
    const QUrl url = startTirvana(tirvana, config.path(), Server::instance().store());

    auto failedLoginMs = [&](const QString &branch) {
        client::SeyahatClient c;
        c.connectTo(url);
        QElapsedTimer t;
        t.start();
        try {
            c.login(branch, QStringLiteral("wrong"));
        } catch (const client::Error &) {
        }
        return t.nsecsElapsed() / 1e6;
    };
    for (auto _ : state) {
        state.counters["known_branch_fail_ms"] = failedLoginMs(QStringLiteral("Tokat"));
        state.counters["unknown_branch_fail_ms"] = failedLoginMs(QStringLiteral("Yok"));
        Workstation other;
        other.open(url);
        std::vector<std::unique_ptr<QWebSocket>> flood;
        int answers = 0;
        for (int i = 0; i < 4; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&answers] { ++answers; });
            socket->open(url);
            flood.push_back(std::move(socket));
        }
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 10000
               && std::any_of(flood.begin(), flood.end(), [](const auto &s) { return s->state() != QAbstractSocket::ConnectedState; }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 100; ++i)
            flood[i % 4]->sendTextMessage(QStringLiteral(
                R"({"jsonrpc":"2.0","id":%1,"method":"session.login","params":{"branch":"Tokat","password":"wrong"}})").arg(i));
        std::vector<double> ms;
        QElapsedTimer during;
        during.start();
        while (ms.size() < 50) {
            QElapsedTimer t;
            t.start();
            other.fetchTrip();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(during.nsecsElapsed() / 1e9);
        std::sort(ms.begin(), ms.end());
        state.counters["other_p50_ms"] = ms[ms.size() / 2];
        state.counters["other_max_ms"] = ms.back();
        state.counters["flood_answered_meanwhile"] = answers;
    }
    tirvana.kill();
    tirvana.waitForFinished(5000);
}
BENCHMARK(BM_LoginFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("TIRVANA_BENCH_POSTGRES"))
        benchmark::RegisterBenchmark("BM_PgbenchSeatQuery", BM_PgbenchSeatQuery)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The application server against the raw store doing the same queries in one process:
// a workstation's whole visit (connect, log in, create, fetch a trip's seats, release),
// a steady stream of fetches and single-seat updates from 1, 10 and 50 clients, and what a
// workstation's steps and the program's start cost as the seat table grows.
// The server is the real program, headless, on loopback; the clients are the real library.

#include "benchserver.h"

#include "client/seyahatclient.h"

#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

using namespace benchserver;

constexpr int kOtherRecords = 100000; // the rest of the seat table
constexpr int kSweepHat = 8;          // the size sweep sells and fetches on this line

// The steady streams' store, and the real server on it.
class Server
{
public:
    static Server &instance()
    {
        static Server server;
        return server;
    }
    const QUrl &url() const { return m_url; }
    db::Database &db() { return m_store.db(); }
    const QString &store() const { return m_store.url(); }
    const QString &configDir() const { return m_config; }
    void resizeTo(int fillers) { m_store.resizeTo(fillers); }
    qint64 pid() const { return m_process.processId(); }

private:
    Server()
        : m_store(kOtherRecords)
        , m_config(m_store.dir() + QStringLiteral("/config"))
    {
        m_url = startTirvana(m_process, m_config);
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    StreamStore m_store;
    QString m_config;
    QProcess m_process;
    QUrl m_url;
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
        double serverCpuBefore = 0;
        const StreamResult run = runStream({server.url()}, clients, opsPerClient, [&] {
            serverCpuBefore = benchserver::cpuSeconds(server.pid());
        });
        const double serverCpu = benchserver::cpuSeconds(server.pid()) - serverCpuBefore;
        const double seconds = run.seconds;
        const int done = run.done;
        const double rawCpuBefore = benchserver::threadCpuSeconds();
        const double raw = rawFetchAndUpdateSeconds(done);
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
        state.counters["ops"] = done;
        state.counters["failed_clients"] = run.failed;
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
    // The raw side runs in this process: once an earlier benchmark had grown the heap, glibc gave
    // memory back after every raw transaction, and a third of the raw side's time went to brk and
    // the TLB flushes that follow (the raw figure fourfold). Kept memory makes the raw side steady.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("TIRVANA_BENCH_POSTGRES"))
        benchmark::RegisterBenchmark("BM_PgbenchSeatQuery", BM_PgbenchSeatQuery)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The application server against the raw store doing the same queries in one process:
// a workstation's whole visit (connect, log in, create, fetch a trip's seats, release),
// and a steady stream of fetches and single-seat updates from 1, 10 and 50 clients.
// The server is the real program, headless, on loopback; the clients are the real library.

#include "Tirvana/data/password.h"
#include "Tirvana/data/tables.h"
#include "client/seyahatclient.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int kHat = 7;
constexpr int kSefer = 70;
constexpr int kSeats = 30;          // seat records of the measured trip
constexpr int kOtherRecords = 100000; // the rest of the seat table
constexpr int kMaxClients = 50;
// Each client turns a seat of its own, on trips next to the measured one.
int ownTrip(int client) { return kSefer + 1 + client / 46; }
int ownSeat(int client) { return 1 + client % 46; }
const QString kPassword = QStringLiteral("bench-pass");
const QString kToday = QDate::currentDate().toString(Qt::ISODate);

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
    db::Database &db() { return db::Database::forAlias(QStringLiteral("yol")); }

private:
    Server()
    {
        qputenv("TIRVANA_YOL", m_dir.path().toUtf8());
        const db::StoreLocation where = db::locationFromUrl(m_dir.path());
        db::Dialect::forKind(where.kind)->createStore(where);
        tables::create(db(), false);
        db().transaction([&] {
            db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', ?)"),
                      {passwords::hash(kPassword)});
            QSqlQuery insert(db().connection());
            insert.prepare(QStringLiteral("INSERT INTO durum VALUES (?,?,?,'satildi','erkek',?,'Tokat')"));
            auto add = [&](int hat, int sefer, int seat) {
                insert.bindValue(0, kToday);
                insert.bindValue(1, hat);
                insert.bindValue(2, sefer);
                insert.bindValue(3, seat);
                insert.exec();
            };
            for (int i = 0; i < kOtherRecords; ++i)
                add(i % 5000, 1000 + i % 4000, 1 + i % 46);
            for (int seat = 1; seat <= kSeats; ++seat)
                add(kHat, kSefer, seat);
            for (int c = 0; c < kMaxClients; ++c)
                add(kHat, ownTrip(c), ownSeat(c));
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
        env.insert(QStringLiteral("TIRVANA_DIALOGS"), QStringLiteral("console"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TIRVANA_BINARY), {});
        QString seen;
        const QString marker = QStringLiteral("serves workstations on ");
        while (!seen.contains(marker) && m_process.waitForReadyRead(30000))
            seen += QString::fromUtf8(m_process.readAllStandardOutput());
        const int at = seen.indexOf(marker);
        m_url = QUrl(seen.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed());
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QUrl m_url;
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
        client.setParams(seats, {{QStringLiteral("hat"), kHat}, {QStringLiteral("sefer"), kSefer}});
        return client.getRecords(seats, -1, false).value(QLatin1String("rows")).toArray().size();
    }

    // Turns one seat from sold to reserved and back: the record is matched on all its values.
    void updateSeat(int trip, int seat, bool toReserved)
    {
        QJsonObject original{{QStringLiteral("Tarih"), kToday}, {QStringLiteral("Hat"), kHat},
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
            throw client::Error(1, QStringLiteral("update refused"));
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
                        {toReserved ? QStringLiteral("siparis") : QStringLiteral("satildi"), kToday, kHat, kSefer,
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

// Each client, on its own thread with its own connection, alternates a fetch of the trip's
// seats and a single-seat update, on a seat of its own so that no update meets another's.
void BM_SteadyStream(benchmark::State &state)
{
    Server &server = Server::instance();
    const int clients = int(state.range(0));
    constexpr int kOpsPerClient = 40;
    for (auto _ : state) {
        std::atomic<int> done{0}, failed{0};
        std::vector<QThread *> threads;
        QElapsedTimer t;
        t.start();
        for (int c = 0; c < clients; ++c) {
            threads.push_back(QThread::create([&, c] {
                try {
                    Workstation w;
                    w.open(server.url());
                    for (int i = 0; i < kOpsPerClient; ++i) {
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
        for (QThread *th : threads) {
            th->wait();
            delete th;
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        const double raw = rawFetchAndUpdateSeconds(done.load());
        state.SetIterationTime(seconds);
        state.counters["ops"] = done.load();
        state.counters["failed_clients"] = failed.load();
        state.counters["ops_per_s"] = done / seconds;
        state.counters["raw_ops_per_s"] = done / raw;
        state.counters["ratio"] = (seconds / done) / (raw / done);
    }
}
BENCHMARK(BM_SteadyStream)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

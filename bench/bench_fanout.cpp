// A holiday week's popular trip: N pages logged in and watching one trip while a workstation
// sells its seats. How soon the last page is told of each sale, and what an idle logged-in
// connection costs the server's memory; then how soon N pages are back after the server is
// restarted, and what a workstation waits meanwhile. The server is the real program,
// headless, on loopback, on a SQLite store of its own; the pages take up one session
// (session.resume), as reloaded pages do, so that N password checks are not what is measured.

#include "benchserver.h"

#include "company/password.h"
#include "company/store.h"
#include "company/tables.h"
#include "client/seyahatclient.h"

#include "platform/rpc/errors.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kHat = 9;
constexpr int kSefer = 90;
constexpr int kSales = 20;
const QString kPassword = QStringLiteral("bench-pass");
const QString kDay = QDate::currentDate().addDays(7).toString(Qt::ISODate);

// Waits, turning the event loop, until done says so or the bound passes. Sleeps between
// events rather than spinning: the server needs the cores.
template<typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer tick; // wakes the wait to look again when nothing else comes
    tick.start(10);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What the pages of a run tell the bench, read from the bench's own thread while the pages
// live in another.
struct Tally
{
    QElapsedTimer clock;
    std::atomic<int> watching{0};
    std::atomic<int> lost{0}; // connections lost while watching
    std::atomic<int> failed{0};
    std::atomic<int> connects{0};
    std::atomic<int> told{0};
    std::atomic<qint64> lastBackMs{0};
};

// A page: one WebSocket that takes up the session and watches the trip, counting what it is
// told. With a tally, a lost connection is taken up again as the page does: after pauses that
// double from 1 s up to 30 s, each less a random part of at most half, and given up after
// kTries; an unknown session is given up at once (the page would ask for the password).
struct Page
{
    static constexpr int kTries = 10;
    QWebSocket socket;
    QUrl url;
    bool watching = false;
    int told = 0;
    Tally *tally = nullptr;
    int tries = 0;
    bool done = false;

    Page(const QUrl &at, const QString &session, Tally *comeBack = nullptr)
        : url(at), tally(comeBack)
    {
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this, session] {
            const auto send = [this](int id, const char *method, const QJsonObject &params) {
                socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
                    {QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
                    {QStringLiteral("method"), QLatin1String(method)}, {QStringLiteral("params"), params}})
                    .toJson(QJsonDocument::Compact)));
            };
            send(1, "session.resume", {{QStringLiteral("session"), session}});
            send(2, "seats.watch", {{QStringLiteral("line"), kHat}, {QStringLiteral("trip"), kSefer},
                                    {QStringLiteral("date"), kDay}});
        });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            const int id = m.value(QLatin1String("id")).toInt();
            const int code =
                m.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt();
            if (id == 2 && m.contains(QLatin1String("result"))) {
                watching = true;
                tries = 0;
                if (tally) {
                    ++tally->watching;
                    tally->lastBackMs = tally->clock.elapsed();
                }
            } else if (m.value(QLatin1String("method")) == QLatin1String("seats.changed")) {
                ++told;
                if (tally)
                    ++tally->told;
            } else if (id == 1 && code == int(rpc::ErrorCode::NotAuthenticated) && tally) {
                done = true; // the session is gone: the page would ask for the password
                ++tally->failed;
                socket.abort();
            } else if (code != 0) {
                socket.abort(); // refused for now (a limit): comes back after a pause
            }
        });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] {
            if (!tally)
                return;
            if (watching) {
                --tally->watching;
                ++tally->lost;
            }
            watching = false;
            if (done)
                return;
            if (++tries > kTries) {
                done = true;
                ++tally->failed;
                return;
            }
            const int pause = std::min(1000 << std::min(tries - 1, 5), 30000);
            QTimer::singleShot(pause - int(QRandomGenerator::global()->bounded(pause / 2)), &socket,
                               [this] { open(); });
        });
    }
    ~Page()
    {
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.abort();
    }
    void open()
    {
        if (tally)
            ++tally->connects;
        socket.open(url);
    }
};

// A server of its own: a store with one branch, and settings that let N pages in from one
// address; connections not yet logged in as many, unless a limit for them is given.
struct FanoutServer
{
    QTemporaryDir dir;
    QString store = dir.path() + QStringLiteral("/store");
    QString config = dir.path() + QStringLiteral("/config");
    QProcess process;
    QUrl url;

    explicit FanoutServer(int pages, int unauthenticated = 0)
    {
        QDir().mkpath(store);
        const db::StoreLocation where = db::locationFromUrl(store);
        db::Dialect::forKind(where.kind)->createStore(where);
        db::Database db(QStringLiteral("fanout"), where);
        tables::create(db, false);
        db.exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', ?)"),
                {passwords::hash(kPassword)}).finish();
        QDir().mkpath(config + QStringLiteral("/tirvana"));
        QSettings ini(config + QStringLiteral("/tirvana/server.ini"), QSettings::IniFormat);
        for (const char *key : {"maxConnections", "maxConnectionsPerAddress"})
            ini.setValue(QStringLiteral("server/%1").arg(QLatin1String(key)), pages + 100);
        for (const char *key : {"maxUnauthenticated", "maxUnauthenticatedPerAddress"})
            ini.setValue(QStringLiteral("server/%1").arg(QLatin1String(key)),
                         unauthenticated > 0 ? unauthenticated : pages + 100);
        ini.sync();
        url = benchserver::startTirvana(process, config, store);
    }
    // Stopped as the system stops it (SIGTERM), and started again on the same store, settings
    // and port. Blocks this thread meanwhile.
    void restart()
    {
        process.terminate();
        process.waitForFinished(30000);
        url = benchserver::startTirvana(process, config, store,
                                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(url.port())});
    }
    ~FanoutServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Logs a workstation in; returns its session.
QString logIn(client::SeyahatClient &c, const QUrl &url)
{
    c.setTimeout(30000);
    c.connectTo(url);
    return c.call(QStringLiteral("session.login"), {{QStringLiteral("branch"), QStringLiteral("Tokat")},
                                                   {QStringLiteral("password"), kPassword}})
        .toObject().value(QLatin1String("session")).toString();
}

void sell(client::SeyahatClient &seller, int durum, int seat)
{
    const QJsonObject values{{QStringLiteral("Tarih"), kDay}, {QStringLiteral("Hat"), kHat},
                             {QStringLiteral("Sefer"), kSefer}, {QStringLiteral("Koltuk"), seat},
                             {QStringLiteral("Durum"), QStringLiteral("satildi")},
                             {QStringLiteral("Cins"), QStringLiteral("erkek")},
                             {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
    seller.applyUpdates(durum, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                                            {QStringLiteral("values"), values}}}, 0);
}

void BM_Watchers(benchmark::State &state)
{
    const int n = int(state.range(0));
    FanoutServer server(n);
    client::SeyahatClient seller;
    const QString session = logIn(seller, server.url);
    const int durum = seller.provider(seller.createObject(), QStringLiteral("tedarikdurum"));
    const qint64 pid = server.process.processId();

    for (auto _ : state) {
        const qint64 rssBefore = benchserver::residentBytes(pid);
        std::vector<std::unique_ptr<Page>> pages;
        // In steps, so that the listening socket's queue of new connections never overflows.
        for (int i = 0; i < n; i += 100) {
            for (int k = i; k < std::min(n, i + 100); ++k) {
                pages.push_back(std::make_unique<Page>(server.url, session));
                pages.back()->open();
            }
            if (!waitFor([&] { return std::all_of(pages.begin(), pages.end(), [](const auto &p) { return p->watching; }); },
                         60000)) {
                state.SkipWithError("the pages did not all come in");
                return;
            }
        }
        waitFor([] { return false; }, 500); // let the server settle before its memory is read
        const qint64 rssAfter = benchserver::residentBytes(pid);

        std::vector<double> ms;
        for (int sale = 1; sale <= kSales; ++sale) {
            QElapsedTimer t;
            t.start();
            sell(seller, durum, sale);
            if (!waitFor([&] { return std::all_of(pages.begin(), pages.end(), [&](const auto &p) { return p->told >= sale; }); },
                         30000)) {
                state.SkipWithError("a page was not told of a sale");
                return;
            }
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000);
        std::sort(ms.begin(), ms.end());
        state.counters["last_told_median_ms"] = ms[ms.size() / 2];
        state.counters["last_told_worst_ms"] = ms.back();
        state.counters["rss_per_connection_kib"] = double(rssAfter - rssBefore) / n / 1024;
    }
    seller.close();
}
BENCHMARK(BM_Watchers)->Arg(100)->Arg(1000)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pages on a thread of their own, so that this thread may block on the server's start and on a
// workstation's answers while the pages go on.
class PagesThread
{
public:
    PagesThread()
    {
        m_home.moveToThread(&m_thread);
        m_thread.start();
    }
    ~PagesThread()
    {
        run([this] { m_pages.clear(); });
        m_thread.quit();
        m_thread.wait();
    }
    void open(int count, const QUrl &url, const QString &session, Tally *tally)
    {
        run([&] {
            for (int i = 0; i < count; ++i) {
                m_pages.push_back(std::make_unique<Page>(url, session, tally));
                m_pages.back()->open();
            }
        });
    }

private:
    template<typename F>
    void run(F f) { QMetaObject::invokeMethod(&m_home, f, Qt::BlockingQueuedConnection); }

    QThread m_thread;
    QObject m_home;
    std::vector<std::unique_ptr<Page>> m_pages; // made, used and destroyed on m_thread
};

// N pages watching a trip while the server is stopped (SIGTERM) and started again on its store
// and port: how soon the last page is back and watching, and what another workstation, back by
// its own session, waits for the trip's seats meanwhile.
void BM_ReconnectAfterRestart(benchmark::State &state)
{
    const int n = int(state.range(0));
    FanoutServer server(n, int(state.range(1)));
    client::SeyahatClient seller;
    const QString session = logIn(seller, server.url);
    const int durum = seller.provider(seller.createObject(), QStringLiteral("tedarikdurum"));
    for (int seat = 1; seat <= kSales; ++seat)
        sell(seller, durum, seat);
    QString otherSession;
    {
        client::SeyahatClient other;
        otherSession = logIn(other, server.url);
    }

    for (auto _ : state) {
        Tally tally;
        tally.clock.start();
        PagesThread pages;
        // In steps, so that the listening socket's queue of new connections never overflows.
        for (int i = 0; i < n; i += 100) {
            pages.open(std::min(100, n - i), server.url, session, &tally);
            if (!waitFor([&] { return tally.watching >= std::min(n, i + 100); }, 60000)) {
                state.SkipWithError("the pages did not all come in");
                return;
            }
        }
        const int connectsBefore = tally.connects;

        const qint64 stopped = tally.clock.elapsed();
        const double ownCpuStopped = benchserver::cpuSeconds(QCoreApplication::applicationPid());
        server.restart();
        const qint64 listening = tally.clock.elapsed();
        const double cpuListening = benchserver::cpuSeconds(server.process.processId());
        client::SeyahatClient other;
        other.setTimeout(30000);
        other.connectTo(server.url);
        other.call(QStringLiteral("session.resume"), {{QStringLiteral("session"), otherSession}});
        const int object = other.createObject();
        const int seats = other.provider(object, QStringLiteral("tedariksefer"));
        const qint64 otherBack = tally.clock.elapsed();
        const auto allBack = [&] { return tally.lost >= n && tally.watching + tally.failed >= n; };
        std::vector<double> ms;
        double worstAt = 0;
        while (!allBack() && tally.clock.elapsed() - stopped < 180000) {
            QElapsedTimer t;
            t.start();
            const QJsonObject packet = other.getRecords(
                seats, {{QStringLiteral("hat"), kHat}, {QStringLiteral("sefer"), kSefer}}, -1, false);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (ms.back() >= *std::max_element(ms.begin(), ms.end()))
                worstAt = (tally.clock.elapsed() - stopped) / 1e3;
            if (packet.value(QLatin1String("rows")).toArray().size() != kSales) {
                state.SkipWithError("the workstation did not get the trip's seats");
                return;
            }
        }
        if (!allBack())
            waitFor(allBack, 1000);
        const double back = (tally.lastBackMs - stopped) / 1e3;
        const double cpuBack = benchserver::cpuSeconds(server.process.processId()) - cpuListening;
        const double ownCpu =
            benchserver::cpuSeconds(QCoreApplication::applicationPid()) - ownCpuStopped;
        const int watching = tally.watching;
        // Back means told again: a sale now reaches every page that came back.
        sell(other, other.provider(object, QStringLiteral("tedarikdurum")), kSales + 1);
        if (!waitFor([&] { return tally.told >= watching; }, 30000)) {
            state.SkipWithError("a page that came back was not told of a sale");
            return;
        }
        state.SetIterationTime(back);
        std::sort(ms.begin(), ms.end());
        state.counters["restart_s"] = (listening - stopped) / 1e3;
        state.counters["all_back_s"] = back;
        state.counters["pages_failed"] = n - watching;
        state.counters["reconnects_per_page"] = double(tally.connects - connectsBefore) / n;
        state.counters["other_back_s"] = (otherBack - stopped) / 1e3;
        state.counters["fetches"] = double(ms.size());
        state.counters["fetch_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
        state.counters["fetch_worst_ms"] = ms.empty() ? 0 : ms.back();
        state.counters["fetch_worst_at_s"] = worstAt;
        state.counters["server_cpu_ms_per_page"] = cpuBack * 1e3 / n;
        // The pages' side and the workstation, on the same cores as the server.
        state.counters["bench_cpu_s"] = ownCpu;
    }
}
// Second argument: the limit on connections not yet logged in (0: as many as the pages).
BENCHMARK(BM_ReconnectAfterRestart)
    ->ArgNames({"pages", "unauthenticated"})
    ->Args({1000, 0})
    ->Args({1000, 200})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A holiday week's popular trip: N pages logged in and watching one trip while a workstation
// sells its seats. How soon the last page is told of each sale, and what an idle logged-in
// connection costs the server's memory. The server is the real program, headless, on
// loopback, on a SQLite store of its own; the pages take up one session (session.resume),
// as reloaded pages do, so that N password checks are not what is measured.

#include "benchserver.h"

#include "company/password.h"
#include "company/store.h"
#include "company/tables.h"
#include "client/seyahatclient.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kHat = 9;
constexpr int kSefer = 90;
constexpr int kSales = 20;
const QString kPassword = QStringLiteral("bench-pass");
const QString kDay = QDate::currentDate().addDays(7).toString(Qt::ISODate);

// Waits, turning the event loop, until done says so or the bound passes.
template<typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A page: one WebSocket that resumes the session and watches the trip, counting what it is told.
struct Page
{
    QWebSocket socket;
    bool watching = false;
    int told = 0;

    void open(const QUrl &url, const QString &session)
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
            if (m.value(QLatin1String("id")).toInt() == 2 && m.contains(QLatin1String("result")))
                watching = true;
            else if (m.value(QLatin1String("method")).toString() == QLatin1String("seats.changed"))
                ++told;
        });
        socket.open(url);
    }
};

// A server of its own: a store with one branch, and settings that let N pages in from one
// address.
struct FanoutServer
{
    QTemporaryDir dir;
    QProcess process;
    QUrl url;

    explicit FanoutServer(int pages)
    {
        const QString store = dir.path() + QStringLiteral("/store");
        QDir().mkpath(store);
        const db::StoreLocation where = db::locationFromUrl(store);
        db::Dialect::forKind(where.kind)->createStore(where);
        db::Database db(QStringLiteral("fanout"), where);
        tables::create(db, false);
        db.exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', ?)"),
                {passwords::hash(kPassword)}).finish();
        const QString config = dir.path() + QStringLiteral("/config");
        QDir().mkpath(config + QStringLiteral("/tirvana"));
        QSettings ini(config + QStringLiteral("/tirvana/server.ini"), QSettings::IniFormat);
        for (const char *key : {"maxConnections", "maxConnectionsPerAddress", "maxUnauthenticated",
                                "maxUnauthenticatedPerAddress"})
            ini.setValue(QStringLiteral("server/%1").arg(QLatin1String(key)), pages + 100);
        ini.sync();
        url = benchserver::startTirvana(process, config, store);
    }
    ~FanoutServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

void BM_Watchers(benchmark::State &state)
{
    const int n = int(state.range(0));
    FanoutServer server(n);
    client::SeyahatClient seller;
    seller.setTimeout(30000);
    seller.connectTo(server.url);
    const QString session = seller.call(QStringLiteral("session.login"),
                                        {{QStringLiteral("branch"), QStringLiteral("Tokat")},
                                         {QStringLiteral("password"), kPassword}})
                                .toObject().value(QLatin1String("session")).toString();
    const int durum = seller.provider(seller.createObject(), QStringLiteral("tedarikdurum"));
    const qint64 pid = server.process.processId();

    for (auto _ : state) {
        const qint64 rssBefore = benchserver::residentBytes(pid);
        std::vector<std::unique_ptr<Page>> pages;
        // In steps, so that the listening socket's queue of new connections never overflows.
        for (int i = 0; i < n; i += 100) {
            for (int k = i; k < std::min(n, i + 100); ++k) {
                pages.push_back(std::make_unique<Page>());
                pages.back()->open(server.url, session);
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
            const QJsonObject values{{QStringLiteral("Tarih"), kDay}, {QStringLiteral("Hat"), kHat},
                                     {QStringLiteral("Sefer"), kSefer}, {QStringLiteral("Koltuk"), sale},
                                     {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                     {QStringLiteral("Cins"), QStringLiteral("erkek")},
                                     {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
            QElapsedTimer t;
            t.start();
            seller.applyUpdates(durum, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                                                    {QStringLiteral("values"), values}}}, 0);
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
        for (auto &p : pages)
            p->socket.abort();
    }
    seller.close();
}
BENCHMARK(BM_Watchers)->Arg(100)->Arg(1000)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

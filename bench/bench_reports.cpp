// The reports on the store: each at 10,000 and at 1,000,000 tickets. A company sells about
// the same number of tickets a day however long it has kept them, so a larger store holds
// more days, not fuller ones: each day here has every seat of 40 trips sold.

#include "Tirvana/server/reportdocument.h"
#include "company/reports.h"
#include "company/tables.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times five reports, the PDF of a passenger list among them, against a temporary store filled
// with generated tickets. Each benchmark asks storeWith for a store of its size, which is built on
// first use and kept until another size is asked for, so the order of registration decides how
// often the slow fill runs. The fill derives every ticket's fields from its running number, and
// the benchmarks rely on that arithmetic when they name a trip or expect a count. main drops the
// last store while the application object still exists.
constexpr int kLines = 20;
constexpr int kTripsPerLine = 2;
// 20 lines × 2 trips × 46 seats = 1,840 tickets a day.
constexpr int kPerDay = kLines * kTripsPerLine * 46;
const QDate kFirstDay(2025, 1, 1);
// Its trips, and those of the two days after whose tickets were sold on it, are full in
// either store; so are the trips of the occupancy's five days.
const QDate kReportDay = kFirstDay.addDays(2);
// Five full days take 5 × 1,840 = 9,200 tickets, so the small store's 10,000 cover them and leave
// 800 for a sixth day. More days, or a smaller store, would leave trips part empty.
constexpr int kOccupancyDays = 5;
const QStringList kBranches{"Tokat", "Sivas", "Amasya", "Samsun", "Ankara", "İstanbul"};

class ReportStore
{
public:
    explicit ReportStore(int tickets)
    {
        // The path is set and older connections are closed before db() first asks for the alias,
        // so that nothing still open on an earlier store is used for this one.
        qputenv("TIRVANA_YOL", m_dir.path().toUtf8());
        db::Database::closeAll();
        const db::StoreLocation where = db::locationFromUrl(m_dir.path());
        db::Dialect::forKind(where.kind)->createStore(where);
        tables::create(db(), false);
        // Trips and tickets go in as one transaction rather than one per row.
        db().transaction([&] {
            for (int line = 1; line <= kLines; ++line) {
                db().exec(QStringLiteral("INSERT INTO hatlar (nereden, hat_no, nereye, fiyat)"
                                         " VALUES (?, ?, 'Ankara', 450)"),
                          {kBranches.at(line % kBranches.size()), line})
                    .finish();
                for (int trip = 1; trip <= kTripsPerLine; ++trip)
                    db().exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat)"
                                             " VALUES (?, ?, ?)"),
                              {line * 10 + trip, line, QStringLiteral("%1:00:00").arg(6 + trip * 4)})
                        .finish();
            }
            // Prepared once on the same connection as the transaction, then run again for each
            // ticket with new values. Positions 0 to 9 count only the question marks, not the
            // literals between them.
            QSqlQuery insert(db().connection());
            insert.prepare(QStringLiteral(
                "INSERT INTO bilet (pnr, tarih, hat, sefer, koltuk, durum, adi, kimlik_turu,"
                " kimlik_no, uyruk, cins, telefon, ucret, satan_sube, satis_zamani,"
                " iptal_zamani, iptal_sube, basim)"
                " VALUES (?, ?, ?, ?, ?, ?, 'Ali Veli', 'tc', '10000000146', 'TR', 'erkek',"
                " NULL, 450, ?, ?, ?, ?, 0)"));
            for (int i = 0; i < tickets; ++i) {
                const QDate day = kFirstDay.addDays(i / kPerDay);
                // The place within the day picks line, trip and seat in turn. For j = 86 the line
                // is 86 % 20 + 1 = 7, the trip 71 since 86 / 20 = 4 is even, and the seat 86 / 40
                // + 1 = 3. Each j below 1,840 gives a different seat.
                const int j = i % kPerDay;
                const int line = j % kLines + 1;
                const bool cancelled = i % 7 == 6;
                const QString seller = kBranches.at(i % kBranches.size());
                // Sold in the three days before the trip, a seventh cancelled the day after.
                const QDateTime sold(day.addDays(-(i % 3)), QTime(8 + i % 12, i % 60));
                // The ticket number in base 36, padded to seven digits, keeps each code unique: 35
                // becomes B000000Z.
                insert.bindValue(0, QStringLiteral("B%1").arg(i, 7, 36, QLatin1Char('0')).toUpper());
                insert.bindValue(1, day.toString(Qt::ISODate));
                insert.bindValue(2, line);
                insert.bindValue(3, line * 10 + (j / kLines) % kTripsPerLine + 1);
                insert.bindValue(4, j / (kLines * kTripsPerLine) + 1);
                insert.bindValue(5, cancelled ? QStringLiteral("iptal") : QStringLiteral("satildi"));
                insert.bindValue(6, seller);
                insert.bindValue(7, sold.toString(Qt::ISODate));
                // A ticket that was not cancelled gets NULL for both the time and the branch of
                // cancellation.
                insert.bindValue(8, cancelled ? sold.addDays(1).toString(Qt::ISODate) : QVariant());
                insert.bindValue(9, cancelled ? QVariant(seller) : QVariant());
                if (!insert.exec())
                    throw db::Error(QStringLiteral("Cannot fill the tickets"));
            }
        });
    }
    // The body runs before m_dir is destroyed, so connections are closed before the directory is
    // deleted.
    ~ReportStore() { db::Database::closeAll(); }

    db::Database &db() { return db::Database::forAlias(QStringLiteral("yol")); }

private:
    QTemporaryDir m_dir;
};

std::unique_ptr<ReportStore> currentStore;

ReportStore &storeWith(int tickets)
{
    static int size = -1;
    if (size != tickets) {
        // The old store must go first: its destructor closes all connections, which would include
        // the new store's if it ran after the new one was built.
        currentStore.reset();
        currentStore = std::make_unique<ReportStore>(tickets);
        size = tickets;
    }
    return *currentStore;
}

const reports::TripKey kTrip{kReportDay, 7, 71};

void BM_PassengerList(benchmark::State &state)
{
    // Fetched outside the loop, so building the store is not timed.
    ReportStore &store = storeWith(int(state.range(0)));
    for (auto _ : state)
        if (reports::passengerList(store.db(), kTrip, QStringLiteral("Sivas")).sold == 0)
            state.SkipWithError("not the trip's tickets");
}

void BM_PassengerListPdf(benchmark::State &state)
{
    ReportStore &store = storeWith(int(state.range(0)));
    // The list is read once before the loop, leaving only the making of the PDF in the measured
    // time.
    const reports::PassengerList list = reports::passengerList(store.db(), kTrip, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(reportdocument::passengerListPdf(store.db(), list));
}

void BM_AccountSlip(benchmark::State &state)
{
    ReportStore &store = storeWith(int(state.range(0)));
    for (auto _ : state)
        if (reports::accountSlip(store.db(), kTrip, {}).total.sold == 0)
            state.SkipWithError("no sales");
}

void BM_DaySales(benchmark::State &state)
{
    ReportStore &store = storeWith(int(state.range(0)));
    for (auto _ : state)
        if (reports::sales(store.db(), kReportDay, kReportDay, {}).total.sold == 0)
            state.SkipWithError("no sales");
}

void BM_Occupancy(benchmark::State &state)
{
    ReportStore &store = storeWith(int(state.range(0)));
    // Both end days count: first day plus 4 gives five days, and two trips a day make the 10
    // expected.
    for (auto _ : state)
        if (reports::occupancy(store.db(), 7, kFirstDay, kFirstDay.addDays(kOccupancyDays - 1),
                               {})
                .trips.size()
            != kOccupancyDays * kTripsPerLine)
            state.SkipWithError("not the days' trips");
}

// The small store's benchmarks first, then the large store is made once.
BENCHMARK(BM_PassengerList)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountSlip)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DaySales)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Occupancy)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassengerListPdf)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassengerList)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountSlip)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DaySales)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Occupancy)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which reads it; a platform chosen by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the occupancy chart is a graphics widget
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_reports: %s\n", e.what());
        status = 1;
    }
    // Left to static destruction, the store would close its connections after app is gone. This
    // also runs when a benchmark threw.
    currentStore.reset();
    db::Database::closeAll();
    return status;
}

// Tickets on the store: a sale with its passenger beside a plain seat sale, a find at 10,000
// and at 1,000,000 tickets, and the making of a ticket's PDF.

#include "Tirvana/server/ticketdocument.h"
#include "company/rights.h"
#include "company/seatrules.h"
#include "company/tables.h"
#include "company/tickets.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kAlias = QStringLiteral("yol");
// Matches the hat_no of the hatlar record that TicketStore inserts and the literal 3 in its bilet
// insert, so both sale benchmarks sell on a line the store has.
constexpr int kLine = 3;

// A Turkish ID number that passes its check digits, made from a serial.
QString idNumber(int serial)
{
    // The serial is padded to eight digits behind a leading 1, giving the nine digits the checks
    // are computed from. A serial above 99,999,999 would make the text longer and the number
    // invalid. Serial 0 gives 100000000, then the check digits 7 and 8.
    QString n = QStringLiteral("1%1").arg(serial, 8, 10, QLatin1Char('0'));
    int d[10];
    for (int i = 0; i < 9; ++i)
        d[i] = n.at(i).unicode() - '0';
    // The difference can be negative and C++ keeps the sign in a remainder, hence the + 10 and the
    // second % 10: serial 90909090 gives (7 - 36) % 10 = -9, which becomes 1.
    d[9] = (((d[0] + d[2] + d[4] + d[6] + d[8]) * 7 - (d[1] + d[3] + d[5] + d[7])) % 10 + 10) % 10;
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += d[i];
    return n + QString::number(d[9]) + QString::number(sum % 10);
}

// A store of its own with a given number of tickets, each of another passenger.
class TicketStore
{
public:
    // The variable is set and earlier connections are closed before db() is first called, so that
    // the alias leads to this directory and not to a store made earlier in the process.
    explicit TicketStore(int tickets)
    {
        qputenv("TIRVANA_YOL", m_dir.path().toUtf8());
        db::Database::closeAll();
        const db::StoreLocation where = db::locationFromUrl(m_dir.path());
        db::Dialect::forKind(where.kind)->createStore(where);
        tables::create(db(), false);
        db().exec(QStringLiteral("INSERT INTO hatlar (nereden, hat_no, nereye, fiyat) VALUES "
                                 "('Tokat', 3, 'Ankara', 450)"))
            .finish();
        const QDate first = QDate::currentDate().addDays(1);
        // One prepared statement inside one transaction: a commit for every ticket would make the
        // million-ticket fill far slower.
        db().transaction([&] {
            QSqlQuery insert(db().connection());
            insert.prepare(QStringLiteral(
                "INSERT INTO bilet (pnr, tarih, hat, sefer, koltuk, durum, adi, kimlik_turu,"
                " kimlik_no, uyruk, cins, telefon, ucret, satan_sube, satis_zamani, basim)"
                " VALUES (?, ?, 3, ?, ?, 'satildi', 'Ali Veli', 'tc', ?, 'TR', 'erkek', ?, 450,"
                " 'Tokat', '2026-01-01T10:00:00', 0)"));
            for (int i = 0; i < tickets; ++i) {
                // Seven base-36 digits: i = 1 gives P0000001, the ticket BM_TicketPdf asks for,
                // and i = 36 gives P0000010.
                insert.bindValue(0, QStringLiteral("P%1").arg(i, 7, 36, QLatin1Char('0')).toUpper());
                insert.bindValue(1, first.addDays(i % 365).toString(Qt::ISODate));
                // Trip and seat repeat together after 46 * 5000 = 230,000 tickets and the date
                // after 365, so all three coincide again only after 16,790,000: a million tickets
                // never share a seat. Ticket 100 gets trip 2, seat 9.
                insert.bindValue(2, i / 46 % 5000);
                insert.bindValue(3, i % 46 + 1);
                insert.bindValue(4, idNumber(i));
                // Stored without a plus sign, while BM_FindPhone searches with one, so that
                // benchmark also depends on the find matching both forms.
                insert.bindValue(5, QStringLiteral("9053%1").arg(i, 8, 10, QLatin1Char('0')));
                if (!insert.exec())
                    throw db::Error(QStringLiteral("Cannot fill the tickets"));
            }
        });
    }
    // Runs before m_dir is destroyed, so the connections are closed by the time the directory is
    // deleted.
    ~TicketStore() { db::Database::closeAll(); }

    db::Database &db() { return db::Database::forAlias(kAlias); }

private:
    QTemporaryDir m_dir;
};

// One store at a time, because each new one takes over the same alias. It is held outside the
// benchmarks so that repeated runs of them reuse the filled store.
std::unique_ptr<TicketStore> currentStore;

// Fills a store only when the size differs from the last one asked for; the reference is good
// until a call with another size.
TicketStore &storeWith(int tickets)
{
    static int size = -1;
    if (size != tickets) {
        // The old store must go first: its destructor calls closeAll, which would otherwise run
        // after the new store had opened its connection.
        currentStore.reset();
        currentStore = std::make_unique<TicketStore>(tickets);
        size = tickets;
    }
    return *currentStore;
}

void BM_Find(benchmark::State &state)
{
    const int tickets = int(state.range(0));
    TicketStore &store = storeWith(tickets);
    tickets::Office office(store.db(), {}, {});
    int i = 0;
    for (auto _ : state) {
        // Steps of 7919 spread the finds over the table instead of taking neighbouring tickets:
        // with 10,000 tickets the serials begin 0, 7919, 5838.
        const int serial = (i++ * 7919) % tickets;
        const auto found = office.find(idNumber(serial), {}, {}, QStringLiteral("Tokat"));
        if (found.size() != 1)
            state.SkipWithError("not found");
    }
}

void BM_FindPhone(benchmark::State &state)
{
    const int tickets = int(state.range(0));
    TicketStore &store = storeWith(tickets);
    tickets::Office office(store.db(), {}, {});
    int i = 0;
    for (auto _ : state) {
        const int serial = (i++ * 7919) % tickets;
        const QString phone = QStringLiteral("+9053%1").arg(serial, 8, 10, QLatin1Char('0'));
        if (office.find(phone, {}, {}, QStringLiteral("Tokat")).size() != 1)
            state.SkipWithError("not found");
    }
}

// Each sale takes a new seat of a day far ahead; the trip number moves on every 46.
void BM_SellWithPassenger(benchmark::State &state)
{
    TicketStore &store = storeWith(10000);
    tickets::Office office(store.db(), {}, {});
    static int i = 0; // the benchmark is run more than once: never the same seat again
    for (auto _ : state) {
        tickets::Sale sale;
        // The fill's dates end 365 days from today and its trips stay below 5000, so these sales
        // cannot meet a filled seat.
        sale.date = QDate::currentDate().addDays(400);
        sale.line = kLine;
        sale.trip = 10000 + i / 46;
        sale.seat = i % 46 + 1;
        sale.passenger = {QStringLiteral("Ayşe Yılmaz"), tickets::kTurkishId,
                          QStringLiteral("10000000146"), {}, QStringLiteral("kadin"), {}};
        office.sell(sale, QStringLiteral("Tokat"), QDateTime::currentDateTime());
        ++i;
    }
}
BENCHMARK(BM_SellWithPassenger)->Unit(benchmark::kMicrosecond);

// What a provider's insert of a seat record does: the seat rules, the record, its taker.
void BM_PlainSeatSale(benchmark::State &state)
{
    TicketStore &store = storeWith(10000);
    db::Database &s = store.db();
    static int i = 0;
    for (auto _ : state) {
        const QVariantMap record{{QStringLiteral("Tarih"), QDate::currentDate().addDays(401)},
                                 {QStringLiteral("Hat"), kLine},
                                 {QStringLiteral("Sefer"), 10000 + i / 46},
                                 {QStringLiteral("Koltuk"), i % 46 + 1},
                                 {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                 {QStringLiteral("Cins"), QStringLiteral("erkek")},
                                 {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
        // The check, the insert and the taker's record share one transaction, so the measured time
        // includes a single commit for all three.
        s.transaction([&] {
            provider::Resolver::RowContext context;
            context.database = &s;
            seatrules::checkNewSeat({}, record, context);
            s.exec(QStringLiteral("insert into durum (tarih, hat, sefer, durum, cins, koltuk,"
                                  " alindigi_yer) values (?, ?, ?, ?, ?, ?, ?)"),
                   {record.value(QStringLiteral("Tarih")).toDate().toString(Qt::ISODate), kLine,
                    record.value(QStringLiteral("Sefer")), QStringLiteral("satildi"),
                    QStringLiteral("erkek"), record.value(QStringLiteral("Koltuk")),
                    QStringLiteral("Tokat")})
                .finish();
            rights::recordTaker(s, record, QStringLiteral("Tokat"));
        });
        ++i;
    }
}
BENCHMARK(BM_PlainSeatSale)->Unit(benchmark::kMicrosecond);

void BM_TicketPdf(benchmark::State &state)
{
    TicketStore &store = storeWith(10000);
    tickets::Office office(store.db(), {}, {});
    // Read once outside the loop, so only the making of the document is timed. The result is
    // dereferenced unchecked: the store needs at least two tickets for this number to exist.
    const tickets::Ticket t = *office.get(QStringLiteral("P0000001"), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(ticketdocument::make(store.db(), t, false, {}));
}
BENCHMARK(BM_TicketPdf)->Unit(benchmark::kMillisecond);

// The small store's benchmarks first, then the large store is made once.
BENCHMARK(BM_Find)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPhone)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Registration order is run order, and storeWith refills at every change of size, so mixing the
// sizes would repeat the million-ticket fill.
BENCHMARK(BM_Find)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPhone)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before the QGuiApplication is constructed, which picks its platform then. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        fprintf(stderr, "bench_tickets: %s\n", e.what());
        currentStore.reset();
        db::Database::closeAll();
        return 1;
    }
    benchmark::Shutdown();
    // Released here, while the application object still exists, rather than during static
    // destruction after main.
    currentStore.reset();
    db::Database::closeAll();
    return 0;
}

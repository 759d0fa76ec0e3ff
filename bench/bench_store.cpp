// db::Table against raw SQLite (QSqlQuery on the same connection) over a million seat
// records: each benchmark does one operation both ways and reports ours/raw.

#include "company/store.h"
#include "company/tables.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/table.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kLocateHat = 4999; // only one record, near the end, has this line number
const QString kAlias = company::kStoreAlias;

QString iso(const QDate &d) { return d.toString(Qt::ISODate); }

// The seat table, made once per run in a temporary store that the alias points at.
class SeatStore
{
public:
    static SeatStore &instance()
    {
        static SeatStore store;
        return store;
    }

    db::Database &db() { return db::Database::forAlias(kAlias); }
    QSqlDatabase connection() { return db().connection(); }
    const QDate &yesterday() const { return m_yesterday; }
    int yesterdayCount() const { return m_yesterdayCount; }

    // Puts back the records a purge removed, as they were.
    void restoreYesterday()
    {
        if (countOf(m_yesterday) == m_yesterdayCount)
            return;
        db().transaction([&] {
            QSqlQuery insert = prepareInsert();
            for (int i = 0; i < kRecords; i += 10)
                bindAndExec(insert, i);
        });
        checkpoint();
    }

    int countOf(const QDate &date)
    {
        QSqlQuery q = db().exec(QStringLiteral("SELECT count(*) FROM durum WHERE Tarih = ?"),
                                {iso(date)});
        q.next();
        return q.value(0).toInt();
    }

private:
    SeatStore()
    {
        qputenv("TIRVANA_YOL", m_dir.path().toUtf8());
        db::Database::closeAll();
        const db::StoreLocation where = db::locationFromUrl(m_dir.path());
        db::Dialect::forKind(where.kind)->createStore(where);
        tables::create(db(), false);
        QElapsedTimer timer;
        timer.start();
        db().transaction([&] {
            QSqlQuery insert = prepareInsert();
            for (int i = 0; i < kRecords; ++i)
                bindAndExec(insert, i);
        });
        checkpoint();
        m_yesterdayCount = countOf(m_yesterday);
        fprintf(stderr, "Built %d seat records (%d dated yesterday) in %.1f s\n", kRecords,
                m_yesterdayCount, timer.elapsed() / 1000.0);
    }

    QSqlQuery prepareInsert()
    {
        QSqlQuery q(connection());
        if (!q.prepare(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk,"
                                      " Alindigi_yer) VALUES (?, ?, ?, ?, ?, ?, ?)")))
            throw db::Error(q.lastError().text());
        return q;
    }

    // Record i of the table: one in ten is dated yesterday, the rest spread over a month.
    void bindAndExec(QSqlQuery &q, int i)
    {
        static const QString places[] = {QStringLiteral("Tokat"), QStringLiteral("Ankara"),
                                         QString::fromUtf8("İstanbul"), QStringLiteral("Sivas"),
                                         QStringLiteral("Samsun"), QStringLiteral("Amasya")};
        const bool yesterday = i % 10 == 0;
        const int trip = i / 46;
        q.bindValue(0, iso(yesterday ? m_yesterday : m_yesterday.addDays(1 + trip % 30)));
        q.bindValue(1, i == kRecords - 1001 ? kLocateHat : trip % 97);
        q.bindValue(2, trip % 5000);
        q.bindValue(3, i % 4 == 0 ? QStringLiteral("siparis") : QStringLiteral("satildi"));
        q.bindValue(4, i % 3 == 0 ? QStringLiteral("kadin") : QStringLiteral("erkek"));
        q.bindValue(5, i % 46 + 1);
        q.bindValue(6, places[i % 6]);
        if (!q.exec())
            throw db::Error(q.lastError().text());
    }

    void checkpoint()
    {
        QSqlQuery q(connection());
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    QTemporaryDir m_dir;
    QDate m_yesterday = QDate::currentDate().addDays(-1);
    int m_yesterdayCount = 0;
};

// Wall time and this thread's CPU time of one piece of work. Both sides run on this thread
// (SQLite has no helpers), so CPU time keeps the comparison fair on a machine whose two cores
// are shared with builds; wall time is reported beside it.
struct Cost
{
    double wall = 0;
    double cpu = 0;
    Cost &operator+=(const Cost &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Cost measure(const std::function<void()> &work)
{
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), threadCpuSeconds() - cpuStart};
}

// Runs both sides each iteration, the order alternating so neither always finds the cache
// the other warmed. `prepare` runs untimed before each side. The benchmark's time is our
// wall time; "ratio" is ours/raw in CPU time, "wall_ratio" the same in wall time.
void compare(benchmark::State &state, const std::function<void()> &raw,
             const std::function<void()> &ours, const std::function<void()> &prepare = {})
{
    Cost rawTotal, oursTotal;
    int round = 0;
    for (auto _ : state) {
        Cost oursNow;
        for (int side = 0; side < 2; ++side) {
            const bool isOurs = (side + round) % 2 == 0;
            if (prepare) {
                state.PauseTiming();
                prepare();
                state.ResumeTiming();
            }
            const Cost c = measure(isOurs ? ours : raw);
            (isOurs ? oursNow : rawTotal) += c;
        }
        oursTotal += oursNow;
        state.SetIterationTime(oursNow.wall);
        ++round;
    }
    state.counters["raw_cpu_ms"] = rawTotal.cpu * 1000 / round;
    state.counters["ours_cpu_ms"] = oursTotal.cpu * 1000 / round;
    state.counters["ratio"] = oursTotal.cpu / rawTotal.cpu;
    state.counters["wall_ratio"] = oursTotal.wall / rawTotal.wall;
}

// A raw forward-only statement, run; a failure must not pass for a fast raw side.
QSqlQuery rawQuery(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(SeatStore::instance().connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::Error(q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw db::Error(q.lastError().text());
    return q;
}

std::unique_ptr<db::Table> durumTable()
{
    auto t = std::make_unique<db::Table>();
    t->setTableName(QStringLiteral("durum.DB"));
    return t;
}

void BM_Open(benchmark::State &state)
{
    SeatStore::instance(); // made before anything is timed
    qint64 sink = 0;
    auto table = durumTable();
    compare(
        state,
        [&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT rowid FROM durum"));
            while (q.next())
                sink += q.value(0).toLongLong();
        },
        [&] {
            table->Open();
            sink += table->RecordCount();
        },
        [&] { table->Close(); });
    benchmark::DoNotOptimize(sink);
    state.counters["records"] = kRecords;
}

void BM_OpenWalk(benchmark::State &state)
{
    SeatStore::instance(); // made before anything is timed
    int fields = 0;
    auto table = durumTable();
    compare(
        state,
        [&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT * FROM durum"));
            while (q.next())
                for (int i = 0; i < 7; ++i) {
                    QVariant v = q.value(i);
                    benchmark::DoNotOptimize(v);
                    ++fields;
                }
        },
        [&] {
            table->Open();
            const auto &all = table->Fields();
            for (table->First(); !table->Eof(); table->Next())
                for (const auto &f : all) {
                    QVariant v = f->Value();
                    benchmark::DoNotOptimize(v);
                    ++fields;
                }
        },
        [&] { table->Close(); });
    state.counters["fields_read"] = fields / 2.0 / double(state.iterations());
}

// Where a walk's time goes: our open, our paged walk after it, a raw pass, and a raw pass
// that also makes typed rows as our pages do. CPU milliseconds per part.
void BM_WalkBreakdown(benchmark::State &state)
{
    SeatStore &store = SeatStore::instance();
    const db::Dialect &dialect = store.db().dialect();
    auto table = durumTable();
    Cost open, walk, raw, rawTyped;
    for (auto _ : state) {
        table->Close();
        open += measure([&] { table->Open(); });
        const auto &all = table->Fields();
        walk += measure([&] {
            for (table->First(); !table->Eof(); table->Next())
                for (const auto &f : all)
                    benchmark::DoNotOptimize(f->Value());
        });
        raw += measure([&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT * FROM durum"));
            while (q.next())
                for (int i = 0; i < 7; ++i)
                    benchmark::DoNotOptimize(q.value(i));
        });
        rawTyped += measure([&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT * FROM durum"));
            while (q.next()) {
                QVariantList row;
                row.reserve(7);
                for (int i = 0; i < 7; ++i)
                    row.append(dialect.fromStore(q.value(i), all[size_t(i)]->DataType()));
                benchmark::DoNotOptimize(row);
            }
        });
    }
    const double n = double(state.iterations()) / 1000;
    state.counters["ours_open_cpu_ms"] = open.cpu / n;
    state.counters["ours_walk_cpu_ms"] = walk.cpu / n;
    state.counters["raw_cpu_ms"] = raw.cpu / n;
    state.counters["raw_typed_rows_cpu_ms"] = rawTyped.cpu / n;
}

void BM_Locate(benchmark::State &state)
{
    SeatStore::instance(); // made before anything is timed
    auto table = durumTable();
    table->Open();
    int found = 0;
    compare(
        state,
        [&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT rowid FROM durum WHERE Hat = ?"),
                                   {kLocateHat});
            found += q.next() ? 1 : 0;
        },
        [&] { found += table->Locate(QStringLiteral("Hat"), kLocateHat) ? 1 : 0; },
        [&] { table->First(); });
    if (found != 2 * int(state.iterations()))
        state.SkipWithError("the record to locate was not found");
    state.counters["position"] = table->RecNo();
}

void BM_RecordCount(benchmark::State &state)
{
    SeatStore::instance(); // made before anything is timed
    auto table = durumTable();
    table->Open();
    qint64 sum = 0;
    compare(
        state,
        [&] {
            QSqlQuery q = rawQuery(QStringLiteral("SELECT count(*) FROM durum"));
            q.next();
            sum += q.value(0).toLongLong();
        },
        [&] { sum += table->RecordCount(); });
    if (sum != 2LL * kRecords * state.iterations())
        state.SkipWithError("the counts differ");
}

void BM_Purge(benchmark::State &state)
{
    SeatStore &store = SeatStore::instance();
    auto table = durumTable();
    int removed = 0;
    compare(
        state,
        [&] {
            QSqlQuery q = rawQuery(QStringLiteral("DELETE FROM durum WHERE Tarih = ?"),
                                   {iso(store.yesterday())});
            removed += q.numRowsAffected();
        },
        [&] { removed += table->deleteWhere(QStringLiteral("Tarih"), store.yesterday()); },
        [&] {
            store.restoreYesterday();
            table->Close();
            table->Open();
        });
    if (removed != 2 * store.yesterdayCount() * int(state.iterations()))
        state.SkipWithError("the purge removed the wrong number of records");
    store.restoreYesterday();
    state.counters["removed"] = store.yesterdayCount();
}

// What an open table costs in memory, per record: its row ids, and the pages a walk keeps.
void BM_OpenMemory(benchmark::State &state)
{
    {
        // Warm SQLite's page cache first: its growth is not the table's.
        QSqlQuery warm = rawQuery(QStringLiteral("SELECT * FROM durum"));
        while (warm.next()) {}
    }
    double opened = 0, walked = 0;
    for (auto _ : state) {
        auto table = durumTable();
        const size_t before = mallinfo2().uordblks;
        table->Open();
        const size_t afterOpen = mallinfo2().uordblks;
        for (table->First(); !table->Eof(); table->Next())
            benchmark::DoNotOptimize(table->Fields().front()->Value());
        const size_t afterWalk = mallinfo2().uordblks;
        opened = double(afterOpen - before) / table->RecordCount();
        walked = double(afterWalk - before) / table->RecordCount();
    }
    state.counters["bytes_per_record"] = opened;
    state.counters["bytes_per_record_walked"] = walked;
}

} // namespace

BENCHMARK(BM_Open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkBreakdown)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Locate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RecordCount)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
BENCHMARK(BM_Purge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const db::Error &e) {
        fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    db::Database::closeAll();
    return 0;
}

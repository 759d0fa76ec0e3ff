// A backup taken while ten workstations sell seats through two real servers holds the store
// of one moment, and a restore brings that moment back.

#include "backupfile.h"
#include "yolrun.h"

#include "helpers/programs.h"
#include "helpers/tempstore.h"

#include "company/password.h"
#include "company/tables.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <functional>

using namespace yoltest;

namespace {

constexpr int kClients = 10;
constexpr int kSeatsPerDelta = 4;
constexpr int kDeltasPerDay = 46 / kSeatsPerDelta; // the bus's seats, day after day
constexpr int kFiller = 40000; // records of another line: a store of some MB, copied in parts
constexpr int kWaitMs = 90000;
const QString kPassword = QStringLiteral("yedek-46");
const QDate kFirstDay(2030, 1, 1);

// The sellers' records in the order the store took them.
const QString kSold
    = QStringLiteral("SELECT rowid, Tarih, Hat, Sefer, Koltuk, Alindigi_yer FROM durum"
                     " WHERE Hat BETWEEN 1 AND %1 ORDER BY rowid")
          .arg(kClients);
const QString kTakers = QStringLiteral("SELECT Tarih, Hat, Sefer, Koltuk, Sube FROM koltuk_sube"
                                       " WHERE Hat BETWEEN 1 AND %1 ORDER BY Hat, Tarih, Koltuk")
                            .arg(kClients);

using testing_support::Program;

int soldBy(const Program &p)
{
    return int(p.out.count(QLatin1String("sold ")));
}

class BackupWhileSelling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (store.isPostgres())
            GTEST_SKIP() << "SQLite stores; a PostgreSQL store is pg_dump's to back up";
        tables::create(store.db(), false);
        store.db()
            .exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES (?, ?)"),
                  {QStringLiteral("Tokat"), passwords::hash(kPassword)})
            .finish();
        store.db()
            .exec(QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                      " INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer)"
                      " SELECT date('2029-01-01', '+' || (i / 46) || ' days'), 999, 1, 'satildi',"
                      " 'erkek', i % 46 + 1, 'dolgu' FROM n")
                      .arg(kFiller - 1))
            .finish();
        db::Database::closeAll(); // the servers are the ones writing now
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIRVANA_YOL"), store.url());
        env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    }

    void TearDown() override
    {
        for (auto *group : {&sellers, &servers})
            for (Program &p : *group)
                if (p.running()) {
                    p.process->kill();
                    p.process->waitForFinished(5000);
                }
    }

    // A headless Tirvana on the store; its endpoint, empty when it did not start.
    QString startServer()
    {
        servers.emplace_back();
        return testing_support::startHeadlessServer(servers.back(), QStringLiteral(TIRVANA_BINARY),
                                                    env, kWaitMs);
    }

    bool waitForSellers(const std::function<bool(const Program &, size_t)> &condition)
    {
        return QTest::qWaitFor(
            [&] {
                for (size_t i = 0; i < sellers.size(); ++i)
                    if (!condition(sellers[i], i))
                        return false;
                return true;
            },
            kWaitMs);
    }

    testing_support::TempStore store;
    QTemporaryDir config;
    QProcessEnvironment env;
    std::vector<Program> servers, sellers;
};

TEST_F(BackupWhileSelling, TheCopyHoldsOneMomentAndARestoreBringsItBack)
{
    QStringList endpoints;
    for (int i = 0; i < 2; ++i) {
        endpoints << startServer();
        ASSERT_FALSE(endpoints.last().isEmpty()) << qPrintable(servers.back().out);
    }
    sellers.reserve(kClients); // each program's output handler holds its address
    for (int i = 0; i < kClients; ++i) {
        sellers.emplace_back();
        // Each on a line of its own, delta after delta until told to stop.
        sellers.back().start(QStringLiteral(RACE_CLIENT),
                             {endpoints.at(i % 2), kPassword, QString::number(i),
                              QStringLiteral("tedarikdurum"), QStringLiteral("stream"),
                              kFirstDay.toString(Qt::ISODate), QString::number(i + 1),
                              QStringLiteral("1"), QString::number(kSeatsPerDelta)},
                             env);
    }
    const auto ready
        = [](const Program &p, size_t) { return p.out.startsWith(QLatin1String("ready")); };
    ASSERT_TRUE(waitForSellers(ready)) << "not every workstation got ready";
    for (Program &p : sellers)
        p.process->write("go\n");
    ASSERT_TRUE(waitForSellers([](const Program &p, size_t) { return soldBy(p) >= 3; }));

    std::vector<int> soldBefore;
    for (const Program &p : sellers)
        soldBefore.push_back(soldBy(p));
    const QString copy = config.filePath(QStringLiteral("gece.sqlite3"));
    const Outcome backup = runYol({QStringLiteral("backup"), store.url(), copy});
    ASSERT_EQ(backup.exitCode, 0) << qPrintable(backup.err);
    // While the servers hold the store, it is not restored over.
    const Outcome refused = runYol({QStringLiteral("restore"), copy, store.url()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("is in use"))) << qPrintable(refused.err);

    // They sell on after the copy was made, then stop.
    QCoreApplication::processEvents();
    std::vector<int> soldAfter;
    for (const Program &p : sellers)
        soldAfter.push_back(soldBy(p));
    ASSERT_TRUE(
        waitForSellers([&](const Program &p, size_t i) { return soldBy(p) >= soldAfter[i] + 3; }));
    for (Program &p : sellers)
        p.process->write("stop\n");
    ASSERT_TRUE(waitForSellers([](const Program &p, size_t) { return !p.running(); }));
    std::vector<int> soldInAll;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("seller " + std::to_string(i));
        const Program &p = sellers[size_t(i)];
        EXPECT_EQ(p.process->exitCode(), 0) << qPrintable(p.out);
        const QStringList lines = p.lines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.first(), QStringLiteral("ready"));
        EXPECT_EQ(lines.last(), QStringLiteral("done"));
        for (int n = 0; n < lines.size() - 2; ++n)
            EXPECT_EQ(lines.at(n + 1), QStringLiteral("sold %1").arg(n));
        soldInAll.push_back(int(lines.size()) - 2);
    }

    ReadOnlyFile backupFile(copy);
    EXPECT_EQ(backupFile.rows(QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
    const QStringList copied = backupFile.rows(kSold);
    const QStringList stored = rows(store.db(), kSold);
    ASSERT_FALSE(copied.isEmpty());
    EXPECT_FALSE(copied.first().startsWith(QLatin1String("error"))) << qPrintable(copied.first());

    // One moment: the copy holds exactly the records the store took up to the copy's last.
    const qint64 last = copied.last().section(QLatin1Char('|'), 0, 0).toLongLong();
    QStringList upToLast;
    for (const QString &row : stored)
        if (row.section(QLatin1Char('|'), 0, 0).toLongLong() <= last)
            upToLast << row;
    EXPECT_EQ(copied, upToLast);

    // Each workstation's deltas: the first ones it sold, each wholly in the copy.
    std::map<int, std::map<int, int>> seatsOfDelta; // seller -> delta -> seats in the copy
    for (const QString &row : copied) {
        const QStringList f = row.split(QLatin1Char('|'));
        const int seller = f.at(2).toInt() - 1;
        const int n = int(kFirstDay.daysTo(QDate::fromString(f.at(1), Qt::ISODate))) * kDeltasPerDay
                      + (f.at(4).toInt() - 1) / kSeatsPerDelta;
        ++seatsOfDelta[seller][n];
    }
    int copiedDeltas = 0;
    int soldDeltas = 0;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("seller " + std::to_string(i));
        const std::map<int, int> &deltas = seatsOfDelta[i];
        const int m = int(deltas.size());
        EXPECT_EQ(deltas.empty() ? -1 : deltas.rbegin()->first, m - 1) << "not its first deltas";
        for (const auto &[n, seats] : deltas)
            EXPECT_EQ(seats, kSeatsPerDelta) << "delta " << n << " is in the copy in part";
        EXPECT_GE(m, soldBefore[size_t(i)]);
        EXPECT_LE(m, soldInAll[size_t(i)]);
        copiedDeltas += m;
        soldDeltas += soldInAll[size_t(i)];
    }
    EXPECT_LT(copiedDeltas, soldDeltas) << "the copy was made while they sold";
    EXPECT_EQ(stored.size(), soldDeltas * kSeatsPerDelta);
    // The server's record of who took each seat, of the same moment; the other line's, all.
    const QStringList takers = backupFile.rows(kTakers);
    EXPECT_EQ(takers,
              backupFile.rows(QStringLiteral("SELECT Tarih, Hat, Sefer, Koltuk, 'Tokat' FROM durum"
                                             " WHERE Hat BETWEEN 1 AND %1"
                                             " ORDER BY Hat, Tarih, Koltuk")
                                  .arg(kClients)));
    EXPECT_EQ(backupFile.rows(QStringLiteral("SELECT count(*) FROM durum WHERE Hat = 999")),
              QStringList{QString::number(kFiller)});

    // With the servers stopped, the copy is restored.
    for (Program &server : servers)
        server.process->terminate();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(servers.begin(), servers.end(),
                                [](const Program &p) { return p.running(); });
        },
        kWaitMs));
    db::Database::closeAll();
    const Outcome restored = runYol({QStringLiteral("restore"), copy, store.url()});
    ASSERT_EQ(restored.exitCode, 0) << qPrintable(restored.err);
    EXPECT_EQ(rows(store.db(), kSold), copied);
    EXPECT_EQ(rows(store.db(), kTakers), takers);
    EXPECT_EQ(rows(store.db(), QStringLiteral("SELECT count(*) FROM durum")).value(0).toInt(),
              kFiller + int(copied.size()));

    std::printf("%d workstations sold %d deltas of %d seats; the copy holds %d of them\n", kClients,
                soldDeltas, kSeatsPerDelta, copiedDeltas);
}

} // namespace

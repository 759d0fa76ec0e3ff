// No seat is sold twice when several real Tirvana servers (and another program writing seat
// records) share one store: 50 workstations race for the 46 seats of one trip.

#include "helpers/programs.h"
#include "helpers/tempstore.h"

#include "company/password.h"
#include "company/tables.h"

#include "platform/db/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>

namespace {

// Clients, servers and seats share no common rhythm here: each client tries all the seats of the
// one trip, so the big race makes 50 × 46 = 2300 attempts, of which 46 must end as sales and 2254
// as refusals.
constexpr int kClients = 50;
constexpr int kSeats = 46;
constexpr int kLine = 3;
constexpr int kTrip = 30;
constexpr int kWriterRecords = 300; // the other program's records, of another trip
// The limit of a single wait, not of a whole test: starting a server, waiting for "ready" and
// running the race may each take this long.
constexpr int kWaitMs = 90000;
const QString kPassword = QStringLiteral("yaris-46");
// The clients print the server's refusal and the tests compare it to the letter, so rewording this
// message on the server makes its lines count as unexpected.
const QString kTaken = QStringLiteral("Bu koltuk doludur");

using testing_support::Program;

// Holds the store that the started programs share and the programs themselves. The constructor
// fills the store and lets go of it, the tests start servers, clients and writers on it, and
// query() reads it back afterwards to compare with what the clients printed.
class RaceTest : public ::testing::Test
{
protected:
    // Leaves a store with its tables and one branch in it. The password hashed here is the one
    // later handed to the race clients, so the two must stay the same constant.
    RaceTest()
    {
        tables::create(store.db(), false);
        store.db()
            .exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES (?, ?)"),
                  {QStringLiteral("Tokat"), passwords::hash(kPassword)})
            .finish();
        db::Database::closeAll(); // the servers are the ones writing now
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIRVANA_YOL"), store.url());
        // Port 0 lets the system pick a free port, so several servers can listen on one machine at
        // once. The real port is known only after the start, which is why startServer() returns
        // the endpoint.
        env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
    }

    // Stops whatever is still running, also when a failed ASSERT has left a test halfway. This
    // body runs before the members are destroyed, so the store and the configuration directories
    // still exist while the programs end.
    ~RaceTest() override
    {
        for (auto *group : {&clients, &servers, &writers})
            for (Program &p : *group)
                if (p.running()) {
                    // A kill cannot be handled by the program, so it ends without tidying up.
                    // Waiting afterwards keeps the QProcess from being destroyed while its program
                    // is still running.
                    p.process->kill();
                    p.process->waitForFinished(5000);
                }
    }

    // Starts a headless Tirvana with a configuration of its own, the given server.ini text
    // in it; returns its endpoint.
    QString startServer(const QByteArray &serverIni = {})
    {
        // The directory is deleted with its QTemporaryDir, so the object is kept in the fixture
        // for as long as the server may need its configuration.
        configs.push_back(std::make_unique<QTemporaryDir>());
        if (!serverIni.isEmpty()) {
            QDir(configs.back()->path()).mkpath(QStringLiteral("tirvana"));
            QFile ini(configs.back()->filePath(QStringLiteral("tirvana/server.ini")));
            // A failed or short write gives an empty endpoint, which the callers check for with an
            // assertion. On success the file is flushed and closed at the end of this block,
            // before the server is started.
            if (!ini.open(QIODevice::WriteOnly) || ini.write(serverIni) != serverIni.size())
                return {};
        }
        // Works on a copy: the configuration directory is this server's alone, while the clients
        // and the writer go on using the common environment.
        QProcessEnvironment own = env;
        own.insert(QStringLiteral("XDG_CONFIG_HOME"), configs.back()->path());
        servers.emplace_back();
        return testing_support::startHeadlessServer(servers.back(), QStringLiteral(TIRVANA_BINARY),
                                                    own, kWaitMs);
    }

    // Gives one string per row, the first two columns joined by a slash, such as "4/satildi". The
    // statement must therefore select two columns, and the rows keep the order the store answers
    // them in.
    QStringList query(const QString &sql)
    {
        QSqlQuery q = store.db().exec(sql);
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
        q.finish();
        return out;
    }

    // Members are destroyed in reverse order of declaration, so the Program objects go first, then
    // the configuration directories, and the store last.
    testing_support::TempStore store;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QTemporaryDir>> configs;
    std::vector<Program> servers, clients, writers;
};

// Runs in phases: start all programs, wait until they are ready, release them together, then
// compare three accounts of the race: what the clients were told, what the store holds, and what
// the other writer left.
TEST_F(RaceTest, FiftyWorkstationsOnSeveralServersSellEachSeatOnce)
{
    const int serverCount = store.isPostgres() ? 3 : 2;
    QStringList endpoints;
    for (int i = 0; i < serverCount; ++i) {
        endpoints << startServer();
        ASSERT_FALSE(endpoints.last().isEmpty()) << qPrintable(servers.back().out);
    }
    // Another program writes records of another trip meanwhile, as Belvika would.
    writers.emplace_back();
    // The writer holds back too until it is told to go, so its records are written during the race
    // and not before it.
    writers.back().start(QStringLiteral(SEAT_WRITER),
                         {QStringLiteral("append"), QStringLiteral("yazar"), QStringLiteral("1"),
                          QString::number(kWriterRecords), QStringLiteral("--wait")},
                         env);

    const QString date = QDate::currentDate().addDays(30).toString(Qt::ISODate);
    // Room is made first because growing the vector would move the Program objects, whose
    // addresses their output handlers hold.
    clients.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back();
        // The number of the client decides its server, its object and its way of writing, so the
        // mix is the same in each run. With three servers client 9 gets endpoint 0 (9 % 3),
        // "tedariksefer" (odd) and "delta" (9 % 5 is 4).
        clients.back().start(
            QStringLiteral(RACE_CLIENT),
            {endpoints.at(i % serverCount), kPassword, QString::number(i),
             i % 2 ? QStringLiteral("tedariksefer") : QStringLiteral("tedarikdurum"),
             i % 5 == 4 ? QStringLiteral("delta") : QStringLiteral("single"), date,
             QString::number(kLine), QString::number(kTrip), QString::number(kSeats)},
            env);
    }
    const auto ready = [](const Program &p) { return p.out.startsWith(QLatin1String("ready")); };
    // qWaitFor keeps the event loop turning while it waits, and the programs' output arrives
    // through it; a plain sleep here would leave p.out empty.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(clients.begin(), clients.end(), ready) && ready(writers.back());
    }, kWaitMs)) << "not every program got ready";

    // Started once all programs are ready, so the time printed at the end leaves out starting and
    // connecting them.
    QElapsedTimer race;
    race.start();
    for (Program &p : clients)
        p.process->write("go\n");
    writers.back().process->write("go\n");
    // The outcome is kept in a variable so that the elapsed time can be read before anything is
    // asserted.
    const bool ended = QTest::qWaitFor([&] {
        return std::none_of(clients.begin(), clients.end(), [](const Program &p) { return p.running(); })
               && !writers.back().running();
    }, kWaitMs);
    const qint64 elapsed = race.elapsed();
    ASSERT_TRUE(ended) << "the race did not end in time";

    // Every attempt of every workstation is accounted for.
    std::map<int, std::vector<int>> soldBy; // seat -> clients that were told "sold"
    int refused = 0;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        const Program &c = clients[size_t(i)];
        EXPECT_EQ(c.process->exitCode(), 0) << c.process->readAllStandardError().toStdString();
        QStringList lines = c.lines();
        // 46 + 2 = 48 lines. It is an ASSERT because the lines taken off both ends below are
        // meaningful only if the count is right.
        ASSERT_EQ(lines.size(), kSeats + 2) << qPrintable(c.out); // ready, one per seat, done
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("ready"));
        EXPECT_EQ(lines.takeLast(), QStringLiteral("done"));
        std::set<int> tried;
        for (const QString &line : std::as_const(lines)) {
            // The seat is the second word in both kinds of line: "sold 12" and "refused 12 Bu
            // koltuk doludur" both give 12.
            const int seat = line.section(QLatin1Char(' '), 1, 1).toInt();
            tried.insert(seat);
            if (line.startsWith(QLatin1String("sold ")))
                soldBy[seat].push_back(i);
            else if (line == QStringLiteral("refused %1 %2").arg(seat).arg(kTaken))
                ++refused;
            else
                ADD_FAILURE() << qPrintable(line);
        }
        // With 46 result lines per client, 46 different seats mean that none was tried twice and
        // none left out, whatever order the client took them in.
        EXPECT_EQ(int(tried.size()), kSeats);
    }
    EXPECT_EQ(int(soldBy.size()), kSeats);
    for (const auto &[seat, who] : soldBy)
        EXPECT_EQ(who.size(), 1u) << "seat " << seat << " was sold " << who.size() << " times";
    // 2300 - 46 = 2254: everybody but the one buyer of a seat must have been told that it is
    // taken.
    EXPECT_EQ(refused, kClients * kSeats - kSeats);

    // The store holds exactly those sales, each by the workstation that was told so.
    const QStringList stored = query(QStringLiteral(
        "SELECT koltuk, alindigi_yer FROM durum WHERE hat = %1 AND sefer = %2 ORDER BY koltuk")
                                         .arg(kLine).arg(kTrip));
    // The map runs through its seats in ascending order, matching the ORDER BY above. Entries come
    // into being only with a first buyer, so front() exists; if client 7 bought seat 1, the row
    // expected is "1/c7".
    QStringList expected;
    for (const auto &[seat, who] : soldBy)
        expected << QStringLiteral("%1/c%2").arg(seat).arg(who.front());
    EXPECT_EQ(stored, expected);
    // And the other program's records, none lost.
    const QStringList written = query(QStringLiteral(
        "SELECT count(DISTINCT koltuk), count(*) FROM durum WHERE alindigi_yer = 'yazar'"));
    // One arg() fills both places, giving "300/300": as many different seats as rows, so no record
    // is missing and none was written twice.
    EXPECT_EQ(written, QStringList{QStringLiteral("%1/%1").arg(kWriterRecords)});

    std::printf("%d workstations on %d servers (%s), %d attempts: %d sold, %d refused, "
                "%d records of another writer; %.2f s from the start signal\n",
                kClients, serverCount, store.isPostgres() ? "PostgreSQL" : "SQLite",
                kClients * kSeats, int(soldBy.size()), refused, kWriterRecords, elapsed / 1000.0);
}

// With the neighbour rule on, workstations on several servers race for the two seats of a
// pair, a man for the first and a woman for the second: one of them is sold, once.
TEST_F(RaceTest, OfWorkstationsRacingForAPairOnlyOneSeatIsSold)
{
    constexpr int kRacers = 8;
    const int serverCount = 2;
    QStringList endpoints;
    for (int i = 0; i < serverCount; ++i) {
        // Both servers get the rule in their own server.ini, so whichever server a workstation
        // asks, it meets the same refusal.
        endpoints << startServer("[seats]\nneighbour=block\n");
        ASSERT_FALSE(endpoints.last().isEmpty()) << qPrintable(servers.back().out);
    }
    const QString date = QDate::currentDate().addDays(30).toString(Qt::ISODate);
    // Each tries seats 1 (a man) and 2 (a woman), one delta per seat, in an order of its own.
    clients.reserve(kRacers); // each program's output handler holds its address
    for (int i = 0; i < kRacers; ++i) {
        clients.emplace_back();
        clients.back().start(QStringLiteral(RACE_CLIENT),
                             {endpoints.at(i % serverCount), kPassword, QString::number(i),
                              i % 2 ? QStringLiteral("tedariksefer") : QStringLiteral("tedarikdurum"),
                              QStringLiteral("single"), date, QString::number(kLine),
                              QString::number(kTrip), QStringLiteral("2")},
                             env);
    }
    const auto ready = [](const Program &p) { return p.out.startsWith(QLatin1String("ready")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(clients.begin(), clients.end(), ready); },
                                kWaitMs));
    for (Program &p : clients)
        p.process->write("go\n");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::none_of(clients.begin(), clients.end(), [](const Program &p) { return p.running(); });
    }, kWaitMs));

    QStringList sold;
    // Which refusal comes depends on who won. If a man got seat 1, others asking for seat 1 hear
    // that it is taken, and anyone asking for seat 2, the winner too, hears of the man beside it.
    const QStringList refusals = {kTaken, QStringLiteral("Yanındaki koltukta erkek yolcu var"),
                                  QStringLiteral("Yanındaki koltukta kadın yolcu var")};
    for (int i = 0; i < kRacers; ++i) {
        const Program &c = clients[size_t(i)];
        EXPECT_EQ(c.process->exitCode(), 0);
        QStringList lines = c.lines();
        // "ready", one line for each of the two seats, and "done"; mid(1, 2) below keeps the two
        // in the middle.
        ASSERT_EQ(lines.size(), 4) << qPrintable(c.out);
        for (const QString &line : lines.mid(1, 2)) {
            const QString seat = line.section(QLatin1Char(' '), 1, 1);
            if (line.startsWith(QLatin1String("sold ")))
                sold << QStringLiteral("%1/c%2").arg(seat).arg(i);
            else
                EXPECT_TRUE(line.startsWith(QLatin1String("refused "))
                            && refusals.contains(line.section(QLatin1Char(' '), 2)))
                    << qPrintable(line);
        }
    }
    // Eight workstations with two seats each make 16 attempts, so one sale means 15 refusals. The
    // winner may hold either seat, which is why the store is compared with the list and not with a
    // fixed seat.
    ASSERT_EQ(sold.size(), 1) << qPrintable(sold.join(QLatin1Char(' ')));
    EXPECT_EQ(query(QStringLiteral("SELECT koltuk, alindigi_yer FROM durum WHERE hat = %1 AND sefer = %2")
                        .arg(kLine).arg(kTrip)),
              sold);
}

// Two servers on one store let reservations lapse as their workstations connect: each
// reservation is deleted, and logged, by one of them; a sale stays.
TEST_F(RaceTest, TwoServersLetEachReservationLapseOnce)
{
    // Leaves in 10 minutes, within the 15 the servers are configured with, so the reservations are
    // due. Date and time both come from this one value, so they agree past midnight too: at 23:55
    // the trip is tomorrow's at 00:05.
    const QDateTime leaves = QDateTime::currentDateTime().addSecs(600);
    const db::Dialect &d = store.db().dialect();
    store.db().exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat) VALUES (?,?,?)"),
                    {kTrip, kLine, d.toStore(leaves.time(), db::FieldType::Time)}).finish();
    // Seats 1 to 3 are reservations and seat 4 is a sale of the same trip, so only the state tells
    // them apart.
    for (int seat = 1; seat <= 4; ++seat)
        store.db().exec(QStringLiteral("INSERT INTO durum (tarih, hat, sefer, durum, cins, koltuk,"
                                       " alindigi_yer) VALUES (?,?,?,?,?,?,?)"),
                        {d.toStore(leaves.date(), db::FieldType::Date), kLine, kTrip,
                         seat == 4 ? QStringLiteral("satildi") : QStringLiteral("siparis"),
                         QStringLiteral("erkek"), seat, QStringLiteral("Tokat")}).finish();
    db::Database::closeAll();
    QStringList endpoints;
    for (int i = 0; i < 2; ++i) {
        endpoints << startServer("[seats]\nreservation_lapse_minutes=15\n");
        ASSERT_FALSE(endpoints.last().isEmpty()) << qPrintable(servers.back().out);
    }
    clients.reserve(2);
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back();
        // One client per server, with no seats to try: connecting is all that is wanted of them.
        clients.back().start(QStringLiteral(RACE_CLIENT),
                             {endpoints.at(i), kPassword, QString::number(i),
                              QStringLiteral("tedarikdurum"), QStringLiteral("single"),
                              leaves.date().toString(Qt::ISODate), QString::number(kLine),
                              QString::number(kTrip), QStringLiteral("0")},
                             env);
    }
    // A workstation's object is made, and the reservations swept, before it says ready.
    const auto ready = [](const Program &p) { return p.out.startsWith(QLatin1String("ready")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(clients.begin(), clients.end(), ready); },
                                kWaitMs));
    EXPECT_EQ(query(QStringLiteral("SELECT koltuk, durum FROM durum")),
              QStringList{QStringLiteral("4/satildi")});
    for (Program &p : clients)
        p.process->write("go\n");
    // Everything the servers logged is read once they have ended.
    for (Program &server : servers)
        server.process->terminate();
    // Termination is a request the servers carry out in their own time, so their logs are read
    // only after they have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::none_of(servers.begin(), servers.end(), [](const Program &p) { return p.running(); });
    }, kWaitMs));
    // The logs of both servers go into one list, cut at the first comma. Which server removed
    // which reservation is left open, hence the sort; a reservation logged by both would appear
    // twice and make the list longer than three.
    QStringList lapsed;
    for (Program &server : servers)
        for (const QString &line : QString::fromUtf8(server.process->readAllStandardError())
                                       .split(QLatin1Char('\n')))
            if (const qsizetype at = line.indexOf(QLatin1String("Reservation lapsed")); at >= 0)
                lapsed << line.mid(at).section(QLatin1Char(','), 0, 0); // after the time and level
    lapsed.sort();
    EXPECT_EQ(lapsed, (QStringList{QStringLiteral("Reservation lapsed: line 3 trip 30 seat 1"),
                                   QStringLiteral("Reservation lapsed: line 3 trip 30 seat 2"),
                                   QStringLiteral("Reservation lapsed: line 3 trip 30 seat 3")}));
}

} // namespace

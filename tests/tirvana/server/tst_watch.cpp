/*
 * Registers seat watches with one client, lets others change the seats, and checks which
 * seats.changed messages come back. Changes reach the durum table by two roads: applyUpdates
 * through the server, and plain SQL on the store, which the server can learn of just by looking.
 * Messages arrive asynchronously, so the tests run the event loop with qWaitFor before they read
 * what was collected. A watch is known by the number watchSeats returns, and that number comes
 * back in its messages.
 */
#include "serverfixture.h"

#include "Tirvana/server/seatwatch.h"

#include <QTest>

namespace {

// Fixed rather than today's date, so that messages can be compared with the literal text
// 2027-03-01.
const QDate kDay(2027, 3, 1);

class WatchTest : public ServerTest
{
protected:
    // Sells a seat through a workstation of its own.
    void sell(client::SeyahatClient &c, int line, int trip, const QDate &day, int seat)
    {
        // The provider handle used below hangs on this object, so the object is released at the
        // end and repeated sales do not pile up on one connection.
        const int object = c.createObject();
        const QJsonObject values{{QStringLiteral("Tarih"), day.toString(Qt::ISODate)},
                                 {QStringLiteral("Hat"), line}, {QStringLiteral("Sefer"), trip},
                                 {QStringLiteral("Koltuk"), seat}, {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                 {QStringLiteral("Cins"), QStringLiteral("erkek")},
                                 {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
        const QJsonObject result = c.applyUpdates(
            c.provider(object, QStringLiteral("tedarikdurum")),
            {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")}, {QStringLiteral("values"), values}}}, 0);
        // A refused row is reported in the result and does not throw, so without this check a
        // failed sale would look like a missing notification later.
        EXPECT_EQ(result.value(QLatin1String("errorCount")).toInt(), 0);
        c.releaseObject(object);
    }

    // Writes a seat record straight into the store, as another program would.
    void writeToStore(int line, int trip, const QDate &day, int seat)
    {
        // The date has to be in the form this database keeps it in, or the watched day would not
        // match.
        const db::Dialect &d = store.db().dialect();
        store.db().exec(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer)"
                                       " VALUES (?, ?, ?, 'siparis', 'kadin', ?, 'Belvika')"),
                        {d.toStore(day, db::FieldType::Date), line, trip, seat}).finish();
    }

    // Found through Qt's parent-child tree: this works because the server is an ancestor of its
    // SeatWatch.
    SeatWatch *watch() const { return server->findChild<SeatWatch *>(); }
};

} // namespace

TEST_F(WatchTest, AWatcherIsToldOfEveryWriterOfItsTripAndDayAndOfNothingElse)
{
    auto watcher = connectClient();
    auto seller = connectClient();
    QList<QJsonObject> seen;
    QObject::connect(watcher.get(), &client::SeyahatClient::notified,
                     [&](const QString &method, const QJsonObject &params) {
                         if (method == QLatin1String("seats.changed"))
                             seen << params;
                     });
    const int w = watcher->watchSeats(3, 30, kDay);

    sell(*seller, 3, 30, kDay, 5);
    // ASSERT, since at(0) below needs an element.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
    EXPECT_EQ(seen.at(0), (QJsonObject{{QStringLiteral("watch"), w}, {QStringLiteral("line"), 3},
                                       {QStringLiteral("trip"), 30},
                                       {QStringLiteral("date"), QStringLiteral("2027-03-01")}}));

    // Another day, another trip, another line: nothing; then a write by another connection to
    // the store itself, which is told once.
    sell(*seller, 3, 30, kDay.addDays(7), 5);
    // These sales share seat number 5 with the first one and differ from the watch in one key
    // apiece, so matching on fewer than the three keys would add a message.
    sell(*seller, 3, 31, kDay, 5);
    sell(*seller, 4, 30, kDay, 5);
    writeToStore(3, 30, kDay, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 5000));
    sell(*seller, 3, 30, kDay, 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 5000));
    // The waits accept more than they need (>= 3), then the exact size is compared: the first
    // sale, the direct write and seat 7 make three.
    EXPECT_EQ(seen.size(), 3);
    for (const QJsonObject &n : seen)
        EXPECT_EQ(n.value(QLatin1String("trip")).toInt(), 30);

    // After unwatching, nothing more.
    watcher->unwatchSeats(w);
    // Silence cannot be waited for, so a second watch supplies a message that must come. The sale
    // on trip 30 goes first: if it were still told, the fourth message would carry w instead of
    // other.
    const int other = watcher->watchSeats(3, 31, kDay);
    sell(*seller, 3, 30, kDay, 8);
    sell(*seller, 3, 31, kDay, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 4; }, 5000));
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.last().value(QLatin1String("watch")).toInt(), other);
}

TEST_F(WatchTest, WatchesAreCheckedLimitedAndEndWithTheirConnection)
{
    // Connected but never logged in, which is answered with -32001.
    client::SeyahatClient stranger;
    stranger.setTimeout(10000);
    stranger.connectTo(url);
    EXPECT_EQ(codeOf([&] { stranger.watchSeats(3, 30, kDay); }), -32001);

    auto a = connectClient();
    auto b = connectClient();
    QStringList described;
    for (const QJsonValue &m : a->discover().value(QLatin1String("methods")).toArray())
        described << m.toObject().value(QLatin1String("name")).toString();
    EXPECT_TRUE(described.contains(QStringLiteral("seats.watch")));
    EXPECT_TRUE(described.contains(QStringLiteral("seats.unwatch")));
    // Goes through the raw call, because watchSeats takes typed arguments and could not send a
    // missing line or a line given as text.
    const auto watchWith = [&](const QJsonObject &params) {
        return codeOf([&] { a->call(QStringLiteral("seats.watch"), params); });
    };
    // Month 13 has the right shape but is no date; it gets the same -32602 as a word, a missing
    // line and the string "3".
    EXPECT_EQ(watchWith({{"line", 3}, {"trip", 30}, {"date", "2027-13-01"}}), -32602);
    EXPECT_EQ(watchWith({{"line", 3}, {"trip", 30}, {"date", "yarın"}}), -32602);
    EXPECT_EQ(watchWith({{"trip", 30}, {"date", "2027-03-01"}}), -32602);
    EXPECT_EQ(watchWith({{"line", "3"}, {"trip", 30}, {"date", "2027-03-01"}}), -32602);

    const int hers = b->watchSeats(3, 30, kDay);
    // Ending another connection's watch gives the same code as ending the unknown number 9999, so
    // the answer does not tell whether the number exists.
    EXPECT_EQ(codeOf([&] { a->unwatchSeats(hers); }), -32002);
    EXPECT_EQ(codeOf([&] { a->unwatchSeats(9999); }), -32002);

    // The refused requests above took up no place: a can still make the full number of watches, on
    // consecutive days.
    for (int i = 0; i < SeatWatch::kMaxWatchesPerConnection; ++i)
        a->watchSeats(3, 30, kDay.addDays(i));
    EXPECT_EQ(codeOf([&] { a->watchSeats(3, 30, kDay.addDays(-1)); }), -32004);
    // The extra one is b's watch. The limit counts per connection, and the refused request left
    // nothing behind.
    EXPECT_EQ(watch()->watchCount(), SeatWatch::kMaxWatchesPerConnection + 1);

    a->close();
    b->close();
    // The server notices the closed sockets in its event loop, so the count falls to zero some
    // time after close() returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch()->watchCount() == 0; }, 5000));
}

// A sale through this server is told at once, not at the next look for other writers.
TEST_F(WatchTest, ASaleThroughTheServerIsToldWithoutWaitingForTheLook)
{
    // The wait below is a sixth of this, 10 seconds, so a message that came from the periodic look
    // would arrive too late to pass.
    constexpr int kLookMs = 60000;
    watch()->setInterval(kLookMs);
    auto watcher = connectClient();
    auto seller = connectClient();
    int told = 0;
    QObject::connect(watcher.get(), &client::SeyahatClient::notified,
                     [&](const QString &method, const QJsonObject &) {
                         // The comparison adds 1 for a seat message and 0 for another method.
                         told += method == QLatin1String("seats.changed");
                     });
    watcher->watchSeats(3, 30, kDay);
    for (int seat = 1; seat <= 3; ++seat) {
        sell(*seller, 3, 30, kDay, seat);
        // Waiting after each sale makes told follow the seat number 1, 2, 3; sales made in a row
        // could not show that each was told by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return told == seat; }, kLookMs / 6)) << seat;
    }
}

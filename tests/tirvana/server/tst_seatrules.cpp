// The company's seat rules: no seat beside a passenger of the other sex unless they travel
// together, and reservations that lapse before the trip leaves.

#include "serverfixture.h"

#include "company/seatrules.h"

#include <QTest>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace {

// The messages name the sex of the neighbour, not of the passenger being sold: a man refused
// beside a woman gets this one.
const QString kWomanBeside = QStringLiteral("Yanındaki koltukta kadın yolcu var");
const QString kManBeside = QStringLiteral("Yanındaki koltukta erkek yolcu var");
constexpr int kLine = 3;
constexpr int kTrip = 30;

// The place "yeni" marks what a test sells through a workstation. It sets those records apart from
// the ones put in by store.addSeat, which read "Tokat", and removeNew() deletes by it. A null cins
// is sent as JSON null, meaning no sex given.
QJsonObject seat(const QDate &day, int koltuk, const char *cins, int sefer = kTrip)
{
    return {{QStringLiteral("Tarih"), day.toString(Qt::ISODate)},
            {QStringLiteral("Hat"), kLine},
            {QStringLiteral("Sefer"), sefer},
            {QStringLiteral("Durum"), QStringLiteral("satildi")},
            {QStringLiteral("Cins"), cins ? QJsonValue(QLatin1String(cins)) : QJsonValue()},
            {QStringLiteral("Koltuk"), koltuk},
            {QStringLiteral("Alindigi_yer"), QStringLiteral("yeni")}};
}

QJsonObject insert(const QJsonObject &values)
{
    return {{QStringLiteral("state"), QStringLiteral("insert")}, {QStringLiteral("values"), values}};
}

// The flag stands beside state and values in the row, not among the values, so it is no field of
// the seat record. The row is taken by value, and the caller's copy stays unflagged.
QJsonObject together(QJsonObject row, bool value = true)
{
    row.insert(QStringLiteral("together"), value);
    return row;
}

// The values hold just the fields that change; the original must describe the record as it is
// stored.
QJsonObject update(const QJsonObject &original, const QJsonObject &changes)
{
    return {{QStringLiteral("state"), QStringLiteral("update")},
            {QStringLiteral("original"), original},
            {QStringLiteral("values"), changes}};
}

class SeatRulesTest : public ServerTest
{
protected:
    // Writes the [seats] group of the server's settings, then connects a workstation.
    void connectWith(const QString &seats)
    {
        // The settings are written before connecting because the tests expect the new connection
        // to follow them. Opening for writing alone empties the file, so a second call replaces
        // the earlier group instead of adding to it.
        QDir(config.path()).mkpath(QStringLiteral("tirvana"));
        QFile ini(config.filePath(QStringLiteral("tirvana/server.ini")));
        // ASSERT needs a function returning void, so the client is handed over in c and object.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[seats]\n" + seats.toUtf8() + '\n');
        ini.close();
        // Tokat may change the head office's seats of a line leaving from it.
        store.addLine(kLine, QStringLiteral("Tokat"));
        c = connectClient();
        object = c->createObject();
    }

    // Seat records of the trip, by seat: "seat cins place".
    QStringList stored(const QDate &day)
    {
        // Restricted to kLine and kTrip on the given day, so sales on another day or trip do not
        // show up here. The rowid keeps two records of the same seat in a steady order.
        QSqlQuery q = store.db().exec(
            QStringLiteral("SELECT koltuk, cins, alindigi_yer FROM durum WHERE tarih=? AND hat=?"
                           " AND sefer=? ORDER BY koltuk, rowid"),
            {store.db().dialect().toStore(day, db::FieldType::Date), kLine, kTrip});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString(),
                                                                          q.value(2).toString());
        q.finish();
        return out;
    }

    // Deletes by place and not by day or trip, which also catches the sales a case made for
    // tomorrow or for the next trip.
    void removeNew()
    {
        store.db().exec(QStringLiteral("DELETE FROM durum WHERE alindigi_yer='yeni'")).finish();
    }

    // Tests that connect more than once reset this before they write new settings.
    std::unique_ptr<client::SeyahatClient> c;
    int object = 0;
};

// Pairs are an odd seat and the one after it: 1 and 2, 3 and 4, 25 and 26. Seat 24 therefore
// belongs with 23, and a man may sit there although 25 holds a woman.
TEST_F(SeatRulesTest, ASeatBesideTheOtherSexIsRefusedUnlessTheyTravelTogether)
{
    connectWith(QStringLiteral("neighbour=block"));
    store.addSeat(today, kLine, kTrip, 1, QStringLiteral("satildi"), QStringLiteral("kadin"));
    // A reservation counts as a neighbour just as a sale does: this one gets the woman on seat 3
    // refused. It is also the record that the move cases shift.
    store.addSeat(today, kLine, kTrip, 4, QStringLiteral("siparis"), QStringLiteral("erkek"));
    store.addSeat(today, kLine, kTrip, 25, QStringLiteral("satildi"), QStringLiteral("kadin"));
    const QStringList before = stored(today);
    const QDate tomorrow = today.addDays(1);
    // Moves the man reserved on seat 4. The original from seat() does not yet match that record;
    // the loop below corrects its status and place.
    const auto move = [&](int to) {
        return update(seat(today, 4, "erkek"), {{QStringLiteral("Koltuk"), to}});
    };
    // The expected errors start with the row's index in the delta, so "1: " means that the second
    // row was refused.
    struct Case { const char *what; QJsonArray delta; QStringList errors; };
    // Two passengers sold in one delta count as travelling together, so 5 and 6 pass without a
    // flag. That excuses them from each other and not from a stored neighbour: with 5 and 2 in one
    // delta, 5 is sold and 2 is refused because of the woman on 1. The together flag likewise
    // covers its own row: 2 passes with it, while 26 in the next row is refused.
    const Case cases[] = {
        {"a man beside a woman", {insert(seat(today, 2, "erkek"))}, {"0: " + kWomanBeside}},
        {"a woman beside a woman", {insert(seat(today, 2, "kadin"))}, {}},
        {"a woman beside a man", {insert(seat(today, 3, "kadin"))}, {"0: " + kManBeside}},
        {"a man beside a man", {insert(seat(today, 3, "erkek"))}, {}},
        {"no sex given reads as a man", {insert(seat(today, 2, nullptr))}, {"0: " + kWomanBeside}},
        {"another spelling reads as a man", {insert(seat(today, 2, "Kadin"))}, {"0: " + kWomanBeside}},
        {"26 is 25's pair", {insert(seat(today, 26, "erkek"))}, {"0: " + kWomanBeside}},
        {"24 is not 25's pair", {insert(seat(today, 24, "erkek"))}, {}},
        {"another day", {insert(seat(tomorrow, 2, "erkek"))}, {}},
        {"another trip", {insert(seat(today, 2, "erkek", kTrip + 1))}, {}},
        {"a pair in one delta", {insert(seat(today, 5, "erkek")), insert(seat(today, 6, "kadin"))}, {}},
        {"a pair in one delta, woman first",
         {insert(seat(today, 46, "kadin")), insert(seat(today, 45, "erkek"))}, {}},
        {"one delta does not excuse a stored neighbour",
         {insert(seat(today, 5, "erkek")), insert(seat(today, 2, "erkek"))}, {"1: " + kWomanBeside}},
        {"together", {together(insert(seat(today, 2, "erkek")))}, {}},
        {"together false", {together(insert(seat(today, 2, "erkek")), false)}, {"0: " + kWomanBeside}},
        {"together covers only its own row",
         {together(insert(seat(today, 2, "erkek"))), insert(seat(today, 26, "erkek"))},
         {"1: " + kWomanBeside}},
        {"a move onto a pair seat", {move(26)}, {"0: " + kWomanBeside}},
        {"a move elsewhere", {move(8)}, {}},
        {"a move together", {together(move(26))}, {}},
    };
    // Both providers write seat records, so the whole table is run through each of them.
    for (const char *name : {"tedarikdurum", "tedariksefer"}) {
        const int p = c->provider(object, QLatin1String(name));
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + k.what);
            // A copy, because the cases are const and are used again for the second provider.
            QJsonArray delta = k.delta;
            // The stored reservation on seat 4 is matched as it is.
            for (QJsonValueRef r : delta)
                if (r.toObject().value(QLatin1String("state")) == QLatin1String("update")) {
                    // toObject() returns a copy, so each level that is changed has to be put back:
                    // the original into the row, and the row into the delta.
                    QJsonObject row = r.toObject();
                    QJsonObject original = row.value(QLatin1String("original")).toObject();
                    original.insert(QStringLiteral("Durum"), QStringLiteral("siparis"));
                    original.insert(QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat"));
                    row.insert(QStringLiteral("original"), original);
                    r = row;
                }
            const int total = count(QStringLiteral("durum"));
            // With -1 the accepted rows stay stored even when another row of the delta is refused.
            // The count below depends on that.
            EXPECT_EQ(errors(c->applyUpdates(p, delta, -1)), k.errors);
            // The first row is enough to tell the kind of case, since the moves are deltas of a
            // single row.
            const QJsonObject first = delta.at(0).toObject();
            if (first.value(QLatin1String("state")) == QLatin1String("update")) {
                const int to = first.value(QLatin1String("values")).toObject()
                                   .value(QLatin1String("Koltuk")).toInt();
                // The women on 1 and 25 read "kadin Tokat", so the filter leaves just the moved
                // reservation. It must be on the new seat if accepted, as in "8 erkek Tokat", and
                // still on 4 if refused.
                EXPECT_EQ(stored(today).filter(QStringLiteral("erkek Tokat")),
                          QStringList{QStringLiteral("%1 erkek Tokat").arg(k.errors.isEmpty() ? to : 4)});
                // removeNew() does not touch this record, whose place is Tokat, so an accepted
                // move is undone by hand.
                store.db().exec(QStringLiteral("UPDATE durum SET koltuk=4 WHERE alindigi_yer='Tokat'"
                                               " AND cins='erkek'")).finish();
            } else {
                // Each refused row gives one error and the others one record each: two rows with
                // one error add 1.
                EXPECT_EQ(count(QStringLiteral("durum")), total + int(k.delta.size() - k.errors.size()));
            }
            removeNew();
            // Confirms that the clean-up worked, as the next case relies on the same three
            // neighbours.
            EXPECT_EQ(stored(today), before);
        }
    }
}

TEST_F(SeatRulesTest, WithTheRuleOffAnySeatMayBeSoldBesideAnyOther)
{
    // No setting, an explicit off and a value the rule does not know must all leave it off;
    // "block" is what turns it on.
    for (const char *setting : {"", "neighbour=off", "neighbour=yes"}) {
        SCOPED_TRACE(setting);
        connectWith(QLatin1String(setting));
        store.addSeat(today, kLine, kTrip, 1, QStringLiteral("satildi"), QStringLiteral("kadin"));
        const int p = c->provider(object, QStringLiteral("tedarikdurum"));
        EXPECT_TRUE(errors(c->applyUpdates(p, {insert(seat(today, 2, "erkek"))}, 0)).isEmpty());
        EXPECT_EQ(stored(today), (QStringList{QStringLiteral("1 kadin Tokat"),
                                              QStringLiteral("2 erkek yeni")}));
        // The next setting begins with an empty table, or the seats of this round would appear in
        // its list.
        store.db().exec(QStringLiteral("DELETE FROM durum")).finish();
        c.reset();
    }
}

// The rule judges new sales and moves. A man on 9 and a woman on 10 who were stored earlier can
// still be fetched and changed.
TEST_F(SeatRulesTest, RecordsAlreadyStoredStayAsTheyAre)
{
    store.addSeat(today, kLine, kTrip, 9, QStringLiteral("satildi"), QStringLiteral("erkek"));
    store.addSeat(today, kLine, kTrip, 10, QStringLiteral("satildi"), QStringLiteral("kadin"));
    connectWith(QStringLiteral("neighbour=block"));
    const int p = c->provider(object, QStringLiteral("tedariksefer"));
    // The fetch takes its line and trip from these parameters.
    c->setParams(p, {{QStringLiteral("hat"), kLine}, {QStringLiteral("sefer"), kTrip}});
    EXPECT_EQ(column(c->getRecords(p), QStringLiteral("Koltuk")), (QJsonArray{9, 10}));
    // A change that leaves the passenger on the seat is no new sale.
    QJsonObject original = seat(today, 9, "erkek");
    // seat() writes "yeni" as the place, but the stored record says Tokat, and the original has to
    // match it.
    original.insert(QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat"));
    // Only the status changes, neither seat nor sex, so the woman on 10 is no reason to refuse it.
    EXPECT_TRUE(errors(c->applyUpdates(p, {update(original, {{QStringLiteral("Durum"), QStringLiteral("siparis")}})}, 0))
                    .isEmpty());
    EXPECT_EQ(stored(today), (QStringList{QStringLiteral("9 erkek Tokat"), QStringLiteral("10 kadin Tokat")}));
}

} // namespace

// Two workstations on one server answer one at a time; each sees the other's sale.
TEST_F(SeatRulesTest, OfTwoWorkstationsSellingAPairToOppositeSexesOneWins)
{
    connectWith(QStringLiteral("neighbour=block"));
    auto other = connectClient();
    const int otherObject = other->createObject();
    const int p1 = c->provider(object, QStringLiteral("tedarikdurum"));
    // A different provider from the first workstation's, so the rule is shown to hold across both
    // connections and providers.
    const int p2 = other->provider(otherObject, QStringLiteral("tedariksefer"));
    const QJsonObject r1 = c->applyUpdates(p1, {insert(seat(today, 11, "erkek"))}, 0);
    // The man on 11 is already stored when this request goes out, so the second sale is the one
    // refused, and the message names him.
    const QJsonObject r2 = other->applyUpdates(p2, {insert(seat(today, 12, "kadin"))}, 0);
    EXPECT_TRUE(errors(r1).isEmpty());
    EXPECT_EQ(errors(r2), QStringList{"0: " + kManBeside});
    EXPECT_EQ(stored(today), QStringList{QStringLiteral("11 erkek yeni")});
}

namespace {

// Reservations of trips leaving at known times, and the log lines of a sweep.
class LapseTest : public SeatRulesTest
{
protected:
    // Trip 30 leaves at 14:00, trip 31 at 14:02 and trip 32 at 00:10. Trip 33 gets no record on
    // purpose: a test reserves a seat on it to show what happens when no departure time is known.
    LapseTest()
    {
        const db::Dialect &d = store.db().dialect();
        for (const auto &[trip, saat] : {std::pair{30, QTime(14, 0)}, std::pair{31, QTime(14, 2)},
                                         std::pair{32, QTime(0, 10)}})
            store.db().exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat) VALUES (?,?,?)"),
                            {trip, kLine, d.toStore(saat, db::FieldType::Time)}).finish();
        // Set before the handler is installed, since the handler writes through this pointer
        // without checking it.
        s_lines = &lines;
        // Keeps the info and warning lines that begin with "Reservation". Other messages are not
        // passed on, so they are not printed while the fixture lives.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if ((type == QtInfoMsg || type == QtWarningMsg) && text.startsWith(QLatin1String("Reservation")))
                s_lines->append(text);
        });
    }
    // The destructor body runs before the members are destroyed, so the handler is gone before the
    // list it writes to.
    ~LapseTest() override { qInstallMessageHandler(previous); }

    // Lists every seat record whatever its status, so a sold seat that went missing would be
    // noticed too. The date is converted back from its stored form to give the same text under any
    // dialect.
    QStringList reservations()
    {
        QSqlQuery q = store.db().exec(QStringLiteral(
            "SELECT tarih, sefer, koltuk, durum FROM durum ORDER BY tarih, sefer, koltuk"));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2/%3 %4")
                       .arg(store.db().dialect().fromStore(q.value(0), db::FieldType::Date).toDate()
                                .toString(Qt::ISODate))
                       .arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toString());
        q.finish();
        return out;
    }

    // Qt takes a plain function as message handler, and a lambda converts to one only if it
    // captures nothing. The list is therefore reached through a static pointer.
    static inline QStringList *s_lines = nullptr;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(LapseTest, AReservationLapsesWhenItsTripLeavesWithinTheSetMinutes)
{
    const QDate day(2026, 5, 4);
    store.addSeat(day, kLine, 30, 1, QStringLiteral("siparis"));  // leaves 14:00: in 29 minutes
    store.addSeat(day, kLine, 30, 2, QStringLiteral("satildi"));  // sold: stays
    store.addSeat(day, kLine, 31, 3, QStringLiteral("siparis"));  // leaves 14:02: in 31 minutes
    store.addSeat(day.addDays(-1), kLine, 31, 4, QStringLiteral("siparis")); // left yesterday
    store.addSeat(day.addDays(1), kLine, 32, 5, QStringLiteral("siparis")); // 00:10 tomorrow
    store.addSeat(day, kLine, 33, 6, QStringLiteral("siparis"));  // a trip with no record: stays
    // At 13:31 a window of 30 minutes reaches to 14:01. That takes in 14:00 today and yesterday's
    // 14:02, but not 14:02 today.
    seatrules::ReservationLapse lapse(30);
    QDateTime now(day, QTime(13, 31));
    // The clock refers to the local variable, so assigning to now moves the time for later sweeps.
    lapse.setClock([&now] { return now; });

    // The two are seat 1, leaving in 29 minutes, and seat 4, whose trip left yesterday.
    EXPECT_EQ(lapse.sweep(), 2);
    EXPECT_EQ(reservations(), (QStringList{QStringLiteral("2026-05-04 30/2 satildi"),
                                           QStringLiteral("2026-05-04 31/3 siparis"),
                                           QStringLiteral("2026-05-04 33/6 siparis"),
                                           QStringLiteral("2026-05-05 32/5 siparis")}));
    // The order is part of the check: yesterday's departure is logged ahead of today's.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Reservation lapsed: line 3 trip 31 seat 4, leaving 2026-05-03T14:02:00"),
                         QStringLiteral("Reservation lapsed: line 3 trip 30 seat 1, leaving 2026-05-04T14:00:00")}))
        << qPrintable(lines.join(QLatin1Char('\n')));
    // Deleted once: the next pass finds nothing more until time goes on.
    EXPECT_EQ(lapse.sweep(), 0);
    // The window now crosses midnight: 23:41 plus 30 minutes is 00:11, which takes in tomorrow's
    // 00:10. Trip 31 left at 14:02, so seat 3 lapses in the same pass.
    now = QDateTime(day, QTime(23, 41));
    EXPECT_EQ(lapse.sweep(), 2);
    EXPECT_EQ(reservations(), (QStringList{QStringLiteral("2026-05-04 30/2 satildi"),
                                           QStringLiteral("2026-05-04 33/6 siparis")}));
    // Two lines from the first sweep and two from the last; the empty sweep between them logged
    // nothing.
    EXPECT_EQ(lines.size(), 4);
}

// Uses the real clock and the server's own settings instead of a sweep called by the test.
TEST_F(LapseTest, TheServerLetsReservationsLapseWhenTheCompanySaysSo)
{
    // A trip leaving ten minutes from now, whatever the day.
    const QDateTime leaves = QDateTime::currentDateTime().addSecs(600);
    store.db().exec(QStringLiteral("UPDATE sefer SET saat=? WHERE sefer_no=30"),
                    {store.db().dialect().toStore(leaves.time(), db::FieldType::Time)}).finish();
    // The day comes from the departure and not from today, because shortly before midnight ten
    // minutes from now is already tomorrow.
    store.addSeat(leaves.date(), kLine, 30, 1, QStringLiteral("siparis"));
    // Ten minutes away lies outside a window of five, so the reservation survives the connection.
    connectWith(QStringLiteral("reservation_lapse_minutes=5"));
    EXPECT_EQ(count(QStringLiteral("durum")), 1);
    c.reset();
    // The same reservation lies inside a window of fifteen minutes and must be gone once the
    // workstation is connected. Five minutes of slack on either side keep a slow run from changing
    // the result.
    connectWith(QStringLiteral("reservation_lapse_minutes=15"));
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
    // The departure time is left out of the text because it depends on when the test runs.
    EXPECT_EQ(lines.filter(QStringLiteral("Reservation lapsed: line 3 trip 30 seat 1")).size(), 1);
}

TEST_F(SeatRulesTest, AWorkstationIsToldTheRulesItsSeatMapMustShow)
{
    // The workstation gets the rules as they apply, not the raw settings: an unknown neighbour
    // value arrives as "off" and a negative number of minutes as 0. The line break puts two
    // settings into the same group.
    const struct { const char *setting; const char *neighbour; int lapse; } cases[] = {
        {"", "off", 0},
        {"neighbour=block\nreservation_lapse_minutes=45", "block", 45},
        {"neighbour=yes\nreservation_lapse_minutes=-3", "off", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.setting);
        connectWith(QLatin1String(k.setting));
        const QJsonObject rules = c->call(QStringLiteral("seats.rules")).toObject();
        EXPECT_EQ(rules.value(QLatin1String("neighbour")).toString(), QLatin1String(k.neighbour));
        EXPECT_EQ(rules.value(QLatin1String("reservationLapseMinutes")).toInt(), k.lapse);
        // Lets go of this workstation before the next round writes other settings.
        c.reset();
    }
}

TEST_F(LapseTest, WatchersOfTheTripAreToldOfALapse)
{
    const QDate day(2026, 5, 4);
    store.addSeat(day, kLine, 30, 1, QStringLiteral("siparis"));
    auto watcher = connectClient();
    int told = 0;
    // Connected before the watch begins, so that no notice is missed. The condition adds 1 for a
    // seat change on trip 30 and 0 for anything else.
    QObject::connect(watcher.get(), &client::SeyahatClient::notified,
                     [&](const QString &method, const QJsonObject &params) {
                         told += method == QLatin1String("seats.changed")
                                 && params.value(QLatin1String("trip")).toInt() == 30;
                     });
    // The watch must stand before the sweep, since the notice goes out when the reservation
    // lapses.
    watcher->watchSeats(kLine, 30, day);
    seatrules::ReservationLapse lapse(30);
    lapse.setClock([&] { return QDateTime(day, QTime(13, 31)); });
    EXPECT_EQ(lapse.sweep(), 1);
    // The sweep has returned, but the notice reaches the client through the event loop. The wait
    // keeps that loop running until it arrives, for five seconds at the most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 5000));
}

// A seat's ticket and a trip's tickets, as the page and the head office ask for them.

#include "ticketfixture.h"

namespace {

// Builds the key with which the tests ask for one seat's ticket through tickets.seat or a whole
// trip's list through tickets.trip. Seat 0 stands for no seat: the key is then left out, as the
// trip's list needs. The tests sell and cancel first, then compare what each call shows of held
// and ended tickets.
QJsonObject seatKey(const QDate &day, int line, int seat = 0)
{
    QJsonObject key{{QStringLiteral("line"), line},
                    {QStringLiteral("trip"), kTrip},
                    {QStringLiteral("date"), day.toString(Qt::ISODate)}};
    if (seat)
        key.insert(QStringLiteral("seat"), seat);
    return key;
}

} // namespace

TEST_F(TicketTest, ASeatShowsItsHeldTicketAndNothingForARecordWithoutPassenger)
{
    const QString pnr = sell(saleParams(5, passenger(QStringLiteral("Zeynep Kaya"), kValidId)))
                            .value(QLatin1String("pnr"))
                            .toString();
    // Writes a seat record straight to the store, so the seat is taken but has no ticket.
    store.addSeat(day, kLine, kTrip, 7);
    const auto atSeat = [&](int seat, client::SeyahatClient *by = nullptr) {
        return (by ? by : c.get())->call(QStringLiteral("tickets.seat"), seatKey(day, kLine, seat));
    };
    EXPECT_EQ(atSeat(5).toObject().value(QLatin1String("pnr")).toString(), pnr);
    EXPECT_EQ(field(atSeat(5).toObject(), "id"), kValidId);
    EXPECT_TRUE(atSeat(7).isNull()); // taken without passenger data
    EXPECT_TRUE(atSeat(9).isNull()); // empty
    // Another branch sees who sits there, not the ID.
    const auto amasya = connectClient(QStringLiteral("Amasya"));
    const QJsonObject seen = atSeat(5, amasya.get()).toObject();
    EXPECT_EQ(field(seen, "name"), QStringLiteral("Zeynep Kaya"));
    EXPECT_NE(field(seen, "id"), kValidId);
    // For another branch the ID is masked down to its last four digits, 0146 of 10000000146.
    EXPECT_TRUE(field(seen, "id").endsWith(QStringLiteral("0146")));
    // Once cancelled, the seat no longer shows the ticket.
    c->call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}});
    EXPECT_TRUE(atSeat(5).isNull());
}

TEST_F(TicketTest, ATripListsItsHeldTicketsFirstThenTheEndedOnes)
{
    const auto sellTo = [&](int seat, const QString &name) {
        return sell(saleParams(seat, passenger(name, kValidId))).value(QLatin1String("pnr")).toString();
    };
    // Seat 9 is sold before seat 3, so the expected list cannot come from the order of sale.
    const QString first = sellTo(9, QStringLiteral("Can Öz"));
    sellTo(3, QStringLiteral("Ece Su"));
    c->call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), first}});
    sellTo(9, QStringLiteral("Ali Er"));
    // The temporary client lives until the end of the whole statement, long enough for the sale.
    // Its ticket is on another line and must stay out of the list.
    sell(saleParams(1, passenger(QStringLiteral("Başka Hat"), kValidId), kSivasLine),
         connectClient(QStringLiteral("Sivas")).get());

    const QJsonArray list = c->call(QStringLiteral("tickets.trip"), seatKey(day, kLine))
                                .toObject()
                                .value(QLatin1String("tickets"))
                                .toArray();
    QStringList seen;
    for (const QJsonValue &t : list)
        seen << QStringLiteral("%1 %2 %3")
                    .arg(t[QLatin1String("seat")].toInt())
                    .arg(t[QLatin1String("state")].toString(), field(t.toObject(), "name"));
    // Seat 9 appears twice, and its cancelled ticket comes last although it was sold first.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("3 satildi Ece Su"),
                                 QStringLiteral("9 satildi Ali Er"),
                                 QStringLiteral("9 iptal Can Öz")}));
}

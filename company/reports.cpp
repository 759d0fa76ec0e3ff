/*
 * Builds the passenger list and account slip of one trip, the sales of a period and the occupancy
 * of a line. The two trip reports first look up the line and the trip, so an unknown number is
 * refused before tickets are read; the two period reports refuse a bad period before they touch
 * the store. Each then reads inside one store.transaction and finishes its lists and totals from
 * what it collected there. Nothing is kept between calls.
 */
#include "reports.h"

#include "platform/db/database.h"

#include <QSqlQuery>

#include <map>
#include <tuple>

namespace reports {

namespace {

// A longer period is a mistake more often than a wish, and would hold the store long.
constexpr int kMostDays = 366;

struct Route
{
    QString from;
    QString to;
};

// An unknown line gives an empty optional, not an error: routeOf turns that into a refusal, while
// sales still shows the line's figures without a name.
std::optional<Route> findRoute(db::Database &store, int line)
{
    QSqlQuery q
        = store.exec(QStringLiteral("select nereden, nereye from hatlar where hat_no=?"), {line});
    std::optional<Route> r;
    if (q.next())
        r = Route{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
    q.finish();
    return r;
}

Route routeOf(db::Database &store, int line)
{
    const std::optional<Route> r = findRoute(store, line);
    if (!r)
        throw tickets::Refusal(QStringLiteral("not_found"), QStringLiteral("Bu hat kayıtlı değil"),
                               QStringLiteral("line"));
    return *r;
}

QString lineName(const Route &r)
{
    return QStringLiteral("%1 - %2").arg(r.from, r.to);
}

// The trips of a line, by departure.
std::map<int, QTime> tripsOf(db::Database &store, int line)
{
    QSqlQuery q
        = store.exec(QStringLiteral("select sefer_no, saat from sefer where hat=?"), {line});
    // Keyed by sefer_no, so iteration runs by trip number and a repeated number keeps the row read
    // last; occupancy puts departures in order itself.
    std::map<int, QTime> out;
    while (q.next())
        out[q.value(0).toInt()]
            = store.dialect().fromStore(q.value(1), db::FieldType::Time).toTime();
    q.finish();
    return out;
}

QTime departureOf(db::Database &store, const TripKey &key)
{
    const std::map<int, QTime> trips = tripsOf(store, key.line);
    const auto found = trips.find(key.trip);
    if (found == trips.end())
        throw tickets::Refusal(QStringLiteral("not_found"),
                               QStringLiteral("Bu hatta bu sefer kayıtlı değil"),
                               QStringLiteral("trip"));
    return found->second;
}

// A sale, held or cancelled; a cancelled reservation is none.
bool wasSold(const tickets::Ticket &t)
{
    return t.state == tickets::kSold
           || (t.state == tickets::kCancelled && t.previousState == tickets::kSold);
}
// wasSold as a condition for SQL; the two must change together. The outer parentheses matter
// because sales joins this to the period with AND: without them, the OR would let in cancelled
// sales from outside the period.
const QString kWasSoldSql = QStringLiteral(
    "(durum='satildi' or (durum='iptal' and onceki_durum='satildi'))");
const QString kCancelledSaleSql = QStringLiteral("durum='iptal' and onceki_durum='satildi'");

// Both days count. From 1 January to 31 December of a leap year daysTo gives 365, which is 366
// days and still passes; one day more gives 366 and is refused. An invalid date gets the same
// refusal as a reversed period.
void checkPeriod(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || from > to)
        throw tickets::Refusal(QStringLiteral("invalid"),
                               QStringLiteral("Başlangıç günü bitiş gününden sonra olamaz"),
                               QStringLiteral("from"));
    if (from.daysTo(to) >= kMostDays)
        throw tickets::Refusal(QStringLiteral("invalid"),
                               QStringLiteral("Rapor en çok %1 günü kapsayabilir").arg(kMostDays),
                               QStringLiteral("to"));
}

void add(Takings &to, const Takings &from)
{
    to.sold += from.sold;
    to.fares += from.fares;
    to.cancelled += from.cancelled;
    to.cancelledFares += from.cancelledFares;
}

// Who sees a trip or line whole: the head office and the branch it leaves from.
bool seesWhole(const QString &branch, const Route &route)
{
    return branch.isEmpty() || route.from == branch;
}

tickets::Office reader(db::Database &store)
{
    return tickets::Office(store, seatrules::Settings(), tickets::Settings());
}

} // namespace

// The seat records lead and the tickets are matched to them by seat number, so a seat taken
// without a ticket still gets its row. Totals are counted after the transaction from the finished
// list, the same way for seat records and for the ticket fallback.
PassengerList passengerList(db::Database &store, const TripKey &key, const QString &branch)
{
    PassengerList list;
    list.key = key;
    store.transaction([&] {
        const Route route = routeOf(store, key.line);
        list.from = route.from;
        list.to = route.to;
        list.departure = departureOf(store, key);
        // Cancelled tickets stay out, or one could be attached to a seat that was sold again.
        // emplace keeps the first ticket if a seat has two.
        std::map<int, tickets::Ticket> held;
        for (const tickets::Ticket &t : reader(store).ofTrip(key.date, key.line, key.trip, branch))
            if (t.state == tickets::kSold || t.state == tickets::kReserved)
                held.emplace(t.seat, t);
        const db::Dialect &d = store.dialect();
        QSqlQuery q = store.exec(
            QStringLiteral("select koltuk, durum, cins, alindigi_yer from durum where tarih=? and"
                           " hat=? and sefer=? order by koltuk"),
            {d.toStore(key.date, db::FieldType::Date), key.line, key.trip});
        while (q.next()) {
            TakenSeat s;
            s.seat = q.value(0).toInt();
            s.state = q.value(1).toString().trimmed();
            s.sex = q.value(2).toString().trimmed();
            s.place = q.value(3).toString().trimmed();
            const auto found = held.find(s.seat);
            if (found != held.end())
                s.ticket = found->second;
            list.seats << s;
        }
        q.finish();
        // A past day's seat records are purged; its tickets tell who travelled.
        if (list.seats.isEmpty()) {
            for (const auto &[seat, t] : held)
                list.seats << TakenSeat{seat, t.state, t.passenger.sex, t.branch, t};
        }
    });
    for (const TakenSeat &s : std::as_const(list.seats)) {
        // A state other than sold counts as reserved. Two sold seats with tickets at 500 and a
        // third without one give sold 3, fares 1000 and withoutPassenger 1.
        if (s.state == tickets::kSold) {
            ++list.sold;
            if (s.ticket)
                list.fares += s.ticket->fare;
        } else {
            ++list.reserved;
        }
        if (!s.ticket)
            ++list.withoutPassenger;
    }
    return list;
}

AccountSlip accountSlip(db::Database &store, const TripKey &key, const QString &branch)
{
    AccountSlip slip;
    slip.key = key;
    QList<tickets::Ticket> all;
    store.transaction([&] {
        const Route route = routeOf(store, key.line);
        slip.from = route.from;
        slip.to = route.to;
        slip.departure = departureOf(store, key);
        all = reader(store).ofTrip(key.date, key.line, key.trip, branch);
        // Another branch gets its own tickets alone, so its total covers what it sold and not the
        // trip.
        if (!seesWhole(branch, route))
            all.removeIf([&](const tickets::Ticket &t) { return t.branch != branch; });
    });
    std::map<QString, Takings> byBranch;
    for (const tickets::Ticket &t : std::as_const(all)) {
        if (t.state == tickets::kReserved) {
            slip.reservations << t;
            continue;
        }
        if (!wasSold(t))
            continue;
        Takings &b = byBranch[t.branch];
        b.branch = t.branch;
        b.line = key.line;
        // Here a ticket counts once, by its present state: a sale of 400 since cancelled adds 1
        // and 400 to the cancelled figures and nothing to sold.
        if (t.state == tickets::kSold) {
            ++b.sold;
            b.fares += t.fare;
        } else {
            ++b.cancelled;
            b.cancelledFares += t.fare;
        }
    }
    slip.total.line = key.line;
    slip.total.lineName = lineName({slip.from, slip.to});
    for (auto &[name, takings] : byBranch) {
        takings.lineName = slip.total.lineName;
        slip.branches << takings;
        add(slip.total, takings);
    }
    return slip;
}

// The period is half open: for 1 to 31 March the texts run from 1 March 00:00 up to but not
// including 1 April 00:00, so a sale late on the 31st is in. The database counts and sums per
// seller and line, and the code adds those groups up both ways.
Sales sales(db::Database &store, const QDate &from, const QDate &to, const QString &branch)
{
    checkPeriod(from, to);
    Sales s;
    s.from = from;
    s.to = to;
    // Times are kept as local ISO texts, so a day's range is a range of texts.
    const QVariantList period{from.toString(Qt::ISODate) + QStringLiteral("T00:00:00"),
                              to.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00:00")};
    const QString own = branch.isEmpty() ? QString() : QStringLiteral(" and satan_sube=?");
    const QVariantList ownValue = branch.isEmpty() ? QVariantList() : QVariantList{branch};
    std::map<QString, Takings> byBranch;
    std::map<int, Takings> byLine;
    // Sales by their time of sale, cancellations by theirs, grouped as the report shows them.
    const auto tally = [&](const char *time, const QString &which, bool cancelled) {
        QSqlQuery q = store.exec(
            QStringLiteral("select satan_sube, hat, count(*), sum(ucret) from bilet where"
                           " %1>=? and %1<? and %2%3 group by satan_sube, hat")
                .arg(QLatin1String(time), which, own),
            period + ownValue);
        while (q.next()) {
            const QString seller = q.value(0).toString();
            const int line = q.value(1).toInt();
            const int count = q.value(2).toInt();
            const int fares = q.value(3).toInt();
            for (Takings *t : {&byBranch[seller], &byLine[line]}) {
                (cancelled ? t->cancelled : t->sold) += count;
                (cancelled ? t->cancelledFares : t->fares) += fares;
            }
            byBranch[seller].branch = seller;
            byLine[line].line = line;
        }
        q.finish();
    };
    std::map<int, QString> names;
    store.transaction([&] {
        // A ticket sold and cancelled within the period is counted in both tallies, so sold is not
        // reduced by cancelled.
        tally("satis_zamani", kWasSoldSql, false);
        tally("iptal_zamani", kCancelledSaleSql, true);
        for (const auto &[line, takings] : byLine)
            if (const std::optional<Route> route = findRoute(store, line))
                names[line] = lineName(*route);
    });
    for (const auto &[name, takings] : byBranch) {
        s.byBranch << takings;
        add(s.total, takings);
    }
    for (auto &[line, takings] : byLine) {
        takings.lineName = names[line];
        s.byLine << takings;
    }
    return s;
}

Occupancy occupancy(db::Database &store, int line, const QDate &from, const QDate &to,
                    const QString &branch)
{
    checkPeriod(from, to);
    Occupancy o;
    o.line = line;
    o.from = from;
    o.to = to;
    using Day = std::pair<QDate, int>; // date, trip
    struct Count
    {
        int sold = 0;
        int reserved = 0;
    };
    std::map<Day, Count> records;
    std::map<Day, Count> held;
    std::map<int, QTime> trips;
    store.transaction([&] {
        const db::Dialect &d = store.dialect();
        const Route route = routeOf(store, line);
        o.lineName = lineName(route);
        trips = tripsOf(store, line);
        const QVariantList period{line, d.toStore(from, db::FieldType::Date),
                                  d.toStore(to, db::FieldType::Date)};
        // The query returns one row per state, and the rows of a trip's day meet in one Count: 30
        // sold and 5 reserved become a TripLoad with 35 taken.
        const auto read = [&](QSqlQuery q, std::map<Day, Count> &into) {
            while (q.next()) {
                Count &c = into[{d.fromStore(q.value(0), db::FieldType::Date).toDate(),
                                 q.value(1).toInt()}];
                (q.value(2).toString().trimmed() == tickets::kSold ? c.sold : c.reserved)
                    += q.value(3).toInt();
            }
            q.finish();
        };
        // A branch that does not see the line whole gets no seat records, as these counts are not
        // split by branch; its figures come from its own tickets below.
        if (seesWhole(branch, route))
            read(store.exec(QStringLiteral("select tarih, sefer, durum, count(*) from durum where"
                                           " hat=? and tarih>=? and tarih<=?"
                                           " group by tarih, sefer, durum"),
                            period),
                 records);
        const QString own = seesWhole(branch, route) ? QString()
                                                     : QStringLiteral(" and satan_sube=?");
        read(store.exec(QStringLiteral("select tarih, sefer, durum, count(*) from bilet where"
                                       " hat=? and tarih>=? and tarih<=? and durum in"
                                       " ('satildi', 'siparis')%1 group by tarih, sefer, durum")
                            .arg(own),
                        own.isEmpty() ? period : period + QVariantList{branch}),
             held);
    });
    // Every trip of the line on every day, and any other trip that took seats.
    std::map<Day, Count> days;
    // Naming the key is enough to create a zero Count, so a trip that sold nothing still appears.
    for (QDate day = from; day <= to; day = day.addDays(1))
        for (const auto &[trip, departure] : trips)
            days[{day, trip}];
    // Assigned before the seat records, so with 38 tickets and 40 seat records for a trip's day
    // the result is 40; a day without seat records keeps 38.
    for (const auto &[day, count] : held)
        days[day] = count;
    // The seat records while they are there: they count seats taken without a passenger.
    for (const auto &[day, count] : records)
        days[day] = count;
    for (const auto &[day, count] : days) {
        const auto trip = trips.find(day.second);
        o.trips << TripLoad{day.first, day.second,
                            trip == trips.end() ? QTime() : trip->second,
                            count.sold + count.reserved, count.sold, count.reserved};
    }
    // The map has ordered the rows by date and trip number; here departure comes before the
    // number, so trip 2 at 08:00 precedes trip 1 at 14:00.
    std::stable_sort(o.trips.begin(), o.trips.end(), [](const TripLoad &a, const TripLoad &b) {
        return std::tie(a.date, a.departure, a.trip) < std::tie(b.date, b.departure, b.trip);
    });
    return o;
}

} // namespace reports

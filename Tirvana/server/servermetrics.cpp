/*
 * Keeps the counters of seats and deltas and answers whether the store can be read. Each counter
 * is reached through a small function that fixes its name and help text, so registration and
 * counting use the same one. Work arrives by two ways: provider deltas are sorted row by row in
 * countDelta(), while ticket sales and releases are counted one at a time. Lapsed reservations
 * come in through a report callback set at registration.
 */
#include "servermetrics.h"

#include "company/seatrules.h"
#include "company/store.h"
#include "company/tickets.h"

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/rpc/metrics.h"

#include <QSet>

namespace servermetrics {

namespace {

rpc::Counter &counter(const char *name, const char *help)
{
    return rpc::Metrics::instance().counter(name, help);
}

rpc::Counter &sold()
{
    return counter("tirvana_seats_sold_total",
                   "Seats sold through the workstations; a reservation turned into a sale counts too");
}

rpc::Counter &reserved()
{
    return counter("tirvana_seats_reserved_total", "Seats reserved through the workstations");
}

rpc::Counter &released()
{
    return counter("tirvana_seats_released_total",
                   "Seat records released (deleted) through the workstations, sold or reserved");
}

rpc::Counter &lapsed()
{
    return counter("tirvana_reservations_lapsed_total",
                   "Reservations deleted because their trip was about to leave");
}

rpc::Counter &deltas()
{
    return counter("tirvana_deltas_applied_total",
                   "Deltas committed to the store with at least one row written");
}

// The state of a seat record in a delta's values or original, its field named in any case.
QString durumOf(const QJsonObject &record)
{
    // A record without the field gives an empty text, which equals neither state, so such a row is
    // counted as neither sold nor reserved.
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key().compare(QLatin1String("Durum"), Qt::CaseInsensitive) == 0)
            return it.value().toString().trimmed();
    return {};
}

} // namespace

void registerCounters()
{
    // Called only for their effect: asking for a counter puts it on the page before anything has
    // been counted.
    sold();
    reserved();
    released();
    lapsed();
    deltas();
    // A sweep can both delete reservations and fail, so the two are counted independently.
    seatrules::ReservationLapse::setReport([](int deleted, bool failed) {
        lapsed().add(deleted);
        if (failed)
            rpc::storeErrors().add();
    });
}

void countDelta(const QJsonArray &delta, const QJsonObject &result, bool seatRecords)
{
    // A set, so a row with several errors counts once. With three rows and errors for rows 0, 0
    // and 2 it holds two, and row 1 is still counted.
    QSet<int> failed;
    for (const QJsonValue &e : result.value(QLatin1String("errors")).toArray())
        failed.insert(e.toObject().value(QLatin1String("row")).toInt());
    // Nothing was written when every row failed; an empty delta ends here too, as 0 >= 0.
    if (failed.size() >= delta.size())
        return;
    deltas().add();
    if (!seatRecords)
        return;
    for (int i = 0; i < delta.size(); ++i) {
        if (failed.contains(i))
            continue;
        const QJsonObject row = delta.at(i).toObject();
        const QString state = row.value(QLatin1String("state")).toString();
        const QString now = durumOf(row.value(QLatin1String("values")).toObject());
        if (state == QLatin1String("insert")) {
            if (now == tickets::kSold)
                sold().add();
            else if (now == tickets::kReserved)
                reserved().add();
        } else if (state == QLatin1String("update")) {
            // Only the step from reserved to sold counts. Changing another detail of a sold seat
            // must not count the sale again.
            if (now == tickets::kSold && durumOf(row.value(QLatin1String("original")).toObject()) == tickets::kReserved)
                sold().add();
        } else if (state == QLatin1String("delete")) {
            // Counted whatever the record's state was, so sold and reserved seats are not told
            // apart here.
            released().add();
        }
    }
}

// A state other than these two adds nothing.
void countTicketSale(const QString &state)
{
    if (state == tickets::kSold)
        sold().add();
    else if (state == tickets::kReserved)
        reserved().add();
}

void countTicketRelease()
{
    released().add();
}

// The connection is made inside the try, so an error there is returned as text just like one from
// the query. The count itself is not used; reading it shows that a real table answers, which
// opening alone would not.
QString probeStore(const db::StoreLocation &where)
{
    try {
        db::Database store(company::kStoreAlias, where);
        const QString sube = store.dialect().quote(store.tableName(QStringLiteral("sube")));
        QSqlQuery q = store.exec(QStringLiteral("select count(*) from %1").arg(sube));
        q.next();
        q.finish();
        return {};
    } catch (const db::Error &e) {
        return e.text();
    }
}

} // namespace servermetrics

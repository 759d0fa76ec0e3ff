/*
 * Answers the tickets.* calls of the workstations. Each handler reads its parameters, then works
 * inside refusals::answered with a newly built tickets::Office, passing on the caller's branch,
 * and turns the resulting tickets into JSON. Parameters of a wrong type are reported as RpcError
 * before that point, while breaches of ticket rules are thrown as tickets::Refusal inside it. The
 * same object also runs the daily removal of old passenger data from a timer.
 */
#include "ticketservice.h"

#include "refusals.h"

#include "servermetrics.h"

#include "ticketdocument.h"

#include "company/seatrules.h"
#include "company/store.h"

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/rpc/jsonrpc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Looks the method up by its full name in the JSON built into the program. A resource that does
// not open, or a name that is not in it, gives an empty object, and the method is registered all
// the same.
QJsonObject description(const QString &method)
{
    QFile f(QStringLiteral(":/Tirvana/tickets.openrpc.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(method).toObject();
}

// Built anew for each call, so the seat and ticket settings are read again each time and no
// handler holds on to an old office.
tickets::Office office()
{
    return tickets::Office(company::store(), seatrules::readSettings(), tickets::readSettings());
}

using refusals::answered;
using refusals::dateParam;

// Absent and null both count as empty. A value of another type is an error and is not converted:
// an id sent as the number 123 throws InvalidParams.
QString optionalText(const QJsonObject &object, const char *name)
{
    const QJsonValue v = object.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams,
                            QStringLiteral("%1 is a text").arg(QLatin1String(name)));
    return v.toString();
}

QString isoOrEmpty(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

} // namespace

// The server is the QObject parent and so deletes this service. The bound handlers hold a plain
// this, so the service must not be deleted while the server can still call them.
TicketService::TicketService(rpc::ObjectServer &server)
    : QObject(&server)
{
    using namespace std::placeholders;
    // One name serves both for the registration and for the lookup of the description, so it has
    // to match the key in the JSON resource.
    const auto add
        = [&](const char *name,
              QJsonValue (TicketService::*method)(const rpc::Caller &, const QJsonObject &)) {
              server.addMethod(QLatin1String(name), std::bind(method, this, _1, _2),
                               description(QLatin1String(name)));
          };
    add("tickets.sell", &TicketService::sell);
    add("tickets.get", &TicketService::get);
    add("tickets.find", &TicketService::find);
    add("tickets.seat", &TicketService::seat);
    add("tickets.trip", &TicketService::trip);
    add("tickets.cancel", &TicketService::cancel);
    add("tickets.document", &TicketService::document);
    connect(&m_daily, &QTimer::timeout, this, &TicketService::forgetOldPassengers);
    // 86,400,000 ms, which fits the timer's int.
    m_daily.start(24 * 60 * 60 * 1000);
    // The first removal need not wait a day: it runs as soon as the event loop turns, after
    // construction is over. A program restarted daily would otherwise never reach the timer's
    // first tick.
    QTimer::singleShot(0, this, &TicketService::forgetOldPassengers);
}

QJsonObject TicketService::toJson(const tickets::Ticket &t)
{
    const tickets::Passenger &p = t.passenger;
    // Empty texts go out as null, so a client need not tell "" from a missing value. This covers
    // the passenger's fields and the two about cancelling; an invalid soldAt is sent as an empty
    // string.
    const auto orNull = [](const QString &s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    return {{QStringLiteral("pnr"), t.pnr},
            {QStringLiteral("date"), t.date.toString(Qt::ISODate)},
            {QStringLiteral("line"), t.line},
            {QStringLiteral("trip"), t.trip},
            {QStringLiteral("seat"), t.seat},
            {QStringLiteral("state"), t.state},
            {QStringLiteral("passenger"),
             QJsonObject{{QStringLiteral("name"), orNull(p.name)},
                         {QStringLiteral("idKind"), orNull(p.idKind)},
                         {QStringLiteral("id"), orNull(p.idNumber)},
                         {QStringLiteral("nationality"), orNull(p.nationality)},
                         {QStringLiteral("sex"), orNull(p.sex)},
                         {QStringLiteral("phone"), orNull(p.phone)}}},
            {QStringLiteral("masked"), t.masked},
            {QStringLiteral("fare"), t.fare},
            {QStringLiteral("branch"), t.branch},
            {QStringLiteral("soldAt"), isoOrEmpty(t.soldAt)},
            {QStringLiteral("cancelledAt"), orNull(isoOrEmpty(t.cancelledAt))},
            {QStringLiteral("cancelledBy"), orNull(t.cancelledBy)},
            {QStringLiteral("prints"), t.prints}};
}

// Returns 0 both when nothing was old enough and when the database failed; only the log tells them
// apart.
int TicketService::forgetOldPassengers()
{
    // Runs as a timer slot, and Qt does not support exceptions passing through its event loop. A
    // database error is therefore logged here, and the next daily run tries again.
    try {
        const int days = tickets::readSettings().keepDays;
        // The cutoff is today less keepDays: with 30 days kept, the 31st of a month gives the 1st
        // of the same month.
        const int n = office().forgetPassengers(QDate::currentDate().addDays(-days));
        if (n > 0)
            qInfo().noquote()
                << QStringLiteral(
                       "Passenger data of %1 ticket(s) of trips older than %2 days removed")
                       .arg(n)
                       .arg(days);
        return n;
    } catch (const db::Error &e) {
        qWarning().noquote()
            << QStringLiteral("Old passenger data could not be removed: %1").arg(e.text());
        return 0;
    }
}

// The branch comes from the caller and is not read from the parameters, so a request cannot name
// another branch as the seller.
QJsonValue TicketService::sell(const rpc::Caller &caller, const QJsonObject &params)
{
    tickets::Sale sale;
    sale.line = rpc::intParam(params, "line");
    sale.trip = rpc::intParam(params, "trip");
    sale.seat = rpc::intParam(params, "seat");
    sale.date = dateParam(params, "date", true);
    sale.reserve = rpc::boolParam(params, "reserve", false);
    sale.together = rpc::boolParam(params, "together", false);
    sale.pnr = optionalText(params, "pnr");
    const QJsonObject passenger = rpc::objectParam(params, "passenger");
    tickets::Passenger &p = sale.passenger;
    p.name = optionalText(passenger, "name");
    p.sex = optionalText(passenger, "sex");
    p.phone = optionalText(passenger, "phone");
    p.nationality = optionalText(passenger, "nationality");
    const QString id = optionalText(passenger, "id");
    const QString passport = optionalText(passenger, "passport");
    // From here on, input that is well formed but not acceptable is refused with a reason and a
    // field, which lets the client point at the entry concerned.
    return answered([&] {
        if (!id.isEmpty() && !passport.isEmpty())
            throw tickets::Refusal(
                QStringLiteral("invalid"),
                QStringLiteral(
                    "T.C. kimlik numarası ya da pasaport numarası verilir, ikisi birden değil"),
                QStringLiteral("passport"));
        // Without a passport number the kind is the Turkish ID, even when no id was given either;
        // idNumber is then empty and the decision is left to Office::sell.
        p.idKind = passport.isEmpty() ? tickets::kTurkishId : tickets::kPassport;
        p.idNumber = passport.isEmpty() ? id : passport;
        // An absent or null fare leaves sale.fare at its default, which differs from sending 0.
        const QJsonValue fare = params.value(QLatin1String("fare"));
        if (!fare.isUndefined() && !fare.isNull()) {
            const double f = fare.toDouble(-1);
            // Whatever is not a number becomes -1 and is refused with the negatives. 12.5 fails
            // because its floor is 12. The bound of 1e9 stays below the int maximum of
            // 2,147,483,647, so the cast below is exact.
            if (!fare.isDouble() || f < 0 || f > 1e9 || std::floor(f) != f)
                throw tickets::Refusal(
                    QStringLiteral("invalid"),
                    QStringLiteral("Ücret sıfır ya da pozitif bir tam sayı olmalıdır"),
                    QStringLiteral("fare"));
            sale.fare = int(f);
        }
        const tickets::Ticket sold = office().sell(sale, caller.branch, QDateTime::currentDateTime());
        // Comes after the sale, so one that threw is not counted. The state is taken from the
        // stored ticket and not from the request's reserve flag.
        servermetrics::countTicketSale(sold.state);
        return toJson(sold);
    });
}

QJsonValue TicketService::get(const rpc::Caller &caller, const QJsonObject &params)
{
    const QString pnr = rpc::stringParam(params, "pnr");
    return answered([&] {
        const std::optional<tickets::Ticket> t = office().get(pnr, caller.branch);
        // An unknown PNR is a refusal here, whereas seat answers null for a seat without a ticket.
        if (!t)
            throw tickets::Refusal(QStringLiteral("not_found"),
                                   QStringLiteral("Bu PNR ile bilet bulunamadı"),
                                   QStringLiteral("pnr"));
        return toJson(*t);
    });
}

QJsonValue TicketService::find(const rpc::Caller &caller, const QJsonObject &params)
{
    const QString text = rpc::stringParam(params, "text");
    const QDate from = dateParam(params, "from", false);
    const QDate to = dateParam(params, "to", false);
    const QJsonValue limitValue = params.value(QLatin1String("limit"));
    // Only an absent limit means 100. An explicit null is not undefined and goes through intParam
    // like any other value.
    const int limit = limitValue.isUndefined() ? 100 : rpc::intParam(params, "limit");
    if (limit < 1 || limit > 1000)
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams, QStringLiteral("limit is 1 to 1000"));
    return answered([&] {
        // No match gives an empty "tickets" array and no refusal. trip answers in the same shape,
        // so a client can read both alike.
        QJsonArray found;
        for (const tickets::Ticket &t : office().find(text, from, to, caller.branch, limit))
            found.append(toJson(t));
        return QJsonObject{{QStringLiteral("tickets"), found}};
    });
}

QJsonValue TicketService::seat(const rpc::Caller &caller, const QJsonObject &params)
{
    const QDate date = dateParam(params, "date", true);
    const int line = rpc::intParam(params, "line");
    const int trip = rpc::intParam(params, "trip");
    const int seat = rpc::intParam(params, "seat");
    return answered([&]() -> QJsonValue {
        const std::optional<tickets::Ticket> t
            = office().atSeat(date, line, trip, seat, caller.branch);
        // A free seat is an ordinary answer for a seat map, hence null in place of a refusal.
        return t ? QJsonValue(toJson(*t)) : QJsonValue(QJsonValue::Null);
    });
}

// Unlike find, it takes no limit and sends each ticket that the office returns for the trip.
QJsonValue TicketService::trip(const rpc::Caller &caller, const QJsonObject &params)
{
    const QDate date = dateParam(params, "date", true);
    const int line = rpc::intParam(params, "line");
    const int trip = rpc::intParam(params, "trip");
    return answered([&] {
        QJsonArray found;
        for (const tickets::Ticket &t : office().ofTrip(date, line, trip, caller.branch))
            found.append(toJson(t));
        return QJsonObject{{QStringLiteral("tickets"), found}};
    });
}

QJsonValue TicketService::cancel(const rpc::Caller &caller, const QJsonObject &params)
{
    const QString pnr = rpc::stringParam(params, "pnr");
    return answered([&] {
        const tickets::Ticket cancelled = office().cancel(pnr, caller.branch);
        // Reached only if cancel did not throw, so refused cancellations stay out of the metric.
        servermetrics::countTicketRelease();
        return toJson(cancelled);
    });
}

QJsonValue TicketService::document(const rpc::Caller &caller, const QJsonObject &params)
{
    const QString pnr = rpc::stringParam(params, "pnr");
    return answered([&] {
        const tickets::Ticket before = office().countPrint(pnr, caller.branch);
        // The print count is taken as it stood before this request: 0 makes this the original, 1
        // or more prints the duplicate mark. The office is therefore asked before the PDF is
        // drawn.
        const bool duplicate = before.prints > 0;
        const QByteArray pdf = ticketdocument::make(company::store(), before, duplicate,
                                                    ticketdocument::readSettings());
        // JSON cannot carry raw bytes, so the PDF goes as Base64, which adds a third: 30,000 bytes
        // become 40,000 characters.
        return QJsonObject{{QStringLiteral("pnr"), before.pnr},
                           {QStringLiteral("duplicate"), duplicate},
                           {QStringLiteral("contentType"), QStringLiteral("application/pdf")},
                           {QStringLiteral("pdf"), QString::fromLatin1(pdf.toBase64())}};
    });
}

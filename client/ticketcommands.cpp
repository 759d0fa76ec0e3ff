/*
 * Carries out the ticket commands: each one builds JSON parameters from the options, makes a
 * request through SeyahatClient::call() and returns the answer as text ending in a newline.
 * Options left empty are mostly omitted from the request instead of being sent blank. ticketText()
 * is the common layout for a ticket that is shown or cancelled. Errors thrown by call() pass
 * straight through to the caller.
 */
#include "ticketcommands.h"

#include "seyahatclient.h"

#include <QFile>
#include <QJsonArray>

namespace client {

namespace {

// Numbers also come out as a dash, because toString() gives an empty text for anything but a JSON
// string. Numeric fields such as the fare are therefore read with toInt() instead.
QString orDash(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() || v.toString().isEmpty() ? QStringLiteral("-")
                                                                   : v.toString();
}

} // namespace

QString ticketText(const QJsonObject &t)
{
    // A ticket without a passenger gives an empty object here, and its fields then print as
    // dashes.
    const QJsonObject p = t.value(QLatin1String("passenger")).toObject();
    // Where several texts go into one arg() call they are filled in together, so a name that
    // happens to contain "%2" is printed as it is and not taken for a placeholder.
    QStringList lines{
        QStringLiteral("PNR: %1").arg(t.value(QLatin1String("pnr")).toString()),
        QStringLiteral("State: %1").arg(t.value(QLatin1String("state")).toString()),
        QStringLiteral("Trip: line %1 trip %2 on %3, seat %4")
            .arg(t.value(QLatin1String("line")).toInt())
            .arg(t.value(QLatin1String("trip")).toInt())
            .arg(t.value(QLatin1String("date")).toString())
            .arg(t.value(QLatin1String("seat")).toInt()),
        QStringLiteral("Passenger: %1 (%2)")
            .arg(orDash(p.value(QLatin1String("name"))), orDash(p.value(QLatin1String("sex")))),
        QStringLiteral("ID: %1 %2 %3")
            .arg(orDash(p.value(QLatin1String("idKind"))), orDash(p.value(QLatin1String("id"))),
                 orDash(p.value(QLatin1String("nationality")))),
        QStringLiteral("Phone: %1").arg(orDash(p.value(QLatin1String("phone")))),
        QStringLiteral("Fare: %1").arg(t.value(QLatin1String("fare")).toInt()),
        QStringLiteral("Sold: %1 by %2")
            .arg(t.value(QLatin1String("soldAt")).toString(),
                 t.value(QLatin1String("branch")).toString()),
        QStringLiteral("Prints: %1").arg(t.value(QLatin1String("prints")).toInt())};
    // A JSON null here means the ticket was not cancelled, and the line is left out.
    if (!t.value(QLatin1String("cancelledAt")).isNull())
        lines << QStringLiteral("Cancelled: %1 by %2")
                     .arg(orDash(t.value(QLatin1String("cancelledAt"))),
                          orDash(t.value(QLatin1String("cancelledBy"))));
    return lines.join(u'\n') + u'\n';
}

// Expects seat to hold what identifies the seat, plus the passenger's sex. The sex is moved into
// the passenger object, and the remaining members become the top level of the request.
QString sellTicket(SeyahatClient &c, const QJsonObject &seat, const TicketOptions &o)
{
    QJsonObject passenger{{QStringLiteral("name"), o.name}};
    // Details not given are left out of the request, so the server sees them as absent rather than
    // as empty texts. The name is sent in any case.
    for (const auto &[key, value] : {std::pair{"id", o.id},
                                     {"passport", o.passport},
                                     {"nationality", o.nationality},
                                     {"phone", o.phone}})
        if (!value.isEmpty())
            passenger.insert(QLatin1String(key), value);
    // When seat has no sex, the value is undefined, and inserting an undefined value into a
    // QJsonObject leaves the key out.
    passenger.insert(QStringLiteral("sex"), seat.value(QLatin1String("sex")));
    QJsonObject params = seat;
    params.remove(QStringLiteral("sex"));
    params.insert(QStringLiteral("passenger"), passenger);
    // The optional tells "not given" from zero: a fare of 0 is sent as 0.
    if (o.fare)
        params.insert(QStringLiteral("fare"), *o.fare);
    // Sent when an existing reservation is to be sold.
    if (!o.pnr.isEmpty())
        params.insert(QStringLiteral("pnr"), o.pnr);
    const QJsonObject t = c.call(QStringLiteral("tickets.sell"), params).toObject();
    return t.value(QLatin1String("pnr")).toString() + u'\n';
}

// Without a PDF path this asks for the ticket's data and formats it; with one it makes a different
// request, tickets.document, and writes the decoded file.
QString showTicket(SeyahatClient &c, const QString &pnr, const TicketOptions &o)
{
    if (o.pdf.isEmpty())
        return ticketText(
            c.call(QStringLiteral("tickets.get"), {{QStringLiteral("pnr"), pnr}}).toObject());
    const QJsonObject doc
        = c.call(QStringLiteral("tickets.document"), {{QStringLiteral("pnr"), pnr}}).toObject();
    // Opened after the server has answered, because WriteOnly empties an existing file: a refused
    // request throws earlier and leaves the old document as it was.
    QFile f(o.pdf);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(QByteArray::fromBase64(doc.value(QLatin1String("pdf")).toString().toLatin1()))
               < 0)
        throw Error(1, QStringLiteral("Cannot write %1").arg(o.pdf));
    // The suffix appears when the server flags the document as a duplicate; a missing flag counts
    // as false.
    return QStringLiteral("%1 written%2\n")
        .arg(o.pdf, doc.value(QLatin1String("duplicate")).toBool() ? QStringLiteral(" (Mükerrer)")
                                                                   : QString());
}

// Either end of the period may be given alone, since each is added to the request independently.
QString findTickets(SeyahatClient &c, const QString &text, const TicketOptions &o)
{
    QJsonObject params{{QStringLiteral("text"), text}};
    if (!o.from.isEmpty())
        params.insert(QStringLiteral("from"), o.from);
    if (!o.to.isEmpty())
        params.insert(QStringLiteral("to"), o.to);
    const QJsonArray found = c.call(QStringLiteral("tickets.find"), params)
                                 .toObject()
                                 .value(QLatin1String("tickets"))
                                 .toArray();
    QString out;
    for (const QJsonValue &v : found) {
        const QJsonObject t = v.toObject();
        const QJsonObject p = t.value(QLatin1String("passenger")).toObject();
        // arg() fills the lowest-numbered placeholders left, so the calls have to follow the order
        // of the format: two texts for %1 and %2, three numbers for %3 to %5, then three texts for
        // %6 to %8.
        out += QStringLiteral("%1  %2  line %3 trip %4 seat %5  %6  %7  %8\n")
                   .arg(t.value(QLatin1String("pnr")).toString(),
                        t.value(QLatin1String("date")).toString())
                   .arg(t.value(QLatin1String("line")).toInt())
                   .arg(t.value(QLatin1String("trip")).toInt())
                   .arg(t.value(QLatin1String("seat")).toInt())
                   .arg(t.value(QLatin1String("state")).toString(),
                        orDash(p.value(QLatin1String("name"))),
                        orDash(p.value(QLatin1String("id"))));
    }
    // The count is formatted separately and then appended, so percent signs in the tickets above
    // are left alone. An empty result prints just "0 ticket(s)".
    return out + QStringLiteral("%1 ticket(s)\n").arg(found.size());
}

// Formats the ticket the server returns from the cancellation, so no second request is needed to
// show its new state.
QString cancelTicket(SeyahatClient &c, const QString &pnr)
{
    return ticketText(
        c.call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}}).toObject());
}

} // namespace client

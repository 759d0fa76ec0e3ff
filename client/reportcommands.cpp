/*
 * Fetches trip lists and sales figures from the server and lays them out as plain text. Each
 * report builds its parameters and passes them to ask, which either hands back the JSON answer or,
 * for PDF and CSV, deals with the finished document itself. An empty object from ask tells the
 * report to return the text in written instead of composing lines. The figures and totals come
 * from the server; no sums are made here.
 */
#include "reportcommands.h"

#include "seyahatclient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace client {

namespace {

// Gives a field as text, empty when it is missing or null. Numbers are expected to be whole, as
// toInt answers 0 for one with a fraction.
QString text(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isDouble() ? QString::number(v.toInt()) : v.toString();
}

// Asks for the document the options name, or the JSON when they name none; a document is
// written or printed here and its answer is empty.
QJsonObject ask(SeyahatClient &c, const QString &method, QJsonObject params,
                const ReportOptions &o, QString *written)
{
    if (!o.pdf.isEmpty())
        params.insert(QStringLiteral("format"), QStringLiteral("pdf"));
    else if (o.csv)
        params.insert(QStringLiteral("format"), QStringLiteral("csv"));
    // One call serves the three forms; without a format parameter the answer is the report's JSON.
    const QJsonObject reply = c.call(method, params).toObject();
    if (o.csv) {
        *written = reply.value(QLatin1String("csv")).toString();
        // The empty object is the sign to the caller that written holds the whole result.
        return {};
    }
    if (!o.pdf.isEmpty()) {
        // The PDF travels as base64 text, since JSON cannot carry raw bytes. The file is opened
        // only once the answer is in, and an existing one is overwritten.
        QFile f(o.pdf);
        if (!f.open(QIODevice::WriteOnly)
            || f.write(QByteArray::fromBase64(reply.value(QLatin1String("pdf")).toString().toLatin1()))
                   < 0)
            throw Error(1, QStringLiteral("Cannot write %1").arg(o.pdf));
        *written = QStringLiteral("%1 written\n").arg(o.pdf);
        return {};
    }
    // Must have at least one field, because the callers read an empty object as a document already
    // dealt with.
    return reply;
}

// Shared by the passenger list and the account slip, which name a trip by the same three
// parameters.
QJsonObject tripParams(int line, int trip, const ReportOptions &o)
{
    return {{QStringLiteral("date"), o.date},
            {QStringLiteral("line"), line},
            {QStringLiteral("trip"), trip}};
}

// All six values go in with one arg call, so a percent sign in a place name is not taken for a
// marker.
QString tripHeading(const QJsonObject &r)
{
    return QStringLiteral("Line %1 %2 - %3, trip %4 on %5 at %6\n")
        .arg(text(r, "line"), text(r, "from"), text(r, "to"), text(r, "trip"), text(r, "date"),
             text(r, "departure"));
}

// Branches, lines and totals carry the same four figures under the same names, so one layout
// serves them all. A figure that is missing leaves its place blank.
QString takingsLine(const QString &name, const QJsonObject &t)
{
    return QStringLiteral("%1  sold %2  fares %3  cancelled %4  cancelled fares %5\n")
        .arg(name, text(t, "sold"), text(t, "fares"), text(t, "cancelled"),
             text(t, "cancelledFares"));
}

} // namespace

// Prints one line for each seat in the answer, with or without a ticket, then the totals.
QString passengerList(SeyahatClient &c, int line, int trip, const ReportOptions &o)
{
    QString written;
    const QJsonObject r = ask(c, QStringLiteral("trips.passengerList"),
                              tripParams(line, trip, o), o, &written);
    if (r.isEmpty())
        return written;
    QString out = tripHeading(r);
    for (const QJsonValue &v : r.value(QLatin1String("seats")).toArray()) {
        const QJsonObject s = v.toObject();
        // A seat stored without a ticket gives an empty object here, which selects the fixed text
        // below in place of name, id, phone and PNR.
        const QJsonObject t = s.value(QLatin1String("ticket")).toObject();
        const QJsonObject p = t.value(QLatin1String("passenger")).toObject();
        // Seat numbers are padded to two places, so " 5" and "12" line up.
        out += QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(text(s, "seat").rightJustified(2), text(s, "state"), text(s, "sex"),
                        text(s, "place"),
                        t.isEmpty() ? QStringLiteral("Yolcu bilgisi yok")
                                    : QStringLiteral("%1  %2  %3  %4")
                                          .arg(text(p, "name"), text(p, "id"), text(p, "phone"),
                                               text(t, "pnr")));
    }
    const QJsonObject totals = r.value(QLatin1String("totals")).toObject();
    return out
           + QStringLiteral("Sold %1, reserved %2, without passenger %3, fares %4\n")
                 .arg(text(totals, "sold"), text(totals, "reserved"),
                      text(totals, "withoutPassenger"), text(totals, "fares"));
}

// Lists the takings by branch, then their total, and only after it the reservations, which are
// marked as not counted.
QString accountSlip(SeyahatClient &c, int line, int trip, const ReportOptions &o)
{
    QString written;
    const QJsonObject r
        = ask(c, QStringLiteral("trips.accountSlip"), tripParams(line, trip, o), o, &written);
    if (r.isEmpty())
        return written;
    QString out = tripHeading(r);
    for (const QJsonValue &v : r.value(QLatin1String("branches")).toArray())
        out += takingsLine(text(v.toObject(), "branch"), v.toObject());
    out += takingsLine(QStringLiteral("Total"), r.value(QLatin1String("total")).toObject());
    for (const QJsonValue &v : r.value(QLatin1String("reservations")).toArray()) {
        const QJsonObject t = v.toObject();
        out += QStringLiteral("Reserved (not counted): seat %1  %2  %3  %4\n")
                   .arg(text(t, "seat"), text(t, "pnr"),
                        text(t.value(QLatin1String("passenger")).toObject(), "name"),
                        text(t, "branch"));
    }
    return out;
}

// The heading repeats the period asked for, taken from the options and not from the answer. Branch
// and line entries are indented under their titles, while the total stands at the margin.
QString salesReport(SeyahatClient &c, const ReportOptions &o)
{
    QString written;
    const QJsonObject r = ask(c, QStringLiteral("reports.sales"),
                              {{QStringLiteral("from"), o.from}, {QStringLiteral("to"), o.to}},
                              o, &written);
    if (r.isEmpty())
        return written;
    QString out = QStringLiteral("Sales from %1 to %2\nBy branch:\n").arg(o.from, o.to);
    for (const QJsonValue &v : r.value(QLatin1String("byBranch")).toArray())
        out += takingsLine(QStringLiteral("  ") + text(v.toObject(), "branch"), v.toObject());
    out += QStringLiteral("By line:\n");
    for (const QJsonValue &v : r.value(QLatin1String("byLine")).toArray())
        out += takingsLine(QStringLiteral("  %1 %2").arg(text(v.toObject(), "line"),
                                                         text(v.toObject(), "lineName")),
                           v.toObject());
    return out + takingsLine(QStringLiteral("Total"), r.value(QLatin1String("total")).toObject());
}

// Prints one line for each trip in the answer; a period with no trips leaves the heading alone.
QString occupancyReport(SeyahatClient &c, int line, const ReportOptions &o)
{
    QString written;
    const QJsonObject r = ask(c, QStringLiteral("reports.occupancy"),
                              {{QStringLiteral("line"), line},
                               {QStringLiteral("from"), o.from},
                               {QStringLiteral("to"), o.to}},
                              o, &written);
    if (r.isEmpty())
        return written;
    QString out = QStringLiteral("Line %1 %2 from %3 to %4\n")
                      .arg(text(r, "line"), text(r, "lineName"), o.from, o.to);
    for (const QJsonValue &v : r.value(QLatin1String("trips")).toArray()) {
        const QJsonObject t = v.toObject();
        // The seat count belongs to the whole report, so it is read from r, while the other
        // figures are the trip's own from t: 12 taken with 46 seats prints "12/46 taken".
        out += QStringLiteral("%1  trip %2  %3  %4/%5 taken (%6 sold, %7 reserved)\n")
                   .arg(text(t, "date"), text(t, "trip"), text(t, "departure"), text(t, "taken"),
                        text(r, "seats"), text(t, "sold"), text(t, "reserved"));
    }
    return out;
}

} // namespace client

#include "reportservice.h"

#include "refusals.h"
#include "reportdocument.h"
#include "ticketservice.h"

#include "company/reports.h"
#include "company/store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using refusals::answered;
using refusals::dateParam;

QJsonObject description(const QString &method)
{
    QFile f(QStringLiteral(":/Tirvana/reports.openrpc.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(method).toObject();
}

// The format asked for, one of those the method makes.
QString formatParam(const QJsonObject &params, const QStringList &formats)
{
    const QJsonValue v = params.value(QLatin1String("format"));
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("json");
    if (!v.isString() || !formats.contains(v.toString()))
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams,
                            QStringLiteral("format is one of %1").arg(formats.join(u'|')));
    return v.toString();
}

QJsonObject pdfReply(const QByteArray &pdf)
{
    return {{QStringLiteral("contentType"), QStringLiteral("application/pdf")},
            {QStringLiteral("pdf"), QString::fromLatin1(pdf.toBase64())}};
}

QJsonObject csvReply(const QByteArray &csv)
{
    return {{QStringLiteral("contentType"), QStringLiteral("text/csv; charset=utf-8")},
            {QStringLiteral("csv"), QString::fromUtf8(csv)}};
}

reports::TripKey tripParams(const QJsonObject &params)
{
    return {dateParam(params, "date", true), rpc::intParam(params, "line"),
            rpc::intParam(params, "trip")};
}

QString hhmm(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

QJsonObject takingsJson(const reports::Takings &t)
{
    return {{QStringLiteral("branch"), t.branch},
            {QStringLiteral("sold"), t.sold},
            {QStringLiteral("fares"), t.fares},
            {QStringLiteral("cancelled"), t.cancelled},
            {QStringLiteral("cancelledFares"), t.cancelledFares}};
}

} // namespace

ReportService::ReportService(rpc::ObjectServer &server)
    : QObject(&server)
{
    using namespace std::placeholders;
    const auto add
        = [&](const char *name,
              QJsonValue (ReportService::*method)(const rpc::Caller &, const QJsonObject &)) {
              server.addMethod(QLatin1String(name), std::bind(method, this, _1, _2),
                               description(QLatin1String(name)));
          };
    add("trips.passengerList", &ReportService::passengerList);
    add("trips.accountSlip", &ReportService::accountSlip);
    add("reports.sales", &ReportService::sales);
    add("reports.occupancy", &ReportService::occupancy);
}

QJsonValue ReportService::passengerList(const rpc::Caller &caller, const QJsonObject &params)
{
    const reports::TripKey key = tripParams(params);
    const QString format = formatParam(params, {"json", "pdf", "csv"});
    return answered([&] {
        db::Database &store = company::store();
        const reports::PassengerList list = reports::passengerList(store, key, caller.branch);
        if (format == QLatin1String("pdf"))
            return pdfReply(reportdocument::passengerListPdf(store, list));
        if (format == QLatin1String("csv"))
            return csvReply(reportdocument::passengerListCsv(list));
        return reportdocument::passengerListJson(list);
    });
}

QJsonValue ReportService::accountSlip(const rpc::Caller &caller, const QJsonObject &params)
{
    const reports::TripKey key = tripParams(params);
    const QString format = formatParam(params, {"json", "pdf"});
    return answered([&] {
        db::Database &store = company::store();
        const reports::AccountSlip slip = reports::accountSlip(store, key, caller.branch);
        if (format == QLatin1String("pdf"))
            return pdfReply(reportdocument::accountSlipPdf(store, slip));
        QJsonArray branches;
        for (const reports::Takings &t : slip.branches)
            branches.append(takingsJson(t));
        QJsonArray reservations;
        for (const tickets::Ticket &t : slip.reservations)
            reservations.append(TicketService::toJson(t));
        return QJsonObject{{QStringLiteral("date"), key.date.toString(Qt::ISODate)},
                           {QStringLiteral("line"), key.line},
                           {QStringLiteral("trip"), key.trip},
                           {QStringLiteral("from"), slip.from},
                           {QStringLiteral("to"), slip.to},
                           {QStringLiteral("departure"), hhmm(slip.departure)},
                           {QStringLiteral("branches"), branches},
                           {QStringLiteral("reservations"), reservations},
                           {QStringLiteral("total"), takingsJson(slip.total)}};
    });
}

QJsonValue ReportService::sales(const rpc::Caller &caller, const QJsonObject &params)
{
    const QDate from = dateParam(params, "from", true);
    const QDate to = dateParam(params, "to", true);
    const QString format = formatParam(params, {"json", "pdf", "csv"});
    return answered([&] {
        db::Database &store = company::store();
        const reports::Sales s = reports::sales(store, from, to, caller.branch);
        if (format == QLatin1String("pdf"))
            return pdfReply(reportdocument::salesPdf(store, s));
        if (format == QLatin1String("csv"))
            return csvReply(reportdocument::salesCsv(s));
        QJsonArray byBranch;
        for (const reports::Takings &t : s.byBranch)
            byBranch.append(takingsJson(t));
        QJsonArray byLine;
        for (const reports::Takings &t : s.byLine) {
            QJsonObject o = takingsJson(t);
            o.remove(QStringLiteral("branch"));
            o.insert(QStringLiteral("line"), t.line);
            o.insert(QStringLiteral("lineName"), t.lineName);
            byLine.append(o);
        }
        return QJsonObject{{QStringLiteral("from"), from.toString(Qt::ISODate)},
                           {QStringLiteral("to"), to.toString(Qt::ISODate)},
                           {QStringLiteral("byBranch"), byBranch},
                           {QStringLiteral("byLine"), byLine},
                           {QStringLiteral("total"), takingsJson(s.total)}};
    });
}

QJsonValue ReportService::occupancy(const rpc::Caller &caller, const QJsonObject &params)
{
    const int line = rpc::intParam(params, "line");
    const QDate from = dateParam(params, "from", true);
    const QDate to = dateParam(params, "to", true);
    const QString format = formatParam(params, {"json", "pdf", "csv"});
    return answered([&] {
        db::Database &store = company::store();
        const reports::Occupancy o = reports::occupancy(store, line, from, to, caller.branch);
        if (format == QLatin1String("pdf"))
            return pdfReply(reportdocument::occupancyPdf(store, o));
        if (format == QLatin1String("csv"))
            return csvReply(reportdocument::occupancyCsv(o));
        QJsonArray trips;
        for (const reports::TripLoad &t : o.trips)
            trips.append(QJsonObject{{QStringLiteral("date"), t.date.toString(Qt::ISODate)},
                                     {QStringLiteral("trip"), t.trip},
                                     {QStringLiteral("departure"), hhmm(t.departure)},
                                     {QStringLiteral("taken"), t.taken},
                                     {QStringLiteral("sold"), t.sold},
                                     {QStringLiteral("reserved"), t.reserved}});
        return QJsonObject{{QStringLiteral("line"), o.line},
                           {QStringLiteral("lineName"), o.lineName},
                           {QStringLiteral("from"), from.toString(Qt::ISODate)},
                           {QStringLiteral("to"), to.toString(Qt::ISODate)},
                           {QStringLiteral("seats"), seatrules::kSeats},
                           {QStringLiteral("trips"), trips}};
    });
}

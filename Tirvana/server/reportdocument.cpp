#include "reportdocument.h"

#include "ticketservice.h"

#include <QJsonArray>

namespace reportdocument {

namespace {

// RFC 4180: a field with a separator, a quote or a line break is quoted, quotes doubled.
QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r'))
        utf8 = '"' + utf8.replace("\"", "\"\"") + '"';
    return utf8;
}

QByteArray csvRow(const QStringList &fields)
{
    QByteArrayList out;
    for (const QString &f : fields)
        out << csvField(f);
    return out.join(',') + "\r\n";
}

QString number(int n)
{
    return QString::number(n);
}

QString hhmm(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

} // namespace

QByteArray passengerListCsv(const reports::PassengerList &list)
{
    QByteArray csv = csvRow({QStringLiteral("tarih"), QStringLiteral("hat"),
                             QStringLiteral("sefer"), QStringLiteral("kalkis"),
                             QStringLiteral("koltuk"), QStringLiteral("durum"),
                             QStringLiteral("kimlik_turu"), QStringLiteral("kimlik_no"),
                             QStringLiteral("uyruk"), QStringLiteral("adi_soyadi"),
                             QStringLiteral("cinsiyet"), QStringLiteral("binis_yeri"),
                             QStringLiteral("inis_yeri"), QStringLiteral("telefon"),
                             QStringLiteral("pnr")});
    for (const reports::TakenSeat &s : list.seats) {
        const tickets::Passenger p = s.ticket ? s.ticket->passenger : tickets::Passenger();
        csv += csvRow({list.key.date.toString(Qt::ISODate), number(list.key.line),
                       number(list.key.trip), hhmm(list.departure), number(s.seat), s.state,
                       p.idKind, p.idNumber, p.nationality, p.name, s.sex, s.place, list.to,
                       p.phone, s.ticket ? s.ticket->pnr : QString()});
    }
    return csv;
}

QJsonObject passengerListJson(const reports::PassengerList &list)
{
    QJsonArray seats;
    for (const reports::TakenSeat &s : list.seats)
        seats.append(QJsonObject{
            {QStringLiteral("seat"), s.seat},
            {QStringLiteral("state"), s.state},
            {QStringLiteral("sex"), s.sex},
            {QStringLiteral("place"), s.place},
            {QStringLiteral("ticket"),
             s.ticket ? QJsonValue(TicketService::toJson(*s.ticket)) : QJsonValue()}});
    return {{QStringLiteral("date"), list.key.date.toString(Qt::ISODate)},
            {QStringLiteral("line"), list.key.line},
            {QStringLiteral("trip"), list.key.trip},
            {QStringLiteral("from"), list.from},
            {QStringLiteral("to"), list.to},
            {QStringLiteral("departure"), hhmm(list.departure)},
            {QStringLiteral("seats"), seats},
            {QStringLiteral("totals"),
             QJsonObject{{QStringLiteral("sold"), list.sold},
                         {QStringLiteral("reserved"), list.reserved},
                         {QStringLiteral("withoutPassenger"), list.withoutPassenger},
                         {QStringLiteral("fares"), list.fares}}}};
}

QByteArray salesCsv(const reports::Sales &sales)
{
    QByteArray csv = csvRow({QStringLiteral("gruplama"), QStringLiteral("sube"),
                             QStringLiteral("hat"), QStringLiteral("hat_adi"),
                             QStringLiteral("satilan"), QStringLiteral("satis_tutari"),
                             QStringLiteral("iptal"), QStringLiteral("iptal_tutari"),
                             QStringLiteral("net_tutar")});
    const auto row = [&](const QString &group, const reports::Takings &t, bool line) {
        csv += csvRow({group, t.branch, line ? number(t.line) : QString(),
                       line ? t.lineName : QString(), number(t.sold), number(t.fares),
                       number(t.cancelled), number(t.cancelledFares),
                       number(t.fares - t.cancelledFares)});
    };
    for (const reports::Takings &t : sales.byBranch)
        row(QStringLiteral("sube"), t, false);
    for (const reports::Takings &t : sales.byLine)
        row(QStringLiteral("hat"), t, true);
    row(QStringLiteral("toplam"), sales.total, false);
    return csv;
}

QByteArray occupancyCsv(const reports::Occupancy &occupancy)
{
    QByteArray csv = csvRow({QStringLiteral("tarih"), QStringLiteral("hat"),
                             QStringLiteral("sefer"), QStringLiteral("kalkis"),
                             QStringLiteral("dolu"), QStringLiteral("satilan"),
                             QStringLiteral("rezerve"), QStringLiteral("koltuk_sayisi")});
    for (const reports::TripLoad &t : occupancy.trips)
        csv += csvRow({t.date.toString(Qt::ISODate), number(occupancy.line), number(t.trip),
                       hhmm(t.departure), number(t.taken), number(t.sold), number(t.reserved),
                       number(seatrules::kSeats)});
    return csv;
}

} // namespace reportdocument

// The documents of one trip: the passenger list with its seat plan, and the account slip.
#include "reportdocument.h"

#include "reportsheet.h"

#include <map>

namespace reportdocument {

namespace {

// Each arg call fills the lowest numbers still open, so the calls have to keep the order of the
// markers: line, the two places, trip, then date and departure. An invalid departure prints as a
// dash.
QString heading(const reports::TripKey &key, const QString &from, const QString &to,
                const QTime &departure)
{
    return QStringLiteral("Hat %1 %2 - %3   Sefer %4   %5   Kalkış %6")
        .arg(key.line)
        .arg(from, to)
        .arg(key.trip)
        .arg(key.date.toString(QStringLiteral("dd.MM.yyyy")),
             departure.isValid() ? departure.toString(QStringLiteral("HH:mm"))
                                 : QStringLiteral("-"));
}

// Where a seat stands in the 46-seat bus, as the seat map shows it: rows of two seats each
// side of the aisle, and at the middle door 25 and 26 on the left alone.
QPoint seatCell(int seat)
{
    // Gives column and row from 0, for seats from 1 up. Seat 7 gives 6 % 4 = 2 and 6 / 4 = 1, the
    // third column of the second row.
    if (seat <= 24)
        return {(seat - 1) % 4, (seat - 1) / 4};
    // The short row at the door: 25 and 26 take columns 0 and 1 of row 6, and columns 2 and 3 stay
    // empty.
    if (seat <= 26)
        return {seat - 25, 6};
    // Counting starts again after the door row. Seat 27 is at column 0 of row 7, and seat 46 at 19
    // % 4 = 3 and 7 + 19 / 4 = 11, the last of 12 rows.
    return {(seat - 27) % 4, 7 + (seat - 27) / 4};
}

// Every state other than sold gets R, which matches the dashed box in the plan.
QString stateLetter(const QString &state)
{
    return state == tickets::kSold ? QStringLiteral("S") : QStringLiteral("R");
}

// Only the exact text "kadin" gives K; an empty or unknown value prints as E.
QString sexLetter(const QString &sex)
{
    return sex == QLatin1String("kadin") ? QStringLiteral("K") : QStringLiteral("E");
}

// Draws straight on the sheet's painter, below the position the sheet has reached, and moves that
// position on itself at the end.
void drawSeatPlan(ReportSheet &sheet, const reports::PassengerList &list)
{
    // Indexes the taken seats by number, so that the loop over all seats finds each quickly. The
    // pointers lead into list.seats, and if a number occurs twice the first entry stays.
    std::map<int, const reports::TakenSeat *> taken;
    for (const reports::TakenSeat &s : list.seats)
        taken.emplace(s.seat, &s);
    // Four seats and an aisle of 0.6 seat widths make 4.6 widths across the sheet.
    const double cellWidth = sheet.width() / 4.6;
    const double aisle = cellWidth * 0.6;
    const double cellHeight = sheet.mm(8);
    // The 12 rows take 96 mm and the thirteenth height leaves 8 mm for the title. It is asked for
    // before top is read, since the boxes are all placed from top.
    sheet.need(13 * cellHeight);
    sheet.text(QStringLiteral("Koltuk planı (ön taraf yukarıda)"), 10, true);
    const double top = sheet.y();
    QPainter &p = sheet.painter();
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSizeF(7);
    for (int seat = 1; seat <= seatrules::kSeats; ++seat) {
        const QPoint cell = seatCell(seat);
        // Columns 2 and 3 move right by the aisle. Column 3 starts at 3.6 widths and so ends
        // exactly at 4.6, the right edge.
        const double x = sheet.left() + cell.x() * cellWidth + (cell.x() >= 2 ? aisle : 0);
        const QRectF box(x + sheet.mm(0.5), top + cell.y() * cellHeight + sheet.mm(0.5),
                         cellWidth - sheet.mm(1), cellHeight - sheet.mm(1));
        const auto found = taken.find(seat);
        const reports::TakenSeat *s = found == taken.end() ? nullptr : found->second;
        // Free and sold seats have a solid border and differ in their fill; a taken seat that is
        // not sold is dashed and light grey.
        p.setPen(QPen(Qt::black, 2, s && s->state != tickets::kSold ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(!s ? QColor(Qt::white)
                      : s->state == tickets::kSold ? QColor(205, 205, 205) : QColor(240, 240, 240));
        p.drawRect(box);
        p.setFont(small);
        QString label = QString::number(seat);
        // A free seat shows only its number. A taken one adds state, sex and name, such as "12 S
        // K" over the name, or a note when the seat has no ticket.
        if (s) {
            const QString name = s->ticket ? s->ticket->passenger.name
                                           : QStringLiteral("Yolcu bilgisi yok");
            label += QStringLiteral(" %1 %2\n%3").arg(stateLetter(s->state), sexLetter(s->sex),
                                                     name);
        }
        p.drawText(box.adjusted(sheet.mm(1), 0, -sheet.mm(1), 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label);
    }
    // The painter is shared with the sheet, so the last seat's pen and fill must not carry over
    // into what follows.
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The boxes did not move the sheet's position. Without this skip the legend would be printed
    // over the first rows.
    sheet.skip(12 * cellHeight + sheet.mm(2));
    sheet.text(QStringLiteral("S: satıldı (dolu kutu)   R: rezerve (kesikli kutu)   E: erkek   "
                              "K: kadın"),
               8);
    sheet.skip(sheet.mm(3));
}

// Gives the number in full as the ticket holds it, unlike the passenger's own ticket, which masks
// it.
QString idText(const tickets::Passenger &p)
{
    if (p.idNumber.isEmpty())
        return QStringLiteral("-");
    return p.idKind == tickets::kPassport ? QStringLiteral("Pasaport %1").arg(p.idNumber)
                                          : QStringLiteral("T.C. %1").arg(p.idNumber);
}

} // namespace

QByteArray passengerListPdf(db::Database &, const reports::PassengerList &list)
{
    ReportSheet sheet(QStringLiteral("Yolcu listesi"));
    sheet.text(heading(list.key, list.from, list.to, list.departure), 10);
    sheet.skip(sheet.mm(2));
    drawSeatPlan(sheet, list);
    QList<QStringList> rows;
    for (const reports::TakenSeat &s : list.seats) {
        // A seat can be taken without a ticket. It still gets a row, with sex, boarding place and
        // state from the seat record and dashes for what only a ticket knows.
        if (!s.ticket) {
            rows << QStringList{QString::number(s.seat), QStringLiteral("Yolcu bilgisi yok"),
                                QStringLiteral("-"), QStringLiteral("-"), sexLetter(s.sex),
                                s.place, QStringLiteral("-"), QStringLiteral("-"),
                                QStringLiteral("-"), stateLetter(s.state)};
            continue;
        }
        // Sex and state come from the seat here too, so the table agrees with the plan above it.
        const tickets::Ticket &t = *s.ticket;
        rows << QStringList{QString::number(s.seat), t.passenger.name, idText(t.passenger),
                            t.passenger.nationality, sexLetter(s.sex), s.place,
                            t.passenger.phone.isEmpty() ? QStringLiteral("-") : t.passenger.phone,
                            t.pnr, t.branch, stateLetter(s.state)};
    }
    // Ten headings, ten widths and ten cells in both kinds of row: a new column has to be added in
    // all four places.
    sheet.table({QStringLiteral("Koltuk"), QStringLiteral("Adı soyadı"), QStringLiteral("Kimlik"),
                 QStringLiteral("Uyruk"), QStringLiteral("Cins"), QStringLiteral("Biniş"),
                 QStringLiteral("Telefon"), QStringLiteral("PNR"), QStringLiteral("Satan şube"),
                 QStringLiteral("Durum")},
                {1.1, 3.2, 2.9, 1.1, 0.9, 1.7, 2.3, 2.2, 1.7, 1.1}, rows);
    // These totals come ready in the list and are not added up from the rows.
    sheet.text(QStringLiteral("Satılan: %1   Rezerve: %2   Yolcu bilgisi yok: %3   Tutar: %4 TL")
                   .arg(list.sold)
                   .arg(list.reserved)
                   .arg(list.withoutPassenger)
                   .arg(list.fares),
               10, true);
    return sheet.finish();
}

QByteArray accountSlipPdf(db::Database &, const reports::AccountSlip &slip)
{
    ReportSheet sheet(QStringLiteral("Hesap fişi"));
    sheet.text(heading(slip.key, slip.from, slip.to, slip.departure), 10);
    sheet.skip(sheet.mm(2));
    sheet.text(QStringLiteral("Satış yapan şubeler"), 10, true);
    const QList<QStringList> rows = ReportSheet::takingsRows(slip.branches, slip.total, false);
    // The last argument is the index of the last row, 4 for five rows, so it depends on the order
    // in which takingsRows returns them.
    sheet.table(ReportSheet::takingsHeader(QStringLiteral("Şube")), {4, 1.5, 1.5, 1.5, 1.8, 1.5}, rows, {int(rows.size()) - 1});
    sheet.text(QStringLiteral("Rezervasyonlar (hesaba katılmaz)"), 10, true);
    QList<QStringList> reserved;
    for (const tickets::Ticket &t : slip.reservations)
        reserved << QStringList{QString::number(t.seat), t.passenger.name, t.pnr, t.branch,
                                QString::number(t.fare)};
    // Without reservations a short "Yok" stands in place of a table that has headings only.
    if (reserved.isEmpty())
        sheet.text(QStringLiteral("Yok"), 9);
    else
        sheet.table({QStringLiteral("Koltuk"), QStringLiteral("Adı soyadı"), QStringLiteral("PNR"),
                     QStringLiteral("Şube"), QStringLiteral("Ücret")},
                    {1, 4, 2, 3, 1.5}, reserved);
    return sheet.finish();
}

} // namespace reportdocument

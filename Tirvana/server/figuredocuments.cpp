// The company's figures as PDF: the sales of a period and a line's occupancy with its chart.
#include "reportdocument.h"

#include "occupancychart.h"
#include "reportsheet.h"

#include <QChart>
#include <QGraphicsScene>

#include <memory>

namespace reportdocument {

namespace {

QString period(const QDate &from, const QDate &to)
{
    return QStringLiteral("%1 - %2").arg(from.toString(QStringLiteral("dd.MM.yyyy")),
                                         to.toString(QStringLiteral("dd.MM.yyyy")));
}

// The chart drawn as vectors into the page, width across and height down from the top.
void drawChart(ReportSheet &sheet, const reports::Occupancy &occupancy, double height)
{
    std::unique_ptr<QChart> chart(occupancychart::make(occupancy));
    // Laid out at screen size, then scaled onto the page, so fonts keep their proportions.
    const QSizeF size(900, 900 * height / sheet.width());
    QGraphicsScene scene;
    scene.addItem(chart.get());
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    sheet.need(height);
    scene.render(&sheet.painter(), QRectF(sheet.left(), sheet.y(), sheet.width(), height),
                 QRectF(QPointF(0, 0), size));
    scene.removeItem(chart.get());
    sheet.skip(height + sheet.mm(3));
}

} // namespace

QByteArray salesPdf(db::Database &, const reports::Sales &sales)
{
    ReportSheet sheet(QStringLiteral("Satış raporu"));
    sheet.text(period(sales.from, sales.to), 10);
    sheet.skip(sheet.mm(2));
    const QList<double> shares{4, 1.5, 1.5, 1.5, 1.8, 1.5};
    sheet.text(QStringLiteral("Şubelere göre"), 10, true);
    QList<QStringList> rows = ReportSheet::takingsRows(sales.byBranch, sales.total, false);
    sheet.table(ReportSheet::takingsHeader(QStringLiteral("Şube")), shares, rows,
                {int(rows.size()) - 1});
    sheet.text(QStringLiteral("Hatlara göre"), 10, true);
    rows = ReportSheet::takingsRows(sales.byLine, sales.total, true);
    sheet.table(ReportSheet::takingsHeader(QStringLiteral("Hat")), shares, rows,
                {int(rows.size()) - 1});
    sheet.text(QStringLiteral("Satılan: satış zamanı dönemde olan biletler; iptal: dönemde iptal "
                              "edilen satışlar."),
               8);
    return sheet.finish();
}

QByteArray occupancyPdf(db::Database &, const reports::Occupancy &occupancy)
{
    ReportSheet sheet(QStringLiteral("Doluluk raporu"));
    sheet.text(QStringLiteral("Hat %1 %2   %3")
                   .arg(occupancy.line)
                   .arg(occupancy.lineName, period(occupancy.from, occupancy.to)),
               10);
    sheet.skip(sheet.mm(2));
    drawChart(sheet, occupancy, sheet.mm(95));
    QList<QStringList> rows;
    int taken = 0;
    for (const reports::TripLoad &t : occupancy.trips) {
        taken += t.taken;
        rows << QStringList{t.date.toString(QStringLiteral("dd.MM.yyyy")), QString::number(t.trip),
                            t.departure.isValid() ? t.departure.toString(QStringLiteral("HH:mm"))
                                                  : QStringLiteral("-"),
                            QString::number(t.sold), QString::number(t.reserved),
                            QStringLiteral("%1 / %2").arg(t.taken).arg(seatrules::kSeats)};
    }
    sheet.table({QStringLiteral("Tarih"), QStringLiteral("Sefer"), QStringLiteral("Kalkış"),
                 QStringLiteral("Satılan"), QStringLiteral("Rezerve"), QStringLiteral("Dolu")},
                {2, 1.2, 1.2, 1.2, 1.2, 1.5}, rows);
    const int seats = int(occupancy.trips.size()) * seatrules::kSeats;
    sheet.text(QStringLiteral("Toplam dolu koltuk: %1 / %2 (%3%)")
                   .arg(taken)
                   .arg(seats)
                   .arg(seats ? qRound(100.0 * taken / seats) : 0),
               10, true);
    return sheet.finish();
}

} // namespace reportdocument

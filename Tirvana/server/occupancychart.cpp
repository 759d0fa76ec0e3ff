#include "occupancychart.h"

#include "company/seatrules.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>

namespace occupancychart {

QChart *make(const reports::Occupancy &occupancy)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("%1 %2 — %3 / %4")
                        .arg(occupancy.line)
                        .arg(occupancy.lineName,
                             occupancy.from.toString(QStringLiteral("dd.MM.yyyy")),
                             occupancy.to.toString(QStringLiteral("dd.MM.yyyy"))));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);

    auto *taken = new QBarSet(QStringLiteral("Dolu koltuk"));
    QStringList days;
    for (const reports::TripLoad &t : occupancy.trips) {
        *taken << t.taken;
        // Two trips of a day differ by their departure.
        days << QStringLiteral("%1 %2").arg(t.date.toString(QStringLiteral("dd.MM")),
                                            t.departure.toString(QStringLiteral("HH:mm")));
    }
    auto *series = new QBarSeries;
    series->append(taken);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->addSeries(series);

    auto *x = new QBarCategoryAxis;
    x->append(days);
    x->setTitleText(QStringLiteral("Sefer günü ve saati"));
    x->setLabelsAngle(-90); // a month of days still reads
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto *y = new QValueAxis;
    y->setRange(0, seatrules::kSeats);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(10);
    y->setTitleText(QStringLiteral("Dolu koltuk (%1 koltuktan)").arg(seatrules::kSeats));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

} // namespace occupancychart

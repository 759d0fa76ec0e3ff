// The trips' documents and the company's figures: their numbers against totals worked out by
// hand, who sees what, the documents read back by a PDF text extractor and a CSV reader.

#include "reportfixture.h"

#include "Tirvana/server/occupancychart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>

// Checks the rows of one trip first, then the totals of several trips, among them one with no
// passengers.
TEST_F(ReportTest, ThePassengerListHasEveryTakenSeatAndItsTotals)
{
    const QJsonObject list = ask(QStringLiteral("trips.passengerList"), tripParams());
    EXPECT_EQ(list.value(QLatin1String("from")).toString(), QStringLiteral("Tokat"));
    EXPECT_EQ(list.value(QLatin1String("to")).toString(), QStringLiteral("Ankara"));
    EXPECT_EQ(list.value(QLatin1String("departure")).toString(), QStringLiteral("08:00"));
    QStringList seats;
    // Each seat becomes one line of text, with "-" where it has no ticket. The list is not sorted
    // here, so the server's order by seat number is checked as well.
    for (const QJsonValue &s : list.value(QLatin1String("seats")).toArray()) {
        const QJsonObject o = s.toObject();
        seats << QStringLiteral("%1 %2 %3 %4")
                     .arg(o.value(QLatin1String("seat")).toInt())
                     .arg(o.value(QLatin1String("state")).toString(),
                          o.value(QLatin1String("place")).toString(),
                          o.value(QLatin1String("ticket")).isNull()
                              ? QStringLiteral("-")
                              : field(o.value(QLatin1String("ticket")).toObject(), "name"));
    }
    EXPECT_EQ(seats, (QStringList{"1 satildi Tokat Ayşe Çelik", "2 satildi Sivas Şükrü Öztürk",
                                  "5 satildi Amasya Jürgen Groß",
                                  "7 siparis Amasya İlknur Ağaoğlu", "12 satildi Tokat -",
                                  "13 siparis Sivas -"}));
    // The first totals follow from the rows above: seats 1, 2, 5 and 12 are sold, 7 and 13
    // reserved, 12 and 13 have no passenger. The fares are those of the sold tickets, 450 + 500 +
    // 400 = 1350; seat 12 has no ticket and adds nothing. The late trip, with nobody on it,
    // answers zeros and not a refusal.
    const struct
    {
        QDate date;
        int line, trip;
        int sold, reserved, withoutPassenger, fares;
    } cases[] = {
        {day, kLine, kTrip, 4, 2, 2, 1350},
        {past, kLine, kTrip, 2, 1, 0, 900}, // seat records purged: the tickets held
        {day, kLine, kLateTrip, 0, 0, 0, 0},
        {day, kSivasLine, kSivasTrip, 2, 0, 0, 600},
    };
    for (const auto &k : cases) {
        const QJsonObject totals = ask(QStringLiteral("trips.passengerList"),
                                       tripParams(k.date, k.line, k.trip))
                                       .value(QLatin1String("totals"))
                                       .toObject();
        // The four numbers are compared as one string, so a failure shows them all together.
        EXPECT_EQ(QStringLiteral("%1 %2 %3 %4")
                      .arg(totals.value(QLatin1String("sold")).toInt())
                      .arg(totals.value(QLatin1String("reserved")).toInt())
                      .arg(totals.value(QLatin1String("withoutPassenger")).toInt())
                      .arg(totals.value(QLatin1String("fares")).toInt()),
                  QStringLiteral("%1 %2 %3 %4")
                      .arg(k.sold)
                      .arg(k.reserved)
                      .arg(k.withoutPassenger)
                      .arg(k.fares))
            << k.date.toString(Qt::ISODate).toStdString() << " trip " << k.trip;
    }
}

// Takings are written as sold/fares/cancelled/cancelled fares throughout these tests: "Sivas
// 1/500/1/450" is one ticket of 500 and one cancellation of 450.
TEST_F(ReportTest, TheAccountSlipCountsSalesByBranchAndListsReservationsApart)
{
    const QJsonObject slip = ask(QStringLiteral("trips.accountSlip"), tripParams());
    EXPECT_EQ(takingsRows(slip.value(QLatin1String("branches")), "branch"),
              (QStringList{"Amasya 1/400/0/0", "Sivas 1/500/1/450", "Tokat 1/450/0/0"}));
    EXPECT_EQ(takings(slip.value(QLatin1String("total"))), QStringLiteral("3/1350/1/450"));
    const QJsonArray reservations = slip.value(QLatin1String("reservations")).toArray();
    // Seat 13 is reserved too, but without a ticket, and so is not listed; only seat 7 is.
    ASSERT_EQ(reservations.size(), 1);
    EXPECT_EQ(reservations.at(0).toObject().value(QLatin1String("seat")).toInt(), 7);
}

TEST_F(ReportTest, SalesCountTicketsByTheirTimeOfSaleAndCancellationsByTheirs)
{
    // Sivas sold a ticket for 450 yesterday and cancelled it today, so it is a sale in yesterday's
    // figures and a cancellation in today's. Over the whole period both show: 4 + 2 + 2 = 8 sales
    // for 1550 + 850 + 900 = 3300, with one cancellation of 450. A period without sales gives
    // empty lists and a total of zeros.
    const struct
    {
        QDate from, to;
        QStringList byBranch, byLine;
        const char *total;
    } cases[] = {
        {today, today, {"Sivas 2/800/1/450", "Tokat 2/750/0/0"}, {"3 2/950/1/450", "4 2/600/0/0"},
         "4/1550/1/450"},
        {today.addDays(-1), today.addDays(-1), {"Amasya 1/400/0/0", "Sivas 1/450/0/0"},
         {"3 2/850/0/0"}, "2/850/0/0"},
        {past.addDays(-1), today,
         {"Amasya 2/850/0/0", "Sivas 3/1250/1/450", "Tokat 3/1200/0/0"},
         {"3 6/2700/1/450", "4 2/600/0/0"}, "8/3300/1/450"},
        {today.addDays(1), today.addDays(30), {}, {}, "0/0/0/0"},
    };
    // The head office's view, in its own windows: every branch.
    const auto rows = [](const QList<reports::Takings> &list, bool byLine) {
        QStringList out;
        for (const reports::Takings &t : list)
            out << (byLine ? QString::number(t.line) : t.branch) + u' ' + asText(t);
        return out;
    };
    // Calls the report's function directly on the store and not through the server, whose answers
    // are limited by the branch that asks.
    for (const auto &k : cases) {
        const reports::Sales s = reports::sales(store.db(), k.from, k.to, QString());
        const std::string when = k.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(rows(s.byBranch, false), k.byBranch) << when;
        EXPECT_EQ(rows(s.byLine, true), k.byLine) << when;
        EXPECT_EQ(asText(s.total), QLatin1String(k.total)) << when;
    }
    const reports::Sales s = reports::sales(store.db(), today, today, QString());
    EXPECT_EQ(s.byLine.at(0).lineName, QStringLiteral("Tokat - Ankara"));
}

// The period reaches from two days ago to tomorrow, so one answer covers both sources: the past
// trip's 3 taken seats come from tickets, as its seat records are gone, and tomorrow's 6 from the
// seat records.
TEST_F(ReportTest, OccupancyCountsSeatRecordsAndAPastDaysHeldTickets)
{
    const QJsonObject o = ask(QStringLiteral("reports.occupancy"),
                              QJsonObject{{QStringLiteral("line"), kLine},
                                          {QStringLiteral("from"), past.toString(Qt::ISODate)},
                                          {QStringLiteral("to"), day.toString(Qt::ISODate)}});
    EXPECT_EQ(o.value(QLatin1String("seats")).toInt(), 46);
    EXPECT_EQ(o.value(QLatin1String("lineName")).toString(), QStringLiteral("Tokat - Ankara"));
    QStringList trips;
    // Dates are rewritten as days before today, which keeps the expected text the same on whatever
    // day the test is run.
    for (const QJsonValue &t : o.value(QLatin1String("trips")).toArray()) {
        const QJsonObject r = t.toObject();
        trips << QStringLiteral("%1 %2 %3 %4/%5/%6")
                     .arg(QDate::fromString(r.value(QLatin1String("date")).toString(), Qt::ISODate)
                              .daysTo(today))
                     .arg(r.value(QLatin1String("trip")).toInt())
                     .arg(r.value(QLatin1String("departure")).toString())
                     .arg(r.value(QLatin1String("taken")).toInt())
                     .arg(r.value(QLatin1String("sold")).toInt())
                     .arg(r.value(QLatin1String("reserved")).toInt());
    }
    // Days before today (negative: after).
    EXPECT_EQ(trips, (QStringList{"2 30 08:00 3/2/1", "2 31 20:00 0/0/0", "1 30 08:00 0/0/0",
                                  "1 31 20:00 0/0/0", "0 30 08:00 0/0/0", "0 31 20:00 0/0/0",
                                  "-1 30 08:00 6/4/2", "-1 31 20:00 0/0/0"}));
}

TEST_F(ReportTest, ABranchSeesTheTripsLeavingFromItWholeAndElseOnlyItsOwnSales)
{
    const QJsonObject periodToday = periodParams(today, today);
    const QJsonObject line3 = QJsonObject{{QStringLiteral("line"), kLine},
                                          {QStringLiteral("from"), day.toString(Qt::ISODate)},
                                          {QStringLiteral("to"), day.toString(Qt::ISODate)}};
    QJsonObject line4 = line3;
    line4.insert(QStringLiteral("line"), kSivasLine);
    // Reads the taken seats of the first trip in the answer, so the period asked for must be a
    // single day for the number to be that day's.
    const auto occupancy = [&](const QJsonObject &p, client::SeyahatClient *by) {
        const QJsonArray trips = ask(QStringLiteral("reports.occupancy"), p, by)
                                     .value(QLatin1String("trips"))
                                     .toArray();
        return trips.at(0).toObject().value(QLatin1String("taken")).toInt();
    };
    // The IDs of seats 1 (sold by Tokat), 2 (Sivas) and 5 (Amasya) on the passenger list.
    const auto ids = [&](client::SeyahatClient *by) {
        QStringList out;
        for (const QJsonValue &s : ask(QStringLiteral("trips.passengerList"), tripParams(), by)
                                       .value(QLatin1String("seats"))
                                       .toArray()) {
            const QJsonObject t = s.toObject().value(QLatin1String("ticket")).toObject();
            if (!t.isEmpty() && s.toObject().value(QLatin1String("seat")).toInt() != 7)
                out << field(t, "id");
        }
        return out.join(u' ');
    };
    const struct
    {
        const char *who;
        client::SeyahatClient *by;
        const char *ids;
        QStringList slip;
        const char *slipTotal;
        int reservations;
        const char *salesTotal;
        int line3, line4;
    } cases[] = {
        {"Tokat: line 3 leaves from it", c.get(), "10000000146 12345678950 X1234567",
         {"Amasya 1/400/0/0", "Sivas 1/500/1/450", "Tokat 1/450/0/0"}, "3/1350/1/450", 1,
         "2/750/0/0", 6, 1},
        {"Sivas: line 4 leaves from it", sivas.get(), "*******0146 12345678950 ****4567",
         {"Sivas 1/500/1/450"}, "1/500/1/450", 0, "2/800/1/450", 1, 2},
        {"Amasya: neither", amasya.get(), "*******0146 *******8950 X1234567",
         {"Amasya 1/400/0/0"}, "1/400/0/0", 1, "0/0/0/0", 2, 0},
    };
    // Each row uses its own client, so the branch is taken from who is logged in and is not among
    // the parameters.
    for (const auto &k : cases) {
        EXPECT_EQ(ids(k.by), QLatin1String(k.ids)) << k.who;
        const QJsonObject slip = ask(QStringLiteral("trips.accountSlip"), tripParams(), k.by);
        EXPECT_EQ(takingsRows(slip.value(QLatin1String("branches")), "branch"), k.slip) << k.who;
        EXPECT_EQ(takings(slip.value(QLatin1String("total"))), QLatin1String(k.slipTotal))
            << k.who;
        EXPECT_EQ(slip.value(QLatin1String("reservations")).toArray().size(), k.reservations)
            << k.who;
        const QJsonObject sales = ask(QStringLiteral("reports.sales"), periodToday, k.by);
        EXPECT_EQ(takings(sales.value(QLatin1String("total"))), QLatin1String(k.salesTotal))
            << k.who;
        // At most one and not exactly one: Amasya sold nothing today, so its list of branches is
        // empty.
        EXPECT_LE(sales.value(QLatin1String("byBranch")).toArray().size(), 1) << k.who;
        EXPECT_EQ(occupancy(line3, k.by), k.line3) << k.who;
        EXPECT_EQ(occupancy(line4, k.by), k.line4) << k.who;
    }
    // The head office, in its own windows, sees all.
    const reports::Sales all = reports::sales(store.db(), today, today, QString());
    // Sivas and Tokat are the branches with sales today; Amasya's were made on earlier days.
    EXPECT_EQ(all.byBranch.size(), 2);
    EXPECT_EQ(all.total.fares, 1550);
    const reports::PassengerList list
        = reports::passengerList(store.db(), {day, kLine, kTrip}, QString());
    // Seats without a ticket have nothing to mask and pass. For the others no ID may be masked in
    // this view.
    for (const reports::TakenSeat &s : list.seats)
        EXPECT_TRUE(!s.ticket || !s.ticket->masked) << s.seat;
}

// A refusal is read as its reason, the field at fault and the message, as in "not_found line:
// ...". The field is checked along with the words, so that a form can point to the right input.
TEST_F(ReportTest, WhatCannotBeReportedIsRefusedWithAReasonAndAField)
{
    QJsonObject unknownLine = tripParams();
    unknownLine.insert(QStringLiteral("line"), 99);
    QJsonObject unknownTrip = tripParams();
    unknownTrip.insert(QStringLiteral("trip"), 99);
    // When the period runs backwards the start is blamed, when it is too long the end. From today
    // to 366 days ahead is 367 days counting both ends. Only the beginning of these two messages
    // is compared, so their wording may change.
    QJsonObject backwards = periodParams(today, today.addDays(-1));
    QJsonObject tooLong = periodParams(today, today.addDays(366));
    EXPECT_EQ(refusal(QStringLiteral("trips.passengerList"), unknownLine),
              QStringLiteral("not_found line: Bu hat kayıtlı değil"));
    EXPECT_EQ(refusal(QStringLiteral("trips.accountSlip"), unknownTrip),
              QStringLiteral("not_found trip: Bu hatta bu sefer kayıtlı değil"));
    EXPECT_TRUE(refusal(QStringLiteral("reports.sales"), backwards).startsWith("invalid from:"));
    EXPECT_TRUE(refusal(QStringLiteral("reports.sales"), tooLong).startsWith("invalid to:"));
    // The account slip is asked for as CSV, a format it does not offer. That is answered with
    // -32602, JSON-RPC's code for invalid parameters, and so is checked by code and not by reason
    // and field.
    QJsonObject pdfSlip = tripParams();
    pdfSlip.insert(QStringLiteral("format"), QStringLiteral("csv"));
    EXPECT_EQ(codeOf([&] { ask(QStringLiteral("trips.accountSlip"), pdfSlip); }), -32602);
}

// Each document is asked for as PDF, turned back into text and searched for phrases. The search
// shows that a phrase is on the page, not where it stands.
TEST_F(ReportTest, TheDocumentsReadBackAsTextWithTheirNumbers)
{
    // Takes the parameters by value, so adding the format leaves the caller's object as it was.
    const auto withFormat = [](QJsonObject params, const char *format) {
        params.insert(QStringLiteral("format"), QLatin1String(format));
        return params;
    };
    // Columns are spaced out by the layout: compare with runs of blanks made one.
    const auto simple = [](const QString &text) { return text.simplified(); };
    const QString list = simple(pdfText(
        ask(QStringLiteral("trips.passengerList"), withFormat(tripParams(), "pdf")), "list.pdf"));
    // A phrase such as "12 Yolcu bilgisi yok" ties the seat's number to its text, which works
    // because the blanks between columns have been reduced to one.
    for (const char *expected :
         {"Tirvana Turizm", "Yolcu listesi", "Hat 3 Tokat - Ankara", "Kalkış 08:00",
          "Ayşe Çelik", "Şükrü Öztürk", "İlknur Ağaoğlu", "T.C. 10000000146",
          "Pasaport X1234567", "12 Yolcu bilgisi yok", "13 Yolcu bilgisi yok",
          "Satılan: 4 Rezerve: 2 Yolcu bilgisi yok: 2 Tutar: 1350 TL"})
        EXPECT_TRUE(list.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << qPrintable(list);
    // Elsewhere the IDs are masked on paper too.
    const QString masked = simple(pdfText(ask(QStringLiteral("trips.passengerList"),
                                              withFormat(tripParams(), "pdf"), amasya.get()),
                                          "masked.pdf"));
    // The first check finds the masked number where it belongs, the second makes sure the full one
    // is not printed anywhere else in the document.
    EXPECT_TRUE(masked.contains(QStringLiteral("T.C. *******0146"))) << qPrintable(masked);
    EXPECT_FALSE(masked.contains(kValidId)) << qPrintable(masked);

    const QString slip = simple(pdfText(
        ask(QStringLiteral("trips.accountSlip"), withFormat(tripParams(), "pdf")), "slip.pdf"));
    for (const char *expected : {"Hesap fişi", "Amasya 1 400 0 0 400", "Sivas 1 500 1 450 50",
                                 "Tokat 1 450 0 0 450", "Toplam 3 1350 1 450 900",
                                 "Rezervasyonlar (hesaba katılmaz)", "7 İlknur Ağaoğlu"})
        EXPECT_TRUE(slip.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << qPrintable(slip);

    // Asked as Sivas, so the total is that branch's own.
    const QString sales = simple(pdfText(ask(QStringLiteral("reports.sales"),
                                             withFormat(periodParams(today, today), "pdf"),
                                             sivas.get()),
                                         "sales.pdf"));
    for (const char *expected : {"Satış raporu", "Sivas 2 800 1 450 350",
                                 "3 Tokat - Ankara 1 500 1 450 50", "Toplam 2 800 1 450 350"})
        EXPECT_TRUE(sales.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << qPrintable(sales);

    const QString occupancy = simple(
        pdfText(ask(QStringLiteral("reports.occupancy"),
                    QJsonObject{{QStringLiteral("line"), kLine},
                                {QStringLiteral("from"), day.toString(Qt::ISODate)},
                                {QStringLiteral("to"), day.toString(Qt::ISODate)},
                                {QStringLiteral("format"), QStringLiteral("pdf")}}),
                "occupancy.pdf"));
    // The chart's own axis title shows that the chart was drawn on the page.
    for (const char *expected : {"Doluluk raporu", "Dolu koltuk (46 koltuktan)", "4 2 6 / 46",
                                 "Toplam dolu koltuk: 6 / 92"})
        EXPECT_TRUE(occupancy.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                     << qPrintable(occupancy);
}

// Checks whole files, header included, so adding, renaming or moving a column shows up here. The
// cells are joined by "|" for comparison, which makes empty ones visible.
TEST_F(ReportTest, TheCsvFilesReadBackWithACsvReader)
{
    QJsonObject params = tripParams();
    params.insert(QStringLiteral("format"), QStringLiteral("csv"));
    const QStringList list
        = csvRows(ask(QStringLiteral("trips.passengerList"), params, sivas.get()), "list.csv");
    const QString d = day.toString(Qt::ISODate);
    // Missing data leaves its cell empty and does not shift the rest. Seat 7 has a name but no ID,
    // so ID type, number and nationality are empty; seats 12 and 13 lack the name, phone and PNR
    // too, yet still have sex and places, which do not need a ticket.
    EXPECT_EQ(list,
              (QStringList{
                  "tarih|hat|sefer|kalkis|koltuk|durum|kimlik_turu|kimlik_no|uyruk|adi_soyadi|"
                  "cinsiyet|binis_yeri|inis_yeri|telefon|pnr",
                  d + "|3|30|08:00|1|satildi|tc|*******0146|TR|Ayşe Çelik|kadin|Tokat|Ankara|"
                      "**********01|" + pnrOf(day, kLine, 1),
                  d + "|3|30|08:00|2|satildi|tc|12345678950|TR|Şükrü Öztürk|erkek|Sivas|Ankara|"
                      "905320000002|" + pnrOf(day, kLine, 2),
                  d + "|3|30|08:00|5|satildi|pasaport|****4567|DE|Jürgen Groß|erkek|Amasya|"
                      "Ankara||" + pnrOf(day, kLine, 5),
                  d + "|3|30|08:00|7|siparis||||İlknur Ağaoğlu|kadin|Amasya|Ankara|"
                      "**********04|" + pnrOf(day, kLine, 7),
                  d + "|3|30|08:00|12|satildi|||||erkek|Tokat|Ankara||",
                  d + "|3|30|08:00|13|siparis|||||kadin|Sivas|Ankara||"}));

    QJsonObject period = periodParams(today, today);
    period.insert(QStringLiteral("format"), QStringLiteral("csv"));
    // One table holds three kinds of row, told apart by the first column: "sube" rows leave the
    // line cells empty, "hat" rows the branch cell, and "toplam" both. The two line rows add up to
    // the total: 500 + 300 = 800 and 50 + 300 = 350.
    EXPECT_EQ(csvRows(ask(QStringLiteral("reports.sales"), period, sivas.get()), "sales.csv"),
              (QStringList{"gruplama|sube|hat|hat_adi|satilan|satis_tutari|iptal|iptal_tutari|"
                           "net_tutar",
                           "sube|Sivas|||2|800|1|450|350", "hat||3|Tokat - Ankara|1|500|1|450|50",
                           "hat||4|Sivas - Ankara|1|300|0|0|300", "toplam||||2|800|1|450|350"}));

    const QJsonObject occupancy{{QStringLiteral("line"), kLine},
                                {QStringLiteral("from"), d},
                                {QStringLiteral("to"), d},
                                {QStringLiteral("format"), QStringLiteral("csv")}};
    // The trip without passengers has its row here as well, and each row repeats the number of
    // seats, so that a share can be worked out from the row alone.
    EXPECT_EQ(csvRows(ask(QStringLiteral("reports.occupancy"), occupancy), "occupancy.csv"),
              (QStringList{"tarih|hat|sefer|kalkis|dolu|satilan|rezerve|koltuk_sayisi",
                           d + "|3|30|08:00|6|4|2|46", d + "|3|31|20:00|0|0|0|46"}));
}

// Looks into the chart object itself, without drawing it, and so checks the heights of the bars,
// which the text of a PDF cannot show.
TEST_F(ReportTest, TheOccupancyChartHasABarPerTripDayOfItsTakenSeats)
{
    // The unique_ptr takes over the chart that make() returns and deletes it, with its series and
    // axes, at the end of the test.
    std::unique_ptr<QChart> chart(occupancychart::make(
        reports::occupancy(store.db(), kLine, past, day, QString())));
    const QList<QAbstractSeries *> series = chart->series();
    ASSERT_EQ(series.size(), 1);
    // The cast is not checked at run time: it relies on make() using a QBarSeries. If the chart
    // gets another kind of series, this line must change with it.
    const QList<QBarSet *> sets = static_cast<QBarSeries *>(series.first())->barSets();
    ASSERT_EQ(sets.size(), 1);
    QList<int> values;
    for (int i = 0; i < sets.first()->count(); ++i)
        values << int(sets.first()->at(i));
    // The order is by day and then by trip, 4 days × 2 trips = 8 bars. The 3 is trip 30 two days
    // ago and the 6 is trip 30 tomorrow; empty trips keep a bar of height 0, so the bars stay in
    // step with the days.
    EXPECT_EQ(values, (QList<int>{3, 0, 0, 0, 0, 0, 6, 0}));
    const QList<QAbstractAxis *> y = chart->axes(Qt::Vertical);
    ASSERT_EQ(y.size(), 1);
    EXPECT_EQ(y.first()->titleText(), QStringLiteral("Dolu koltuk (46 koltuktan)"));
}

// Takes a current store back to version 3, upgrades it with the command-line program, and checks
// that the indexes are in use again and the figures unchanged.
TEST_F(ReportTest, AStoreOfVersion3GetsTheReportsIndexesFromYolUpgrade)
{
    // This form of EXPLAIN is SQLite's own, so usesIndex() is called only when the store is not
    // PostgreSQL.
    const QString plan = QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT count(*) FROM bilet WHERE satis_zamani>='2026-01-01'");
    const auto usesIndex = [&] {
        // The fourth column of SQLite's query plan holds the readable description, which names the
        // index when one is used.
        QSqlQuery q = store.db().exec(plan);
        QString text;
        while (q.next())
            text += q.value(3).toString();
        return text.contains(QStringLiteral("bilet_satis"));
    };
    // Version 3 had no indexes for the reports, and its tickets forgot what they were.
    const QString on = store.isPostgres() ? QStringLiteral(" ON durum") : QString();
    // The order matters: the triggers are dropped before the column, because SQLite refuses to
    // drop a column that a trigger still names. The version number is set back along with the
    // rest, as the upgrade would otherwise find a store of the current version.
    store.exec({QStringLiteral("DROP INDEX bilet_satis"), QStringLiteral("DROP INDEX bilet_iptal"),
                QStringLiteral("DROP INDEX bilet_hat"), QStringLiteral("UPDATE surum SET surum=3"),
                QStringLiteral("DROP TRIGGER durum_bilet_sil") + on,
                QStringLiteral("DROP TRIGGER durum_bilet_tasi") + on,
                QStringLiteral("ALTER TABLE bilet DROP COLUMN onceki_durum"),
                QStringLiteral("DROP TABLE oturum")});
    EXPECT_EQ(tables::version(store.db()), 3);
    if (!store.isPostgres()) {
        // Without this check before the upgrade, finding the index in use afterwards would not
        // show that the upgrade brought it.
        EXPECT_FALSE(usesIndex());
    }
    const QString yol = QStringLiteral(YOL_BINARY);
    EXPECT_EQ(run(yol, {QStringLiteral("upgrade"), store.url()}),
              QStringLiteral("Added bilet_satis, bilet_iptal, bilet_hat, oturum\n"));
    EXPECT_EQ(tables::version(store.db()), 4);
    // A second run must find nothing to do, so repeating the upgrade on a store that already has
    // it changes nothing.
    EXPECT_EQ(run(yol, {QStringLiteral("upgrade"), store.url()}),
              QStringLiteral("The store is up to date\n"));
    if (!store.isPostgres()) {
        EXPECT_TRUE(usesIndex());
    }
    // The sum goes through a condition on the time of sale, which the new index may now serve; it
    // must still be the 1550 of the other tests.
    EXPECT_EQ(reports::sales(store.db(), today, today, QString()).total.fares, 1550);
    // The cancelled sale is still one, the cancelled reservation still none.
    EXPECT_EQ(asText(reports::accountSlip(store.db(), {day, kLine, kTrip}, QString()).total),
              QStringLiteral("3/1350/1/450"));
}

// Works with differences: the totals are taken before, something is booked and cancelled, and the
// totals are taken again.
TEST_F(ReportTest, AReservationMadeWithAnIdAndCancelledIsNoCancelledSale)
{
    // Both helpers ask the server anew each time they are called, so the same expression gives the
    // figures before and after.
    const auto total = [&] {
        return takings(ask(QStringLiteral("reports.sales"), periodParams(today, today))
                           .value(QLatin1String("total")));
    };
    const auto slip = [&] {
        return takings(ask(QStringLiteral("trips.accountSlip"), tripParams())
                           .value(QLatin1String("total")));
    };
    const QString salesBefore = total(), slipBefore = slip();
    // The passenger and the valid ID are the same in both uses; only the "reserve" flag differs.
    // Any difference in the figures therefore comes from the flag and not from the ID being
    // present.
    const auto sellAndCancel = [&](int seat, bool reserve) {
        QJsonObject params = saleParams(seat, passenger(QStringLiteral("Derya Kılınç"), kValidId,
                                                        QStringLiteral("05320000010")));
        params.insert(QStringLiteral("reserve"), reserve);
        const QString pnr = sell(params).value(QLatin1String("pnr")).toString();
        c->call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}});
    };
    // A different seat is used for each of the two bookings, 20 and 21, neither of them taken in
    // the fixture's trip.
    sellAndCancel(20, true);
    EXPECT_EQ(total(), salesBefore);
    EXPECT_EQ(slip(), slipBefore);
    // A sale cancelled the same way is one sale and one cancellation.
    sellAndCancel(21, false);
    // Guards the two comparisons below from the opposite side: the slip must react to a cancelled
    // sale, or its staying the same for the reservation would prove nothing.
    EXPECT_NE(slip(), slipBefore);
    // Parts 2 and 3 of the text are the number and the fares of cancellations. Starting from
    // 1/450, one more ticket of 450 makes 2/900.
    const QStringList before = slipBefore.split(u'/'), after = slip().split(u'/');
    EXPECT_EQ(after.at(2).toInt(), before.at(2).toInt() + 1);
    EXPECT_EQ(after.at(3).toInt(), before.at(3).toInt() + 450);
}

// Runs the seyahat program as a user would, logged in as Tokat against the fixture's server, and
// compares its printed text. Spaces and line ends are part of the comparison, so a change to the
// layout has to be made here too.
TEST_F(ReportTest, SeyahatPrintsTheDocumentsAndTheFigures)
{
    const QStringList connect{QStringLiteral("--url"), url.toString(), QStringLiteral("--branch"),
                              QStringLiteral("Tokat")};
    const QString d = day.toString(Qt::ISODate);
    const QString seyahat = QStringLiteral(SEYAHAT_BINARY);
    const QString list = run(seyahat, connect + QStringList{"passengers", "3", "30", "--date", d});
    EXPECT_TRUE(list.startsWith(
        QStringLiteral("Line 3 Tokat - Ankara, trip 30 on %1 at 08:00\n").arg(d)))
        << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral(" 1  satildi  kadin  Tokat  Ayşe Çelik  10000000146  "
                                             "905320000001  ")
                              + pnrOf(day, kLine, 1)))
        << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral("12  satildi  erkek  Tokat  Yolcu bilgisi yok\n")));
    EXPECT_TRUE(list.endsWith(
        QStringLiteral("Sold 4, reserved 2, without passenger 2, fares 1350\n")));
    const QString csv
        = run(seyahat, connect + QStringList{"passengers", "3", "30", "--date", d, "--csv"});
    EXPECT_TRUE(csv.startsWith(QStringLiteral("tarih,hat,sefer,"))) << qPrintable(csv);
    // With --pdf the document goes into the named file and only a short notice is printed. The
    // file is put in the store's scratch directory, and pdftotext with "-" writes its text to
    // standard output, where run() picks it up.
    const QString file = QDir(store.scratch()).filePath(QStringLiteral("slip.pdf"));
    EXPECT_EQ(run(seyahat, connect + QStringList{"slip", "3", "30", "--date", d, "--pdf", file}),
              file + QStringLiteral(" written\n"));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})
                    .contains(QStringLiteral("Hesap fişi")));
    const QString slip = run(seyahat, connect + QStringList{"slip", "3", "30", "--date", d});
    EXPECT_TRUE(slip.contains(QStringLiteral(
        "Total  sold 3  fares 1350  cancelled 1  cancelled fares 450\n")))
        << qPrintable(slip);
    const QString t = today.toString(Qt::ISODate);
    // These are Tokat's own sales of today, 450 + 300 = 750 for two tickets, and not those of the
    // company.
    const QString sales
        = run(seyahat, connect + QStringList{"report", "sales", "--from", t, "--to", t});
    EXPECT_TRUE(sales.endsWith(
        QStringLiteral("Total  sold 2  fares 750  cancelled 0  cancelled fares 0\n")))
        << qPrintable(sales);
    const QString occupancy = run(
        seyahat, connect + QStringList{"report", "occupancy", "3", "--from", d, "--to", d});
    EXPECT_TRUE(occupancy.contains(
        QStringLiteral("%1  trip 30  08:00  6/46 taken (4 sold, 2 reserved)\n").arg(d)))
        << qPrintable(occupancy);
    // A period needs both ends: with --from alone the program ends with exit code 2, which run()
    // reports at the start of its text.
    EXPECT_TRUE(run(seyahat, connect + QStringList{"report", "sales", "--from", t})
                    .startsWith(QStringLiteral("exit 2:")));
}

// Tickets kept and shown: who sees a passenger's ID and phone, finding tickets, forgetting
// old passengers, the ticket's document, the store's version, and seyahat's commands.

#include "ticketfixture.h"

// Two tickets are read by four readers. Tokat sold both and sees both whole; Sivas sees whole only
// the one that departs from it; Amasya sees neither whole; the head office sees both.
TEST_F(TicketTest, IdNumbersAndPhonesAreWholeOnlyForTheSellerTheDepartureBranchAndTheHeadOffice)
{
    // Tokat sells on its own line and on Sivas's.
    const QString own = sell(saleParams(15, passenger(QStringLiteral("Ali Veli"), kValidId,
                                                      QStringLiteral("05320000001"))))
                            .value(QLatin1String("pnr"))
                            .toString();
    const QString sivasLine = sell(saleParams(16,
                                              passenger(QStringLiteral("Can Er"), kOtherValidId,
                                                        QStringLiteral("05320000002")),
                                              kSivasLine))
                                  .value(QLatin1String("pnr"))
                                  .toString();
    auto sivas = connectClient(QStringLiteral("Sivas"));
    auto amasya = connectClient(QStringLiteral("Amasya"));
    // The head office reads through an Office made directly on the store, with no client or login.
    // toJson() brings its ticket into the shape the other readers get, so one set of checks fits
    // all four.
    tickets::Office headOffice(store.db(), {}, {});
    const struct
    {
        const char *who;
        std::function<QJsonObject(const QString &)> read;
        // Masking keeps the length and the last digits: the ID 10000000146 becomes *******0146
        // with four left, and the phone becomes **********01 with two left. The phone was sold as
        // 05320000001 and is read back as 905320000001.
        const char *ownId, *ownPhone, *sivasId;
    } cases[] = {
        {"Tokat, the seller", [&](const QString &p) { return get(p); }, "10000000146",
         "905320000001", "12345678950"},
        {"Sivas, departure of line 4 only", [&](const QString &p) { return get(p, sivas.get()); },
         "*******0146", "**********01", "12345678950"},
        {"Amasya, neither", [&](const QString &p) { return get(p, amasya.get()); }, "*******0146",
         "**********01", "*******8950"},
        {"the head office",
         [&](const QString &p) { return TicketService::toJson(*headOffice.get(p, QString())); },
         "10000000146", "905320000001", "12345678950"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.who);
        const QJsonObject a = k.read(own);
        const QJsonObject b = k.read(sivasLine);
        // The name is the same for each reader; only the ID number and the phone are masked.
        EXPECT_EQ(field(a, "name"), QStringLiteral("Ali Veli"));
        EXPECT_EQ(field(a, "id"), QLatin1String(k.ownId));
        EXPECT_EQ(field(a, "phone"), QLatin1String(k.ownPhone));
        EXPECT_EQ(field(b, "id"), QLatin1String(k.sivasId));
        EXPECT_EQ(a.value(QLatin1String("seat")).toInt(), 15);
    }
    // A branch that knows the number finds the ticket, still masked.
    const QJsonArray found
        = amasya->call(QStringLiteral("tickets.find"), {{QStringLiteral("text"), kValidId}})
              .toObject()
              .value(QLatin1String("tickets"))
              .toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(field(found.at(0).toObject(), "id"), QStringLiteral("*******0146"));
}

TEST_F(TicketTest, TicketsAreFoundByPnrIdNumberOrPhoneWithinDates)
{
    // Ticket a is for day and has a phone. Ticket b is five days later, for the same ID number and
    // without a phone. The third belongs to another passenger and must not appear in any result.
    const QString a = sell(saleParams(17, passenger(QStringLiteral("Ali Veli"), kValidId,
                                                    QStringLiteral("05320000001"))))
                          .value(QLatin1String("pnr"))
                          .toString();
    QJsonObject later = saleParams(18, passenger(QStringLiteral("Ali Veli"), kValidId));
    later.insert(QStringLiteral("date"), day.addDays(5).toString(Qt::ISODate));
    const QString b = sell(later).value(QLatin1String("pnr")).toString();
    sell(saleParams(19, passenger(QStringLiteral("Can Er"), kOtherValidId)));
    // Keeps the order of the server's answer, so the comparisons check that too: a, the earlier
    // trip, comes before b.
    const auto find = [&](const QJsonObject &params) {
        QStringList out;
        for (const QJsonValue &t : c->call(QStringLiteral("tickets.find"), params)
                                       .toObject()
                                       .value(QLatin1String("tickets"))
                                       .toArray())
            out << t.toObject().value(QLatin1String("pnr")).toString();
        return out;
    };
    const QString from = day.toString(Qt::ISODate);
    const QString to = day.addDays(1).toString(Qt::ISODate);
    // A PNR typed in small letters still finds its ticket.
    EXPECT_EQ(find({{QStringLiteral("text"), a.toLower()}}), QStringList{a});
    EXPECT_EQ(find({{QStringLiteral("text"), kValidId}}), (QStringList{a, b}));
    // The range ends at day + 1 and so leaves out b, which is at day + 5.
    EXPECT_EQ(find({{QStringLiteral("text"), kValidId},
                    {QStringLiteral("from"), from},
                    {QStringLiteral("to"), to}}),
              QStringList{a});
    // With only a first date the range is open at the end: day + 2 leaves out a and keeps b.
    EXPECT_EQ(find({{QStringLiteral("text"), kValidId},
                    {QStringLiteral("from"), day.addDays(2).toString(Qt::ISODate)}}),
              QStringList{b});
    // The phone was given as 05320000001 at the sale and is written differently here, so a match
    // needs both brought to one form.
    EXPECT_EQ(find({{QStringLiteral("text"), QStringLiteral("+90 532 000 00 01")}}),
              QStringList{a});
    // A search without a match is an empty list and not an error, unlike reading one ticket by an
    // unknown PNR just below.
    EXPECT_EQ(find({{QStringLiteral("text"), QStringLiteral("20000000000")}}), QStringList());
    EXPECT_EQ(refusal(QStringLiteral("tickets.get"),
                      {{QStringLiteral("pnr"), QStringLiteral("AAAAAAAA")}}),
              QStringLiteral("not_found pnr: Bu PNR ile bilet bulunamadı"));
    // Text made only of blanks counts as missing, so it is refused instead of being searched for.
    EXPECT_EQ(
        refusal(QStringLiteral("tickets.find"), {{QStringLiteral("text"), QStringLiteral("  ")}}),
        QStringLiteral("missing text: Aranacak PNR, kimlik numarası ya da telefonu yazınız"));
}

TEST_F(TicketTest, PassengerDataOfOldTripsIsForgottenButTheSaleStays)
{
    const QString pnr = sell(saleParams(20, passenger(QStringLiteral("Ali Veli"), kValidId,
                                                      QStringLiteral("05320000001"))))
                            .value(QLatin1String("pnr"))
                            .toString();
    // The trip is three years old by now.
    store.db()
        .exec(
            QStringLiteral("UPDATE bilet SET tarih=?"),
            {store.db().dialect().toStore(QDate::currentDate().addYears(-3), db::FieldType::Date)})
        .finish();
    tickets::Office office(store.db(), {}, {});
    // The limit lies 730 days back and the trip three years, so this one ticket is past it. The
    // result is the number of tickets that were changed.
    EXPECT_EQ(office.forgetPassengers(QDate::currentDate().addDays(-730)), 1);
    const QJsonObject t = get(pnr);
    EXPECT_EQ(field(t, "name"), QString());
    EXPECT_EQ(field(t, "id"), QString());
    EXPECT_EQ(field(t, "phone"), QString());
    // The fare and the branch stay readable, so the sale can still be accounted for without its
    // passenger.
    EXPECT_EQ(t.value(QLatin1String("fare")).toInt(), 450);
    EXPECT_EQ(t.value(QLatin1String("branch")).toString(), QStringLiteral("Tokat"));
    // A ticket already emptied is not counted again, so the call can be repeated.
    EXPECT_EQ(office.forgetPassengers(QDate::currentDate().addDays(-730)), 0);
}

TEST_F(TicketTest, TheTicketDocumentReadsBackAndItsQrCodeHoldsThePnr)
{
    // The departure time expected on the document comes from this trip.
    addTrip(kLine, kTrip, QTime(21, 45));
    const QString pnr = sell(saleParams(21, passenger(QStringLiteral("Ayşe Yılmaz"), kValidId)))
                            .value(QLatin1String("pnr"))
                            .toString();
    // Asks the server for the document each time it is called, and each call counts as a print:
    // the two calls in this test give the 2 checked at the end.
    const auto document = [&](const QString &name) {
        const QJsonObject doc
            = c->call(QStringLiteral("tickets.document"), {{QStringLiteral("pnr"), pnr}})
                  .toObject();
        EXPECT_EQ(doc.value(QLatin1String("contentType")).toString(),
                  QStringLiteral("application/pdf"));
        const QString file = QDir(store.scratch()).filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The PDF travels as base64 text inside the JSON answer and has to be decoded before the
        // outside tools can read it.
        f.write(QByteArray::fromBase64(doc.value(QLatin1String("pdf")).toString().toLatin1()));
        // Closing writes out what is still buffered, so the tools find the whole file.
        f.close();
        return file;
    };
    const QString first = document(QStringLiteral("first.pdf"));
    // The dash sends the text to standard output, which run() returns.
    const QString text = run(QStringLiteral("pdftotext"), {first, QStringLiteral("-")});
    for (const QString &expected :
         {QStringLiteral("PNR: ") + pnr, QStringLiteral("Ayşe Yılmaz"),
          QStringLiteral("T.C. *******0146"), QStringLiteral("Tokat - Ankara"),
          QStringLiteral("Kalkış: 21:45"), QStringLiteral("Koltuk: 21"),
          QStringLiteral("Ücret: 450 TL"), QStringLiteral("Satan şube: Tokat"),
          day.toString(QStringLiteral("dd.MM.yyyy"))})
        EXPECT_TRUE(text.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(text);
    // Tokat sold the ticket and may read the number whole, yet the printed document carries only
    // the masked form.
    EXPECT_FALSE(text.contains(kValidId));
    // A5 is 148 x 210 mm. At 72 points to the inch that gives 419.5 x 595.3, rounded to 420 x 595.
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {first})
                    .contains(QStringLiteral("Page size:       420 x 595 pts (A5)")));
    EXPECT_FALSE(text.contains(QStringLiteral("MÜKERRER")));
    const QString picture = QDir(store.scratch()).filePath(QStringLiteral("page"));
    // zbarimg reads pictures, so the page is drawn at 150 dots per inch first. With -singlefile
    // the name gets no page number, just .png.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), first, picture});
    EXPECT_EQ(run(QStringLiteral("zbarimg"),
                  {QStringLiteral("-q"), QStringLiteral("--raw"), picture + QStringLiteral(".png")})
                  .trimmed(),
              pnr);
    // A second print says so; a receipt roll is 80 mm wide.
    writeIni("[bilet]\nkagit=rulo\n");
    const QString second = document(QStringLiteral("second.pdf"));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {second, QStringLiteral("-")})
                    .contains(QStringLiteral("MÜKERRER")));
    const QString info = run(QStringLiteral("pdfinfo"), {second});
    // 80 / 25.4 * 72 is 226.8, shown as 227. The height after the x is left unchecked.
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       227 x")))
        << qPrintable(info); // 80 mm
    EXPECT_EQ(get(pnr).value(QLatin1String("prints")).toInt(), 2);
}

TEST_F(TicketTest, AStoreOfThePreviousVersionIsUpgradedOnceAndANewerOneIsRefused)
{
    // What the previous yol made: the seat takers but no tickets and no version.
    const QString on = store.isPostgres() ? QStringLiteral(" ON durum") : QString();
    // PostgreSQL wants the table named when a trigger is dropped, hence the added text there;
    // elsewhere it stays empty.
    store.exec({QStringLiteral("DROP TRIGGER durum_bilet_sil") + on,
                QStringLiteral("DROP TRIGGER durum_bilet_tasi") + on,
                QStringLiteral("DROP TABLE bilet"), QStringLiteral("DROP TABLE surum"),
                QStringLiteral("DROP TABLE oturum")});
    // A seat taken before the upgrade, which must still be there afterwards.
    store.addSeat(day, kLine, kTrip, 1);
    // The surum table is gone, so the version has to be told without it.
    EXPECT_EQ(tables::version(store.db()), 2);
    try {
        c->createObject();
        // Reached only if createObject() does not throw, so being served at all fails the test.
        ADD_FAILURE() << "a workstation was served by an old store";
    } catch (const client::Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("yol upgrade"))) << qPrintable(e.message());
    }
    // upgrade() returns the names of what it made, in order. A second call finds nothing left to
    // do and returns an empty list.
    EXPECT_EQ(tables::upgrade(store.db()),
              (QStringList{"bilet", "bilet_satis", "bilet_iptal", "bilet_hat", "oturum"}));
    EXPECT_EQ(tables::version(store.db()), tables::kStoreVersion);
    EXPECT_EQ(tables::upgrade(store.db()), QStringList());
    EXPECT_EQ(store.rows(QStringLiteral("durum")).size(), 1);
    // The triggers came with it.
    const QString pnr = sell(saleParams(2, passenger(QStringLiteral("Ali Veli"), kValidId)))
                            .value(QLatin1String("pnr"))
                            .toString();
    // The record is deleted directly in the store, past the server, so only a trigger can have set
    // the ticket to iptal.
    store.db().exec(QStringLiteral("DELETE FROM durum WHERE koltuk=2")).finish();
    EXPECT_EQ(get(pnr).value(QLatin1String("state")).toString(), QStringLiteral("iptal"));
    // A store a newer program made is left alone.
    store.db()
        .exec(QStringLiteral("UPDATE surum SET surum=?"), {tables::kStoreVersion + 1})
        .finish();
    // One above kStoreVersion is enough to count as newer, and upgrade() then throws instead of
    // returning a list.
    EXPECT_THROW(tables::upgrade(store.db()), db::Error);
    try {
        // The same client that was refused for the old store is now refused with another message,
        // so the two cases can be told apart.
        c->createObject();
        ADD_FAILURE() << "a workstation was served by a newer store";
    } catch (const client::Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer than this program")))
            << qPrintable(e.message());
    }
}

TEST_F(TicketTest, SeyahatSellsFindsPrintsAndCancelsTickets)
{
    const QStringList connect{QStringLiteral("--url"), url.toString(), QStringLiteral("--branch"),
                              QStringLiteral("Tokat")};
    const QString pnr
        = run(QStringLiteral(SEYAHAT_BINARY),
              connect
                  + QStringList{QStringLiteral("sell"), QStringLiteral("3"), QStringLiteral("30"),
                                QStringLiteral("22"), QStringLiteral("--date"),
                                day.toString(Qt::ISODate), QStringLiteral("--name"),
                                QStringLiteral("Ali Veli"), QStringLiteral("--id"), kValidId,
                                QStringLiteral("--fare"), QStringLiteral("400")})
              .trimmed();
    // If the sale failed, run() would return its error text. Stopping here keeps that text from
    // being used as a PNR below.
    ASSERT_TRUE(tickets::isPnrShaped(pnr)) << qPrintable(pnr);
    // The 400 comes from the --fare option and is read back through the server.
    EXPECT_EQ(get(pnr).value(QLatin1String("fare")).toInt(), 400);
    const QString found = run(QStringLiteral(SEYAHAT_BINARY),
                              connect + QStringList{QStringLiteral("find"), kValidId});
    // The ID number is whole here because the command logs in as Tokat, which sold the ticket.
    EXPECT_TRUE(found.contains(
        pnr + QStringLiteral("  ") + day.toString(Qt::ISODate)
        + QStringLiteral("  line 3 trip 30 seat 22  satildi  Ali Veli  10000000146")))
        << qPrintable(found);
    const QString file = QDir(store.scratch()).filePath(QStringLiteral("cli.pdf"));
    EXPECT_EQ(
        run(QStringLiteral(SEYAHAT_BINARY),
            connect + QStringList{QStringLiteral("ticket"), pnr, QStringLiteral("--pdf"), file}),
        file + QStringLiteral(" written\n"));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(pnr));
    const QString cancelled
        = run(QStringLiteral(SEYAHAT_BINARY), connect + QStringList{QStringLiteral("cancel"), pnr});
    EXPECT_TRUE(cancelled.contains(QStringLiteral("State: iptal"))) << qPrintable(cancelled);
    EXPECT_TRUE(cancelled.contains(QStringLiteral(" by Tokat"))) << qPrintable(cancelled);
    const QString again
        = run(QStringLiteral(SEYAHAT_BINARY), connect + QStringList{QStringLiteral("cancel"), pnr});
    // run() puts the exit code in front of the error text when a program fails, so one comparison
    // covers both.
    EXPECT_EQ(again, QStringLiteral("exit 1: seyahat: Bu bilet iptal edilmiş\n"));
    // Cancelling removed the seat's record, while the ticket itself stays: the second attempt
    // found it and knew it was cancelled.
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
}

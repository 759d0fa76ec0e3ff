// Tickets through the real client: the sale with its passenger, the rules of the input, the
// seat record and its ticket together, cancellation by every writer, reservations and lapses.

#include "ticketfixture.h"

// Drives the ticket calls through a connected client, then checks both the answer and the rows
// left in durum (seat records), koltuk_sube (who took them) and bilet (tickets). Sales expected to
// pass go through sell, which hands back the ticket as JSON; calls expected to fail go through
// refusal, which gives the error as one string of code, field and message. Where a record has to
// change outside a ticket call, the tests write through store or Datamod, or send a tedarikdurum
// update, and read the ticket again with get. The fixture's client c acts as the branch Tokat;
// rival branches connect under their own names.
TEST_F(TicketTest, ASaleWithItsPassengerWritesTheSeatRecordAndTheTicket)
{
    // Each case pairs what the clerk types with the form the ticket must hold. The passport "c
    // 01x00t47" loses its space and becomes "C01X00T47", and "de" becomes "DE". Phones end up as
    // bare digits with a country code: "+49 (30) 1234-5678" gives 493012345678, while "0532 000 00
    // 01" drops its leading 0 and "532 000 00 02" lacks one, yet both gain 90.
    const struct
    {
        int seat;
        QJsonObject extra; // laid over the sale's parameters
        QJsonObject passenger;
        // An empty string here means the ticket carries no such value. The reservation in case 3
        // has neither ID nor nationality, whereas a T.C. number brings the nationality TR with it
        // although the passenger gave none.
        const char *state, *cins, *idKind, *id, *nationality, *phone;
        // Cases 1 and 3 name no fare of their own and expect 450. Case 4 sends 0 and must get 0
        // back, so an explicit zero is a real fare and may not be treated as absent.
        int fare;
    } cases[] = {
        {1,
         {},
         passenger(QStringLiteral("Ayşe Yılmaz-Öztürk"), kValidId),
         "satildi",
         "erkek",
         "tc",
         "10000000146",
         "TR",
         "",
         450},
        {2,
         {{QStringLiteral("fare"), 300}},
         QJsonObject{{QStringLiteral("name"), QStringLiteral("Hans O'Brien Jr.")},
                     {QStringLiteral("passport"), QStringLiteral("c 01x00t47")},
                     {QStringLiteral("nationality"), QStringLiteral("de")},
                     {QStringLiteral("sex"), QStringLiteral("kadin")},
                     {QStringLiteral("phone"), QStringLiteral("+49 (30) 1234-5678")}},
         "satildi",
         "kadin",
         "pasaport",
         "C01X00T47",
         "DE",
         "493012345678",
         300},
        {3,
         {{QStringLiteral("reserve"), true}},
         passenger(QStringLiteral("Mehmet Demir"), {}, QStringLiteral("0532 000 00 01")),
         "siparis",
         "erkek",
         "",
         "",
         "",
         "905320000001",
         450},
        {4,
         {{QStringLiteral("fare"), 0}},
         passenger(QStringLiteral("Zeynep Kaya"), kOtherValidId, QStringLiteral("532 000 00 02")),
         "satildi",
         "erkek",
         "tc",
         "12345678950",
         "TR",
         "905320000002",
         0},
    };
    QStringList pnrs;
    for (const auto &k : cases) {
        QJsonObject params = saleParams(k.seat, k.passenger);
        // QJsonObject::insert replaces a key that is already there, so a case's value wins over
        // the one saleParams may have set.
        for (auto it = k.extra.begin(); it != k.extra.end(); ++it)
            params.insert(it.key(), it.value());
        const QJsonObject t = sell(params);
        SCOPED_TRACE(k.seat);
        const QString pnr = t.value(QLatin1String("pnr")).toString();
        // A PNR is eight characters from a set of 25 that leaves out B, I, L, O, S, Z, 0, 1, 2, 5
        // and 8, so that pairs such as O and 0 or S and 5 cannot be confused when it is read aloud
        // or copied.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[ACDEFGHJKMNPQRTUVWXY34679]{8}$"))
                        .match(pnr)
                        .hasMatch())
            << qPrintable(pnr);
        pnrs << pnr;
        EXPECT_EQ(t.value(QLatin1String("state")).toString(), QLatin1String(k.state));
        EXPECT_EQ(t.value(QLatin1String("seat")).toInt(), k.seat);
        EXPECT_EQ(t.value(QLatin1String("fare")).toInt(), k.fare);
        EXPECT_EQ(t.value(QLatin1String("branch")).toString(), QStringLiteral("Tokat"));
        // The selling branch sees the passenger's data in full.
        EXPECT_FALSE(t.value(QLatin1String("masked")).toBool());
        EXPECT_EQ(field(t, "sex"), QLatin1String(k.cins));
        EXPECT_EQ(field(t, "idKind"), QLatin1String(k.idKind));
        EXPECT_EQ(field(t, "id"), QLatin1String(k.id));
        EXPECT_EQ(field(t, "nationality"), QLatin1String(k.nationality));
        EXPECT_EQ(field(t, "phone"), QLatin1String(k.phone));
        // Reading the ticket back must give the very object the sale answered, field for field, so
        // a value that was only echoed and not stored would show up here.
        EXPECT_EQ(get(pnr), t);
    }
    // Building a set drops duplicates, so a size of 4 proves that the four sales got four
    // different PNRs.
    EXPECT_EQ(QSet<QString>(pnrs.begin(), pnrs.end()).size(), 4);
    // The seat records as every other reader sees them, and who took them.
    EXPECT_EQ(store.rows(QStringLiteral("durum")),
              (QStringList{day.toString(Qt::ISODate) + "|3|30|satildi|erkek|1|Tokat",
                           day.toString(Qt::ISODate) + "|3|30|satildi|kadin|2|Tokat",
                           day.toString(Qt::ISODate) + "|3|30|siparis|erkek|3|Tokat",
                           day.toString(Qt::ISODate) + "|3|30|satildi|erkek|4|Tokat"}));
    EXPECT_EQ(count(QStringLiteral("koltuk_sube")), 4);
    EXPECT_EQ(ticketColumn("adi"), (QStringList{"Ayşe Yılmaz-Öztürk", "Hans O'Brien Jr.",
                                                "Mehmet Demir", "Zeynep Kaya"}));
}

// Every message is compared whole, because the code and field before the colon and the Turkish
// text after it are all part of what the client receives. The counts at the end cover all cases
// together: one row left by a single refused sale is enough to fail them.
TEST_F(TicketTest, EachRuleOfTheInputIsRefusedWithItsMessageAndNothingIsWritten)
{
    const QString badId = QStringLiteral("invalid id: T.C. kimlik numarası geçersiz");
    // The bounds are tested from just outside: one letter is under the minimum of 2, and 61
    // letters are one over the maximum of 60. "R2 D2" has a good length and fails on its digits.
    const QString badName
        = QStringLiteral("invalid name: Yolcu adı 2 ile 60 karakter arasında olmalı; "
                         "yalnızca harf, boşluk, kesme işareti, tire ve nokta içerebilir");
    const QString badPhone
        = QStringLiteral("invalid phone: Telefon numarası geçersiz: ülke koduyla yazınız "
                         "(ör. +90 532 000 00 00)");
    // Nothing is rounded or converted: 12.5 is refused rather than cut to 12, and the text "12" is
    // refused although it spells a whole number.
    const QString badFare
        = QStringLiteral("invalid fare: Ücret sıfır ya da pozitif bir tam sayı olmalıdır");
    // Two letters are not enough. "XX" has the right shape but names no country, and gets the same
    // message as the three letters of "DEU".
    const QString badCountry
        = QStringLiteral("invalid nationality: Uyruk iki harfli bir ülke kodu olmalıdır (ör. DE)");
    const auto withPassport = [](const char *number, const char *nationality) {
        QJsonObject p{{QStringLiteral("name"), QStringLiteral("Anna Berg")},
                      {QStringLiteral("passport"), QLatin1String(number)}};
        // A null nationality leaves the key out of the object altogether, which is what must lead
        // to the "missing" message; a value that is present but wrong leads to "invalid".
        if (nationality)
            p.insert(QStringLiteral("nationality"), QLatin1String(nationality));
        return p;
    };
    // Some cases come close to being valid. 10000000147 differs from the valid 10000000146 in its
    // last digit only, and the Arabic-Indic case spells that same valid number in other digits,
    // which a test for Unicode digits would let through. The missing-value cases depend on the
    // kind of sale: a sale needs an ID or passport, a reservation needs a phone even when an ID is
    // given.
    const struct
    {
        const char *what;
        QJsonObject passenger;
        QJsonObject extra;
        QString expected;
    } cases[] = {
        {"wrong check digit 10",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("10000000156")),
         {},
         badId},
        {"wrong check digit 11",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("10000000147")),
         {},
         badId},
        {"leading 0",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("01000000146")),
         {},
         badId},
        {"10 digits",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("1000000014")),
         {},
         badId},
        {"12 digits",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("100000001460")),
         {},
         badId},
        {"letters",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("1000000014a")),
         {},
         badId},
        {"Arabic-Indic digits",
         passenger(QStringLiteral("Ali Veli"), QStringLiteral("١٠٠٠٠٠٠٠١٤٦")),
         {},
         badId},
        {"no ID for a sale",
         passenger(QStringLiteral("Ali Veli"), {}),
         {},
         QStringLiteral(
             "missing id: Satış için yolcunun T.C. kimlik ya da pasaport numarası gereklidir")},
        {"no phone for a reservation",
         passenger(QStringLiteral("Ali Veli"), kValidId),
         {{QStringLiteral("reserve"), true}},
         QStringLiteral("missing phone: Rezervasyon için yolcunun telefonu gereklidir")},
        {"passport without nationality",
         withPassport("C01X00T47", nullptr),
         {},
         QStringLiteral("missing nationality: Pasaport numarası için uyruk (iki harfli ülke kodu) "
                        "gereklidir")},
        {"nationality of three letters", withPassport("C01X00T47", "DEU"), {}, badCountry},
        {"no such country", withPassport("C01X00T47", "XX"), {}, badCountry},
        {"passport too short",
         withPassport("C01", "DE"),
         {},
         QStringLiteral(
             "invalid passport: Pasaport numarası 5 ile 20 arasında harf ve rakamdan oluşmalıdır")},
        {"one letter", passenger(QStringLiteral("A"), kValidId), {}, badName},
        {"digits in the name", passenger(QStringLiteral("R2 D2"), kValidId), {}, badName},
        {"61 letters", passenger(QString(61, u'a'), kValidId), {}, badName},
        {"phone with letters",
         passenger(QStringLiteral("Ali Veli"), kValidId, QStringLiteral("0532 ABC")),
         {},
         badPhone},
        {"phone too short",
         passenger(QStringLiteral("Ali Veli"), kValidId, QStringLiteral("12345")),
         {},
         badPhone},
        {"negative fare",
         passenger(QStringLiteral("Ali Veli"), kValidId),
         {{QStringLiteral("fare"), -1}},
         badFare},
        {"fraction fare",
         passenger(QStringLiteral("Ali Veli"), kValidId),
         {{QStringLiteral("fare"), 12.5}},
         badFare},
        {"fare as text",
         passenger(QStringLiteral("Ali Veli"), kValidId),
         {{QStringLiteral("fare"), QStringLiteral("12")}},
         badFare},
    };
    for (const auto &k : cases) {
        // All cases ask for the same seat, which works because a refused sale must leave it free;
        // if one were wrongly accepted, later cases could meet a taken seat as well.
        QJsonObject params = saleParams(5, k.passenger);
        for (auto it = k.extra.begin(); it != k.extra.end(); ++it)
            params.insert(it.key(), it.value());
        EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), params), k.expected) << k.what;
    }
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
    EXPECT_EQ(count(QStringLiteral("bilet")), 0);
    EXPECT_EQ(count(QStringLiteral("koltuk_sube")), 0);
}

// Calls the check directly, without a sale around it. The tenth digit is seven times the sum of
// digits 1, 3, 5, 7 and 9, less the sum of digits 2, 4, 6 and 8, modulo 10; the eleventh is the
// sum of the first ten modulo 10.
TEST_F(TicketTest, TurkishIdNumbersPassOnlyWithTheirCheckDigits)
{
    // For 12345678950 the odd places add up to 25 and the even ones to 20, so 25*7-20=155 gives 5,
    // and the first ten digits add up to 50, giving 0. For 10000000078 the tenth digit is 7 and
    // the eleventh 1+7=8. Eleven zeros satisfy both sums, so only the rule against a leading 0
    // turns them down.
    const struct
    {
        const char *number;
        bool valid;
    } cases[] = {
        {"10000000146", true},  {"12345678950", true},
        {"10000000078", true},  {"10000000145", false},
        {"10000000136", false}, {"00000000000", false},
        {"1000000014", false},  {"100000001460", false},
        {"1000000014x", false}, {"", false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(tickets::isTurkishId(QLatin1String(k.number)), k.valid) << k.number;
}

// Shows that the seat record, its taker and the ticket stand or fall together: a failure on the
// last of the three writes must undo the two before it.
TEST_F(TicketTest, AFailureAfterTheSeatRecordIsWrittenLeavesNeitherSeatNorTicket)
{
    // The store fails the ticket's insert, after the seat record and its taker are written.
    if (store.isPostgres())
        store.exec(
            {QStringLiteral("CREATE FUNCTION bilet_fail() RETURNS trigger LANGUAGE plpgsql AS $$"
                            " BEGIN RAISE EXCEPTION 'disk full'; END $$"),
             QStringLiteral("CREATE TRIGGER bilet_fail BEFORE INSERT ON bilet FOR EACH ROW"
                            " EXECUTE FUNCTION bilet_fail()")});
    else
        store.exec({QStringLiteral("CREATE TRIGGER bilet_fail BEFORE INSERT ON bilet"
                                   " BEGIN SELECT RAISE(ABORT, 'disk full'); END")});
    const QString answer = refusal(QStringLiteral("tickets.sell"),
                                   saleParams(7, passenger(QStringLiteral("Ali Veli"), kValidId)));
    // Only the start is compared, because the rest of the message depends on the database. The
    // field before the colon is empty: no single input is to blame.
    EXPECT_TRUE(answer.startsWith(QLatin1String("store :"))) << qPrintable(answer);
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
    EXPECT_EQ(count(QStringLiteral("koltuk_sube")), 0);
    EXPECT_EQ(count(QStringLiteral("bilet")), 0);
}

// Runs the same checks after four ways of removing a seat record, three of which know nothing of
// tickets. The ticket must therefore follow from the record's deletion itself and not from code
// inside tickets.cancel.
TEST_F(TicketTest, ASeatRecordDeletedByAnyWriterCancelsItsTicketWithTimeAndWho)
{
    const QString date = day.toString(Qt::ISODate);
    const struct
    {
        const char *writer;
        std::function<void(const QString &pnr, int seat)> release;
        // The client's branch is named when the deletion comes through its connection; a deletion
        // made directly on the store or by a Datamod query is put down to Merkez.
        const char *by;
    } cases[] = {
        {"tickets.cancel",
         [&](const QString &pnr, int) {
             c->call(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}});
         },
         "Tokat"},
        {"the workstation's release",
         [&](const QString &, int seat) {
             const int object = c->createObject();
             const int p = c->provider(object, QStringLiteral("tedarikdurum"));
             // A delete in an update packet carries the record's former values in "original", so
             // these must describe the seat just sold, including its state, sex and branch.
             const QJsonObject original{{QStringLiteral("Tarih"), date},
                                        {QStringLiteral("Hat"), kLine},
                                        {QStringLiteral("Sefer"), kTrip},
                                        {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                        {QStringLiteral("Cins"), QStringLiteral("erkek")},
                                        {QStringLiteral("Koltuk"), seat},
                                        {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
             const QJsonObject r
                 = c->applyUpdates(p,
                                   {QJsonObject{{QStringLiteral("state"), QStringLiteral("delete")},
                                                {QStringLiteral("original"), original}}},
                                   0);
             // Without this check a rejected release would surface only later, as a ticket that is
             // still sold.
             EXPECT_EQ(errors(r), QStringList());
             c->releaseObject(object);
         },
         "Tokat"},
        {"the head office's windows or Belvika",
         [&](const QString &, int seat) {
             store.db().exec(QStringLiteral("DELETE FROM durum WHERE koltuk=?"), {seat}).finish();
         },
         "Merkez"},
        {"a trip's deletion",
         [&](const QString &, int) {
             // The query is given a line and a trip but no seat, so it clears that trip's records
             // without being told which seat the ticket holds.
             Datamod->koltuksil->ParamByName(QStringLiteral("hat")).setValue(kLine);
             Datamod->koltuksil->ParamByName(QStringLiteral("sefer")).setValue(kTrip);
             Datamod->koltuksil->ExecSQL();
         },
         "Merkez"},
    };
    int seat = 10;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.writer);
        // The seat number goes up before it is used, so the cases take seats 11 to 14, and the
        // release below works on the seat just sold.
        const QString pnr
            = sell(saleParams(++seat, passenger(QStringLiteral("Ali Veli"), kValidId)))
                  .value(QLatin1String("pnr"))
                  .toString();
        // Qt::ISODate text carries whole seconds, so a cancellation at 12:00:00.700 may read back
        // as 12:00:00, before the moment it was made. The second of slack on either side absorbs
        // that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        k.release(pnr, seat);
        const QJsonObject t = get(pnr);
        EXPECT_EQ(t.value(QLatin1String("state")).toString(), QStringLiteral("iptal"));
        EXPECT_EQ(t.value(QLatin1String("cancelledBy")).toString(), QLatin1String(k.by));
        const QDateTime at
            = QDateTime::fromString(t.value(QLatin1String("cancelledAt")).toString(), Qt::ISODate);
        EXPECT_TRUE(at >= before && at <= QDateTime::currentDateTime().addSecs(1))
            << qPrintable(at.toString(Qt::ISODate));
        // The ticket stays; the seat is free to sell again.
        EXPECT_EQ(field(t, "name"), QStringLiteral("Ali Veli"));
        // A second cancellation is refused, not silently accepted, so the first time and branch
        // stay on the ticket.
        EXPECT_EQ(refusal(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}}),
                  QStringLiteral("not_active pnr: Bu bilet iptal edilmiş"));
        // Selling the seat again must create a new ticket with its own PNR instead of reviving the
        // cancelled one.
        EXPECT_NE(sell(saleParams(seat, passenger(QStringLiteral("Veli Ali"), kValidId)))
                      .value(QLatin1String("pnr")),
                  pnr);
        // Removes the record of the second sale, so that the next writer starts from an empty
        // durum.
        store.db().exec(QStringLiteral("DELETE FROM durum")).finish();
    }
}

// The counterpart of the cancellation test: deleting a seat record whose day is over is
// housekeeping, and the ticket must stay "satildi" with no cancellation time.
TEST_F(TicketTest, ThePurgeOfYesterdaysSeatRecordsLeavesTheirTickets)
{
    const QString pnr = sell(saleParams(8, passenger(QStringLiteral("Ali Veli"), kValidId)))
                            .value(QLatin1String("pnr"))
                            .toString();
    // The seat record moves to yesterday by the head office's hand, and its ticket with it.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // The date passes through the dialect because the stores keep dates in different forms. The
    // update has no condition, which is enough while durum holds this one record.
    store.db()
        .exec(QStringLiteral("UPDATE durum SET tarih=?"),
              {store.db().dialect().toStore(yesterday, db::FieldType::Date)})
        .finish();
    EXPECT_EQ(get(pnr).value(QLatin1String("date")).toString(), yesterday.toString(Qt::ISODate));
    // The result is the number of deleted records; 1 proves that the purge really met the seat
    // record, without which the unchanged ticket would prove nothing.
    EXPECT_EQ(Datamod->temizle->deleteWhere(QStringLiteral("Tarih"), yesterday), 1);
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
    const QJsonObject t = get(pnr);
    EXPECT_EQ(t.value(QLatin1String("state")).toString(), QStringLiteral("satildi"));
    EXPECT_TRUE(t.value(QLatin1String("cancelledAt")).isNull());
    EXPECT_EQ(refusal(QStringLiteral("tickets.cancel"), {{QStringLiteral("pnr"), pnr}}),
              QStringLiteral("past pnr: Günü geçmiş seferin bileti iptal edilemez"));
}

// The second buyer is refused on both paths to a seat, the ticket sale and the plain update of
// durum. One seat record and the first passenger's name alone must remain.
TEST_F(TicketTest, TwoWorkstationsSellingOneSeatMakeOneTicket)
{
    auto sivas = connectClient(QStringLiteral("Sivas"));
    sell(saleParams(9, passenger(QStringLiteral("Ali Veli"), kValidId)));
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"),
                      saleParams(9, passenger(QStringLiteral("Can Er"), kOtherValidId)),
                      sivas.get()),
              QStringLiteral("seat : Bu koltuk doludur"));
    // A plain seat sale of a ticket's seat is refused the same way.
    const int object = sivas->createObject();
    const QJsonObject r = sivas->applyUpdates(
        sivas->provider(object, QStringLiteral("tedarikdurum")),
        {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                     {QStringLiteral("values"),
                      QJsonObject{{QStringLiteral("Tarih"), day.toString(Qt::ISODate)},
                                  {QStringLiteral("Hat"), kLine},
                                  {QStringLiteral("Sefer"), kTrip},
                                  {QStringLiteral("Koltuk"), 9},
                                  {QStringLiteral("Durum"), QStringLiteral("satildi")}}}}},
        0);
    // Errors of an update packet begin with the position of the change that failed, here 0 for the
    // first and only one.
    EXPECT_EQ(errors(r), QStringList{QStringLiteral("0: Bu koltuk doludur")});
    EXPECT_EQ(count(QStringLiteral("durum")), 1);
    EXPECT_EQ(ticketColumn("adi"), QStringList{QStringLiteral("Ali Veli")});
}

TEST_F(TicketTest, NoSeatOfATripThatHasLeftIsSoldOnAnyPath)
{
    // Trip 31 left at midnight today; trip 32 leaves tomorrow but sales close two days before.
    addTrip(kLine, 31, QTime(0, 0));
    addTrip(kLine, 32, QTime(23, 0));
    QJsonObject left = saleParams(1, passenger(QStringLiteral("Ali Veli"), kValidId));
    left.insert(QStringLiteral("trip"), 31);
    // A departure at 00:00 today has passed at whatever hour the test runs, so the refusal does
    // not depend on the clock.
    left.insert(QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), left),
              QStringLiteral("seat : Bu sefer kalkmıştır"));
    // This one keeps the usual trip and moves only the date, so the day counts as well as the time
    // of departure.
    QJsonObject yesterday = saleParams(1, passenger(QStringLiteral("Ali Veli"), kValidId));
    yesterday.insert(QStringLiteral("date"),
                     QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), yesterday),
              QStringLiteral("seat : Bu sefer kalkmıştır"));
    const int object = c->createObject();
    const QJsonObject r = c->applyUpdates(
        c->provider(object, QStringLiteral("tedarikdurum")),
        {QJsonObject{
            {QStringLiteral("state"), QStringLiteral("insert")},
            {QStringLiteral("values"),
             QJsonObject{{QStringLiteral("Tarih"), QDate::currentDate().toString(Qt::ISODate)},
                         {QStringLiteral("Hat"), kLine},
                         {QStringLiteral("Sefer"), 31},
                         {QStringLiteral("Koltuk"), 1},
                         {QStringLiteral("Durum"), QStringLiteral("siparis")}}}}},
        0);
    EXPECT_EQ(errors(r), QStringList{QStringLiteral("0: Bu sefer kalkmıştır")});
    // 2880 minutes are 48 hours. Trip 32 leaves tomorrow at 23:00, at most 47 hours away even just
    // after midnight, so its sales are closed whenever the test runs. The message differs from
    // that of a trip that has left.
    writeIni("[satis]\nkapanis_dakika=2880\n");
    QJsonObject closing = saleParams(1, passenger(QStringLiteral("Ali Veli"), kValidId));
    closing.insert(QStringLiteral("trip"), 32);
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), closing),
              QStringLiteral("seat : Bu seferin satışı kapanmıştır"));
    writeIni("[satis]\nkapanis_dakika=0\n");
    // refusal really makes the call, so "accepted" also means that the seat is now sold; that sale
    // is the single record counted below. The new setting applies without a new connection.
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), closing), QStringLiteral("accepted"));
    EXPECT_EQ(count(QStringLiteral("durum")), 1);
}

// Turns a reservation into a sale by sending its PNR along with the sale. Both refused attempts
// come first, and the reservation must survive them for the last one to succeed.
TEST_F(TicketTest, SellingAReservationToItsPassengerKeepsThePnr)
{
    QJsonObject reserve
        = saleParams(12, passenger(QStringLiteral("Ali Veli"), {}, QStringLiteral("05320000001")));
    reserve.insert(QStringLiteral("reserve"), true);
    const QString pnr = sell(reserve).value(QLatin1String("pnr")).toString();
    QJsonObject wrongSeat = saleParams(13, passenger(QStringLiteral("Ali Veli"), kValidId));
    wrongSeat.insert(QStringLiteral("pnr"), pnr);
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), wrongSeat),
              QStringLiteral("not_reserved pnr: Bu PNR bu koltuğun rezervasyonu değil"));
    auto amasya = connectClient(QStringLiteral("Amasya"));
    QJsonObject buy = saleParams(12, passenger(QStringLiteral("Ali Veli"), kValidId));
    // The PNR is accepted in lower case, and the ticket still answers with its original spelling.
    buy.insert(QStringLiteral("pnr"), pnr.toLower());
    EXPECT_EQ(refusal(QStringLiteral("tickets.sell"), buy, amasya.get()),
              QStringLiteral("forbidden : Bu koltuk kaydını yalnızca onu alan şube ya da seferin "
                             "kalktığı şube değiştirebilir"));
    const QJsonObject sold = sell(buy);
    EXPECT_EQ(sold.value(QLatin1String("pnr")).toString(), pnr);
    EXPECT_EQ(sold.value(QLatin1String("state")).toString(), QStringLiteral("satildi"));
    EXPECT_EQ(field(sold, "id"), kValidId);
    // The purchase gave no phone, so this one comes from the reservation: data already on the
    // ticket is kept when the sale leaves it out.
    EXPECT_EQ(field(sold, "phone"), QStringLiteral("905320000001"));
    // One record in durum and one in bilet show that the reservation was changed in place, not
    // joined by a second row.
    EXPECT_EQ(store.rows(QStringLiteral("durum")),
              QStringList{day.toString(Qt::ISODate) + "|3|30|satildi|erkek|12|Tokat"});
    EXPECT_EQ(count(QStringLiteral("bilet")), 1);
}

TEST_F(TicketTest, ALapsedReservationsTicketSaysItLapsed)
{
    // A trip leaving in ten minutes; reservations lapse thirty minutes before.
    const QDateTime leaves = QDateTime::currentDateTime().addSecs(600);
    addTrip(kLine, 33, leaves.time());
    QJsonObject reserve
        = saleParams(14, passenger(QStringLiteral("Ali Veli"), {}, QStringLiteral("05320000001")));
    reserve.insert(QStringLiteral("reserve"), true);
    reserve.insert(QStringLiteral("trip"), 33);
    reserve.insert(QStringLiteral("date"), leaves.date().toString(Qt::ISODate));
    const QString pnr = sell(reserve).value(QLatin1String("pnr")).toString();
    seatrules::ReservationLapse lapse(30);
    // The sweep returns how many reservations it ended.
    EXPECT_EQ(lapse.sweep(), 1);
    const QJsonObject t = get(pnr);
    EXPECT_EQ(t.value(QLatin1String("state")).toString(), QStringLiteral("suresi_doldu"));
    // A lapse has a time but nobody behind it, which together with its own state sets it apart
    // from a cancellation by a branch.
    EXPECT_TRUE(t.value(QLatin1String("cancelledBy")).isNull());
    EXPECT_FALSE(t.value(QLatin1String("cancelledAt")).isNull());
}

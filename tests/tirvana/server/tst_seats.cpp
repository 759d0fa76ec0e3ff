// No seat is sold twice: what the server refuses and what it lets through, on one server.

#include "serverfixture.h"

#include "Tirvana/data/Dataunit.h"

namespace {

// Expected errors put the row's position in its delta before this text, counted from 0, so a
// refused second row reads "1: Bu koltuk doludur".
const QString kTaken = QStringLiteral("Bu koltuk doludur");

// Gives a complete record, because the same object serves as the values of an insert and as the
// original of a delete or update. The default place and Cins match what store.addSeat writes when
// it isn't told otherwise, so seat(today, 3, 30, 9) also describes a row stored that way.
QJsonObject seat(const QDate &day, int hat, int sefer, int koltuk,
                 const QString &yer = QStringLiteral("Tokat"))
{
    return {{QStringLiteral("Tarih"), day.toString(Qt::ISODate)},
            {QStringLiteral("Hat"), hat},
            {QStringLiteral("Sefer"), sefer},
            {QStringLiteral("Durum"), QStringLiteral("satildi")},
            {QStringLiteral("Cins"), QStringLiteral("erkek")},
            {QStringLiteral("Koltuk"), koltuk},
            {QStringLiteral("Alindigi_yer"), yer}};
}

QJsonObject insert(const QJsonObject &values)
{
    return {{QStringLiteral("state"), QStringLiteral("insert")}, {QStringLiteral("values"), values}};
}

// Carries only the original, which has to name the record in full: without Tarih the server
// refuses the row.
QJsonObject remove(const QJsonObject &original)
{
    return {{QStringLiteral("state"), QStringLiteral("delete")}, {QStringLiteral("original"), original}};
}

// Gives each test one connected client holding one server object. Rows put in through store go
// straight to the database, past the seat rule, while rows sent through c are checked by the
// server.
class SeatTest : public ServerTest
{
protected:
    // The base fixture is built first, so the store and the server are there to be used here. Both
    // lines leave from Tokat, which lets a case change the line and nothing else.
    SeatTest()
    {
        // The seats below are written by the head office; Tokat may change them as the
        // branch the lines leave from.
        store.addLine(3, QStringLiteral("Tokat"));
        store.addLine(4, QStringLiteral("Tokat"));
        c = connectClient();
        object = c->createObject();
    }

    // The handle belongs to the fixture's one object, so the providers a test uses share that
    // object.
    int provider(const QString &name) { return c->provider(object, name); }

    // Every seat record, stored order, as "date/line/trip/seat/place".
    QStringList stored()
    {
        // Reads the table itself and not a provider's packet, so a test sees what was really
        // written. In rowid order an updated record keeps its place, which the expected lists
        // after a move rely on.
        QSqlQuery q = store.db().exec(QStringLiteral(
            "SELECT tarih, hat, sefer, koltuk, alindigi_yer FROM durum ORDER BY rowid"));
        QStringList out;
        // The stored date goes through the dialect and comes out in ISO form, the form row() also
        // writes; otherwise the two texts could not be compared.
        while (q.next())
            out << QStringLiteral("%1/%2/%3/%4/%5")
                       .arg(store.db().dialect().fromStore(q.value(0), db::FieldType::Date).toDate().toString(Qt::ISODate))
                       .arg(q.value(1).toInt()).arg(q.value(2).toInt()).arg(q.value(3).toInt())
                       .arg(q.value(4).toString());
        q.finish();
        return out;
    }

    // Must keep the same format as stored(): row(day, 3, 30, 17, "Tokat") ends in
    // "/3/30/17/Tokat". The place is read as Latin-1, so pass plain ASCII names.
    QString row(const QDate &day, int hat, int sefer, int koltuk, const char *yer)
    {
        return QStringLiteral("%1/%2/%3/%4/%5").arg(day.toString(Qt::ISODate)).arg(hat).arg(sefer)
            .arg(koltuk).arg(QLatin1String(yer));
    }

    // Being a member of the derived class, the client is destroyed before the store and the rest
    // of the base fixture.
    std::unique_ptr<client::SeyahatClient> c;
    int object = 0;
};

// Each case differs from the sold seat in one part of the key (date, line, trip or seat), which
// shows that all four together decide whether a seat is taken.
TEST_F(SeatTest, ASoldSeatIsRefusedThroughEitherProviderAndOthersAreNot)
{
    store.addSeat(today, 3, 30, 17);
    struct Case { const char *what; QJsonObject values; bool refused; };
    const Case cases[] = {
        {"the same seat", seat(today, 3, 30, 17), true},
        {"another seat", seat(today, 3, 30, 18), false},
        {"another day", seat(today.addDays(1), 3, 30, 17), false},
        {"another trip", seat(today, 3, 31, 17), false},
        {"the same trip number on another line", seat(today, 4, 30, 17), false},
    };
    for (const char *name : {"tedarikdurum", "tedariksefer"}) {
        const int p = provider(QLatin1String(name));
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + k.what);
            // Taken anew for each case, so the check compares with the table just before this one
            // insert.
            const QStringList before = stored();
            // The last argument is the number of errors allowed; with 0 a single refused row
            // undoes the delta.
            const QJsonObject result = c->applyUpdates(p, {insert(k.values)}, 0);
            if (k.refused) {
                EXPECT_EQ(errors(result), QStringList{QStringLiteral("0: ") + kTaken});
                EXPECT_EQ(stored(), before);
            } else {
                EXPECT_TRUE(errors(result).isEmpty()) << qPrintable(errors(result).join(QLatin1Char('\n')));
                // The first insert is checked by the row count, the repeat by its error: the seat
                // just sold through this provider now blocks itself.
                EXPECT_EQ(stored().size(), before.size() + 1);
                // Sold now: the same again is refused.
                EXPECT_EQ(errors(c->applyUpdates(p, {insert(k.values)}, -1)),
                          QStringList{QStringLiteral("0: ") + kTaken});
                // Frees the seat again for the second provider. Left in place, seat 18 sold
                // through tedarikdurum would be refused in the tedariksefer pass, where the case
                // expects success.
                c->applyUpdates(p, {remove(k.values)}, 0);
            }
        }
    }
    // The results of the deletes above aren't looked at; this line is what proves they worked, as
    // only the seat stored at the start may remain.
    EXPECT_EQ(stored(), QStringList{row(today, 3, 30, 17, "Tokat")});
}

TEST_F(SeatTest, ARefusedRowCountsAgainstTheMaximumOfErrors)
{
    const int p = provider(QStringLiteral("tedarikdurum"));
    // The places a, b and c serve as marks that tell which of the rows was stored. Rows 0 and 1
    // both want seat 5, and row 2 wants a free one.
    const QJsonArray delta{insert(seat(today, 3, 30, 5, QStringLiteral("a"))),
                           insert(seat(today, 3, 30, 5, QStringLiteral("b"))),
                           insert(seat(today, 3, 30, 6, QStringLiteral("c")))};
    // No room for an error: the whole delta is undone.
    EXPECT_EQ(errors(c->applyUpdates(p, delta, 0)), QStringList{QStringLiteral("1: ") + kTaken});
    // Row 0 was fine by itself but goes with the rest. The empty table also lets the same delta be
    // sent again below with the same single conflict.
    EXPECT_TRUE(stored().isEmpty());
    // Room for it: only the second sale of seat 5 is lost.
    EXPECT_EQ(errors(c->applyUpdates(p, delta, 1)), QStringList{QStringLiteral("1: ") + kTaken});
    EXPECT_EQ(stored(), (QStringList{row(today, 3, 30, 5, "a"), row(today, 3, 30, 6, "c")}));
}

// Rows are applied in the order of the delta, and each is checked against what the earlier ones
// left behind.
TEST_F(SeatTest, ADeltaMaySellASeatItFreesFirst)
{
    store.addSeat(today, 3, 30, 9);
    const int p = provider(QStringLiteral("tedariksefer"));
    // tedariksefer serves the seats of one line and trip, so both parameters are set before the
    // fetch.
    c->setParams(p, {{QStringLiteral("hat"), 3}, {QStringLiteral("sefer"), 30}});
    const QJsonArray rows = c->getRecords(p).value(QLatin1String("rows")).toArray();
    ASSERT_EQ(rows.size(), 1);
    // The delete has to come first; with the two swapped, the insert would meet the record that
    // still holds seat 9.
    const QJsonArray delta{remove(seat(today, 3, 30, 9)), insert(seat(today, 3, 30, 9, QStringLiteral("Sivas")))};
    EXPECT_TRUE(errors(c->applyUpdates(p, delta, 0)).isEmpty());
    EXPECT_EQ(stored(), QStringList{row(today, 3, 30, 9, "Sivas")});
    // Freed in one delta and sold in the next, too.
    EXPECT_TRUE(errors(c->applyUpdates(p, {remove(seat(today, 3, 30, 9, QStringLiteral("Sivas")))}, 0)).isEmpty());
    EXPECT_TRUE(errors(c->applyUpdates(p, {insert(seat(today, 3, 30, 9, QStringLiteral("Amasya")))}, 0)).isEmpty());
    EXPECT_EQ(stored(), QStringList{row(today, 3, 30, 9, "Amasya")});
}

TEST_F(SeatTest, DuplicatesAlreadyStoredStayReadable)
{
    store.addSeat(today, 3, 30, 4);
    // Possible only because store writes past the server's check. Another Durum and Cins make the
    // two records distinguishable.
    store.addSeat(today, 3, 30, 4, QStringLiteral("siparis"), QStringLiteral("kadin"));
    const int p = provider(QStringLiteral("tedariksefer"));
    c->setParams(p, {{QStringLiteral("hat"), 3}, {QStringLiteral("sefer"), 30}});
    EXPECT_EQ(column(c->getRecords(p), QStringLiteral("Cins")),
              (QJsonArray{QStringLiteral("erkek"), QStringLiteral("kadin")}));
    // Two records already hold the seat, yet the refused row gives one error.
    EXPECT_EQ(errors(c->applyUpdates(p, {insert(seat(today, 3, 30, 4))}, 0)),
              QStringList{QStringLiteral("0: ") + kTaken});
    // The administration's seat query reads both, in stored order.
    Datamod->sefer->Close();
    // The parameters are set by position, line first and trip second, while the dataset is closed,
    // so that Open reads with the new values.
    Datamod->sefer->Params()[0].setValue(3);
    Datamod->sefer->Params()[1].setValue(30);
    Datamod->sefer->Open();
    ASSERT_EQ(Datamod->sefer->RecordCount(), 2);
    // The second record stored is the "siparis" one, so finding it last confirms the order.
    Datamod->sefer->Last();
    EXPECT_EQ(Datamod->seferDurum->AsString(), QStringLiteral("siparis"));
    EXPECT_EQ(count(QStringLiteral("durum")), 2);
}

} // namespace

TEST_F(SeatTest, AnUpdateMayNotMoveARecordOntoATakenSeat)
{
    store.addSeat(today, 3, 30, 9);
    store.addSeat(today, 3, 30, 10);
    const int p = provider(QStringLiteral("tedarikdurum"));
    // Sends one update with no error allowed and gives back the error list, which is empty when
    // the move went through.
    auto update = [&](const QJsonObject &original, const QJsonObject &changes) {
        return errors(c->applyUpdates(p, {QJsonObject{{QStringLiteral("state"), QStringLiteral("update")},
                                                      {QStringLiteral("original"), original},
                                                      {QStringLiteral("values"), changes}}}, 0));
    };
    struct Case { const char *what; QJsonObject original; QJsonObject changes; QStringList errors; };
    // The cases run in this order and build on each other: the second takes seat 9 to the next
    // day, the third moves 10 to 11, and the fourth needs the record on 11 to exist. The fourth
    // also shows that a record doesn't count as taking its own seat.
    const Case cases[] = {
        {"onto a sold seat", seat(today, 3, 30, 9), {{QStringLiteral("Koltuk"), 10}}, {"0: Bu koltuk doludur"}},
        {"onto that seat another day", seat(today, 3, 30, 9), {{QStringLiteral("Tarih"), today.addDays(1).toString(Qt::ISODate)}}, {}},
        {"onto a free seat", seat(today, 3, 30, 10), {{QStringLiteral("Koltuk"), 11}}, {}},
        {"staying on its seat", seat(today, 3, 30, 11), {{QStringLiteral("Alindigi_yer"), QStringLiteral("Sivas")}}, {}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(update(k.original, k.changes), k.errors) << k.what;
    EXPECT_EQ(stored(), (QStringList{row(today.addDays(1), 3, 30, 9, "Tokat"), row(today, 3, 30, 11, "Sivas")}));
}

namespace {

// The original finds the record and the values hold just the fields that change; the others keep
// what is stored.
QJsonObject update(const QJsonObject &original, const QJsonObject &changes)
{
    return {{QStringLiteral("state"), QStringLiteral("update")},
            {QStringLiteral("original"), original},
            {QStringLiteral("values"), changes}};
}

// Works on its own copy, so the record passed in stays whole.
QJsonObject without(QJsonObject values, const char *field)
{
    values.remove(QLatin1String(field));
    return values;
}

} // namespace

// Deltas that try to get around the seat rule, through either provider that writes seats.
TEST_F(SeatTest, NoDeltaSellsATakenSeat)
{
    const QDate next = today.addDays(1);
    store.addSeat(today, 3, 30, 9);
    store.addSeat(today, 3, 30, 10);
    store.addSeat(next, 3, 30, 10);
    store.addSeat(today, 4, 30, 9);
    store.addSeat(today, 3, 31, 9);
    // An original without its date is refused with this text and not with the seat message, even
    // where the move would end on a taken seat.
    const QString missingDate = QStringLiteral("0: The original value of field 'Tarih' is missing");
    struct Case { const char *what; QJsonArray delta; QStringList errors; };
    // Where the error is at position 1, row 0 was acceptable and took the seat first. As no error
    // is allowed, that row is undone too.
    const Case cases[] = {
        {"a partial original moving seat 9 onto 10",
         {update(QJsonObject{{QStringLiteral("Hat"), 3}, {QStringLiteral("Sefer"), 30}, {QStringLiteral("Koltuk"), 9}},
                 {{QStringLiteral("Koltuk"), 10}})},
         {missingDate}},
        {"a partial original deleting",
         {remove(without(seat(today, 3, 30, 9), "Tarih"))}, {missingDate}},
        {"a move by seat", {update(seat(today, 3, 30, 9), {{QStringLiteral("Koltuk"), 10}})}, {"0: " + kTaken}},
        {"a move to another day onto a seat sold that day",
         {update(seat(today, 3, 30, 10), {{QStringLiteral("Tarih"), next.toString(Qt::ISODate)}})}, {"0: " + kTaken}},
        {"a move by line", {update(seat(today, 3, 30, 10), {{QStringLiteral("Hat"), 4}, {QStringLiteral("Koltuk"), 9}})}, {"0: " + kTaken}},
        {"a move by trip", {update(seat(today, 3, 30, 10), {{QStringLiteral("Sefer"), 31}, {QStringLiteral("Koltuk"), 9}})}, {"0: " + kTaken}},
        {"two rows taking one seat", {insert(seat(today, 3, 30, 20)), insert(seat(today, 3, 30, 20))}, {"1: " + kTaken}},
        {"an insert, then a move onto it",
         {insert(seat(today, 3, 30, 21)), update(seat(today, 3, 30, 9), {{QStringLiteral("Koltuk"), 21}})}, {"1: " + kTaken}},
        {"two moves onto one free seat",
         {update(seat(today, 3, 30, 9), {{QStringLiteral("Koltuk"), 22}}),
          update(seat(today, 3, 30, 10), {{QStringLiteral("Koltuk"), 22}})}, {"1: " + kTaken}},
    };
    // One snapshot is enough for both providers, since each delta must leave the table exactly as
    // it was.
    const QStringList before = stored();
    for (const char *name : {"tedarikdurum", "tedariksefer"}) {
        const int p = provider(QLatin1String(name));
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(name) + ": " + k.what);
            EXPECT_EQ(errors(c->applyUpdates(p, k.delta, 0)), k.errors);
            EXPECT_EQ(stored(), before);
        }
    }
}

// Checks the two demands on a written seat record: the seat lies from 1 to 46, and date, trip and
// seat are filled in.
TEST_F(SeatTest, ASeatRecordAWorkstationWritesNamesASeat)
{
    store.addSeat(today, 3, 30, 999); // written elsewhere: it stays readable
    const QString range = QStringLiteral("Koltuk numarası 1 ile 46 arasında olmalıdır");
    struct Case { const char *what; QJsonObject row; QString error; };
    // 0 and 47 lie just outside the range. With no values at all, the date is the field reported.
    // The last case shows that the range also holds for the new seat of an update.
    const Case cases[] = {
        {"seat 999", insert(seat(today, 3, 30, 999)), range},
        {"seat 0", insert(seat(today, 3, 30, 0)), range},
        {"seat -5", insert(seat(today, 3, 30, -5)), range},
        {"seat 47", insert(seat(today, 3, 30, 47)), range},
        {"no values at all", insert({}), QStringLiteral("Koltuk kaydında Tarih boş olamaz")},
        {"no seat", insert(without(seat(today, 3, 30, 5), "Koltuk")), QStringLiteral("Koltuk kaydında Koltuk boş olamaz")},
        {"no date", insert(without(seat(today, 3, 30, 5), "Tarih")), QStringLiteral("Koltuk kaydında Tarih boş olamaz")},
        {"no trip", insert(without(seat(today, 3, 30, 5), "Sefer")), QStringLiteral("Koltuk kaydında Sefer boş olamaz")},
        {"a move out of the bus", update(seat(today, 3, 30, 999), {{QStringLiteral("Koltuk"), 50}}), range},
    };
    const int p = provider(QStringLiteral("tedarikdurum"));
    const QStringList before = stored();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(errors(c->applyUpdates(p, {k.row}, -1)), QStringList{QStringLiteral("0: ") + k.error});
    }
    EXPECT_EQ(stored(), before);
    // Seats 1 and 46 are seats; the old record can be moved onto one.
    EXPECT_TRUE(errors(c->applyUpdates(p, {insert(seat(today, 3, 30, 46))}, 0)).isEmpty());
    // Only the new seat number has to be in range; the 999 in the original doesn't stop the record
    // from being brought back into the bus.
    EXPECT_TRUE(errors(c->applyUpdates(p, {update(seat(today, 3, 30, 999), {{QStringLiteral("Koltuk"), 1}})}, 0)).isEmpty());
    // Seat 1 comes first because the moved record keeps its older rowid.
    EXPECT_EQ(stored(), (QStringList{row(today, 3, 30, 1, "Tokat"), row(today, 3, 30, 46, "Tokat")}));
}

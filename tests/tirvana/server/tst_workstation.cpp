// What a workstation reads through its providers: what is committed now, by any writer.

#include "serverfixture.h"

namespace {

// The values of one sold seat as an insert delta wants them, with the date as ISO text.
QJsonObject seatOf(const QDate &day, int hat, int sefer, int koltuk)
{
    return {{QStringLiteral("Tarih"), day.toString(Qt::ISODate)}, {QStringLiteral("Hat"), hat},
            {QStringLiteral("Sefer"), sefer}, {QStringLiteral("Durum"), QStringLiteral("satildi")},
            {QStringLiteral("Cins"), QStringLiteral("erkek")}, {QStringLiteral("Koltuk"), koltuk},
            {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
}

// The seats (line*1000 + seat) of a packet's rows; a row of nulls shows as 0.
QList<int> seatsOf(const QJsonObject &packet)
{
    QList<int> out;
    for (const QJsonValue &row : packet.value(QLatin1String("rows")).toArray())
        out << row.toArray().at(1).toInt() * 1000 + row.toArray().at(5).toInt();
    return out;
}

// Two workstations on separate connections, each with a server object of its own, so what one
// writes has to reach the other through the store and not through shared state.
class WorkstationTest : public ServerTest
{
protected:
    WorkstationTest()
    {
        a = connectClient();
        b = connectClient();
        objectA = a->createObject();
        objectB = b->createObject();
    }

    std::unique_ptr<client::SeyahatClient> a, b;
    int objectA = 0, objectB = 0;
};

TEST_F(WorkstationTest, AResetShowsWhatOthersWroteMeanwhile)
{
    store.addSeat(today, 1, 1, 1);
    store.addSeat(today, 1, 1, 2);
    const int durumA = a->provider(objectA, QStringLiteral("tedarikdurum"));
    const int seferA = a->provider(objectA, QStringLiteral("tedariksefer")); // trip 1 of line 1
    // Both handles are read to their end first, so that the later reads have an old result that
    // must not be shown again.
    EXPECT_EQ(seatsOf(a->getRecords(durumA)), (QList<int>{1001, 1002}));
    EXPECT_EQ(seatsOf(a->getRecords(seferA)), (QList<int>{1001, 1002}));

    // Another workstation sells seat 3; someone at the head office removes seat 1.
    const int durumB = b->provider(objectB, QStringLiteral("tedarikdurum"));
    ASSERT_EQ(b->applyUpdates(durumB, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                                                   {QStringLiteral("values"), seatOf(today, 1, 1, 3)}}}, 0)
                  .value(QLatin1String("errorCount")).toInt(), 0);
    // Goes past the server altogether, so no provider can have noticed the deletion.
    store.db().exec(QStringLiteral("DELETE FROM durum WHERE koltuk=1")).finish();

    for (int p : {durumA, seferA}) {
        // getRecords goes on from where the handle stands; the reset sends it back to the start
        // with a new read.
        a->reset(p);
        // Seat 1 is gone and seat 3 has come, seen by the plain provider and by the one tied to a
        // trip.
        EXPECT_EQ(seatsOf(a->getRecords(p)), (QList<int>{1002, 1003}));
    }
    // A new handle of the same provider reads afresh too.
    store.db().exec(QStringLiteral("DELETE FROM durum WHERE koltuk=2")).finish();
    EXPECT_EQ(seatsOf(a->getRecords(a->provider(objectA, QStringLiteral("tedarikdurum")))),
              QList<int>{1003});
}

// Page after page, a record that exists throughout comes exactly once, whatever others
// insert and delete meanwhile, on both sides of the page the client is in.
TEST_F(WorkstationTest, AFetchInPagesNeitherRepeatsNorSkips)
{
    const int total = 2600;
    // One transaction for the whole lot, since a commit for every row would be slow.
    store.db().transaction([&] {
        for (int i = 0; i < total; ++i)
            store.addSeat(today, 1 + i / 46, 7, 1 + i % 46);
    });
    const int p = a->provider(objectA, QStringLiteral("tedarikdurum"));
    QList<int> seen = seatsOf(a->getRecords(p, 900));
    int round = 0;
    for (;;) {
        // Sent already, about to be sent, and new ones at the end.
        store.db().exec(QStringLiteral("DELETE FROM durum WHERE hat=? AND koltuk=1"), {1 + round}).finish();
        store.db().exec(QStringLiteral("DELETE FROM durum WHERE hat=? AND koltuk=2"), {40 + round}).finish();
        store.addSeat(today, 900 + round, 7, 1);
        const QJsonObject packet = a->getRecords(p, 900);
        seen << seatsOf(packet);
        ++round;
        // Looked at after the rows were added, because the packet that reports the end can carry
        // rows too.
        if (packet.value(QLatin1String("eof")).toBool())
            break;
        // Stops a fetch that never reports its end, for instance one that keeps chasing the rows
        // added here.
        ASSERT_LT(round, 10);
    }
    QSet<int> unique(seen.begin(), seen.end());
    // A set drops duplicates, so a smaller set means a repeated record.
    EXPECT_EQ(unique.size(), seen.size()) << "a record came twice";
    EXPECT_FALSE(unique.contains(0)) << "a row of nulls";
    for (int i = 0; i < total; ++i) {
        const int line = 1 + i / 46, seat = 1 + i % 46;
        const bool removed = (seat == 1 && line <= round) || (seat == 2 && line >= 40 && line < 40 + round);
        if (!removed) {
            EXPECT_TRUE(unique.contains(line * 1000 + seat)) << "skipped " << line << "/" << seat;
        }
    }
}

TEST_F(WorkstationTest, ABranchReadsItsOwnRecordAndChangesNone)
{
    store.db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Operator) VALUES ('Sivas', 'Fatma')")).finish();
    const int p = a->provider(objectA, QStringLiteral("tedariksifre"));
    // The branch must be set before the first read, as it picks the record that is returned.
    a->setParams(p, {{QStringLiteral("sube_adi"), QStringLiteral("Sivas")}});
    const QJsonObject packet = a->getRecords(p);
    ASSERT_EQ(rows(packet), 1);
    const QJsonArray fields = packet.value(QLatin1String("metadata")).toObject()
                                  .value(QLatin1String("fields")).toArray();
    // The delta needs the old values by name, while rows carry them by position, so field i of the
    // metadata is paired with cell i.
    QJsonObject original;
    for (int i = 0; i < fields.size(); ++i)
        original.insert(fields.at(i).toObject().value(QLatin1String("name")).toString(),
                        packet.value(QLatin1String("rows")).toArray().at(0).toArray().at(i));
    const QString refused = QStringLiteral("Şube kayıtları yalnızca merkezden değiştirilebilir");
    // One change of each kind, so that a refusal covering just some of them would show.
    const QJsonArray delta{
        QJsonObject{{QStringLiteral("state"), QStringLiteral("delete")}, {QStringLiteral("original"), original}},
        QJsonObject{{QStringLiteral("state"), QStringLiteral("update")}, {QStringLiteral("original"), original},
                    {QStringLiteral("values"), QJsonObject{{QStringLiteral("Operator"), QStringLiteral("X")}}}},
        QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                    {QStringLiteral("values"), QJsonObject{{QStringLiteral("Sube_adi"), QStringLiteral("Zile")}}}},
    };
    // With -1 the three refusals are all reported in one answer.
    const QJsonObject result = a->applyUpdates(p, delta, -1);
    EXPECT_EQ(result.value(QLatin1String("errorCount")).toInt(), 3);
    for (const QJsonValue &e : result.value(QLatin1String("errors")).toArray())
        EXPECT_EQ(e.toObject().value(QLatin1String("message")).toString(), refused);
    // Sivas and the branch that was there before. A delete and an insert that both got through
    // would also leave two, so the Sivas row itself is read next.
    EXPECT_EQ(count(QStringLiteral("sube")), 2);
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT operator FROM sube WHERE sube_adi='Sivas'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Fatma"));
}

} // namespace

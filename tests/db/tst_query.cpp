#include "fixture.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

namespace {
const QStringList kTripSeats = {QStringLiteral("select*from durum"), QStringLiteral(" where (hat=:hat) and"),
                                QStringLiteral("           (sefer=:sefer);"), QStringLiteral("     ")};
}

TEST_F(StoreTest, QueryParametersByPositionAndReopenWithNewValues)
{
    store.addSeat(today, 1, 7, 1);
    store.addSeat(today, 1, 7, 2);
    store.addSeat(today, 2, 7, 3);
    db::Query q;
    q.setSQL(kTripSeats);
    ASSERT_EQ(q.Params().size(), 2);
    EXPECT_EQ(q.Params()[0].name, QStringLiteral("hat"));
    EXPECT_EQ(q.Params()[1].name, QStringLiteral("sefer"));
    q.setParamType(QStringLiteral("hat"), db::FieldType::Integer);
    q.setParamType(QStringLiteral("sefer"), db::FieldType::Integer);
    q.Params()[0].setValue(1);
    q.Params()[1].setValue(7);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Next();
    q.Close();
    q.Params()[0].setValue(2);
    q.Prepare();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 3);
}

TEST_F(StoreTest, QueryResultIsReadOnly)
{
    store.addSeat(today, 1, 7, 1);
    db::Query q;
    q.setSQL({QStringLiteral("select*from durum")});
    q.Open();
    for (auto op : std::vector<std::function<void()>>{[&] { q.Edit(); }, [&] { q.Insert(); }, [&] { q.Append(); },
                                                      [&] { q.Delete(); }}) {
        try {
            op();
            ADD_FAILURE() << "a read-only result was changed";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.text(), QStringLiteral("Cannot modify a read-only dataset"));
        }
    }
    EXPECT_EQ(q.State(), db::DataSetState::Browse);
}

TEST_F(StoreTest, QueryFieldsTakeTheirTypesFromTheTable)
{
    store.addSeat(today, 1, 7, 12);
    db::Query q;
    q.setSQL({QStringLiteral("select*from durum")});
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Tarih"))->DataType(), db::FieldType::Date);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Tarih"))->AsDateTime().date(), today);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Koltuk"))->DataType(), db::FieldType::Integer);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Durum"))->Size(), 10);
}

TEST_F(StoreTest, PersistentQueryFieldsKeepTheirOwnOrder)
{
    store.addSeat(today, 4, 7, 12);
    db::Query q;
    q.setSQL(kTripSeats);
    q.setFieldDefs({{QStringLiteral("Hat"), db::FieldType::Integer, 0, {}},
                    {QStringLiteral("Koltuk"), db::FieldType::Integer, 0, {}}});
    db::Field *koltuk = q.FieldByName(QStringLiteral("Koltuk"));
    EXPECT_EQ(koltuk->AsInteger(), 0); // exists, and reads 0, while closed
    q.Params()[0].setValue(4);
    q.Params()[1].setValue(7);
    q.Open();
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields()[1].get(), koltuk);
    EXPECT_EQ(koltuk->AsInteger(), 12);
    EXPECT_TRUE(q.Locate(QStringLiteral("koltuk"), 12));
}

TEST_F(StoreTest, ExecSqlDeletesByParameters)
{
    store.addSeat(today, 1, 7, 1);
    store.addSeat(today, 2, 7, 2);
    store.addSeat(today, 1, 8, 3);
    db::Query q;
    q.setSQL({QStringLiteral("delete from durum"), QStringLiteral("where (hat=:hat) and"),
              QStringLiteral("           (sefer=:sefer);")});
    q.Params()[0].setValue(1);
    q.Params()[1].setValue(7);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(seats(), (std::vector<int>{2, 3}));
}

TEST_F(StoreTest, TextParameterThatMatchesNothingGivesAnEmptyResult)
{
    store.addSeat(today, 1, 7, 1);
    db::Query q;
    q.setSQL({QStringLiteral("select*from durum"), QStringLiteral("where cins=:cins;")});
    q.setParamType(QStringLiteral("cins"), db::FieldType::String);
    q.ParamByName(QStringLiteral("cins")).setValue(QString());
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Hat"))->AsInteger(), 0);
}

// A query keeps its statement prepared between openings; it must hold nothing of the store
// in between: the same connection sees another connection's records at once, and the query
// when it opens again.
TEST_F(StoreTest, AQueryOpenedAgainSeesWhatAnotherConnectionWroteMeanwhile)
{
    store.addSeat(today, 1, 7, 1);
    db::Query q;
    q.setSQL(kTripSeats);
    q.Params()[0].setValue(1);
    q.Params()[1].setValue(7);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    q.Close();
    {
        db::Database other(QStringLiteral("other"), db::locationFromUrl(store.url()));
        other.exec(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Koltuk) VALUES (?, 1, 7, 2)"),
                   {today.toString(Qt::ISODate)}).finish();
    }
    QSqlQuery count = store.db().exec(QStringLiteral("SELECT COUNT(*) FROM durum"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 2);
    count.finish();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST(QueryUpdateTable, OnlyASingleTableInTheMainFromIsWritable)
{
    struct Case
    {
        QStringList sql;
        QString table;
    };
    const Case cases[] = {
        {kTripSeats, QStringLiteral("durum")},
        {{QStringLiteral("select * from durum"), QStringLiteral("where (hat=:hat) and "),
          QStringLiteral("          (sefer=:sefer);")},
         QStringLiteral("durum")},
        {{QStringLiteral("SELECT * FROM durum.DB WHERE hat=1")}, QStringLiteral("durum.DB")},
        {{QStringLiteral("select d.* from durum d order by koltuk")}, QStringLiteral("durum")},
        {{QStringLiteral("select * from \"durum\" as d")}, QStringLiteral("durum")},
        {{QStringLiteral("select (select max(no) from hatlar), 'from x' from durum")},
         QStringLiteral("durum")},
        {{QStringLiteral("select * from hatlar,sefer where hatlar.no=sefer.hat")}, QString()},
        {{QStringLiteral("select * from hatlar h join sefer s on h.no=s.hat")}, QString()},
        {{QStringLiteral("select * from hatlar natural join sefer")}, QString()},
        {{QStringLiteral("select * from (select * from durum) d")}, QString()},
        {{QStringLiteral("select 1")}, QString()},
    };
    for (const Case &c : cases) {
        db::Query q;
        q.setSQL(c.sql);
        EXPECT_EQ(q.updateTable(), c.table) << c.sql.join(QLatin1Char('\n')).toStdString();
    }
}

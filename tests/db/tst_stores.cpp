// What must read the same on SQLite and on PostgreSQL: names, stored order, empty values,
// numbering. The test script runs these on both stores.

#include "fixture.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

#include <QUrl>

namespace {

using db::FieldType;

const QList<db::FieldDef> kTrip = {{QStringLiteral("Sefer_no"), FieldType::Integer, 0, {}},
                                   {QString::fromUtf8("Süre"), FieldType::String, 15, {}},
                                   {QStringLiteral("Saat"), FieldType::Time, 0, {}},
                                   {QStringLiteral("Ucret"), FieldType::Float, 0, {}}};

QStringList namesOf(const db::Dataset &d)
{
    QStringList names;
    for (const auto &f : d.Fields())
        names << f->FieldName();
    return names;
}

TEST_F(StoreTest, FieldsAreNamedAsDefinedInTablesAndQueryResults)
{
    store.db().createTable(QStringLiteral("sefer"), kTrip);
    store.exec({QString::fromUtf8("INSERT INTO sefer (sefer_no, süre, saat) VALUES (7, '6 saat', '08:30:00')")});
    const QStringList defined{QStringLiteral("Sefer_no"), QString::fromUtf8("Süre"),
                              QStringLiteral("Saat"), QStringLiteral("Ucret")};
    db::Table table;
    table.setTableName(QStringLiteral("sefer.DB"));
    table.Open();
    EXPECT_EQ(namesOf(table), defined);
    EXPECT_EQ(table.FieldByName(QString::fromUtf8("SÜRE"))->Size(), 15);

    // "select *" gives the table's fields and nothing of the store's own.
    db::Query all;
    all.setSQL({QStringLiteral("select*from sefer"), QStringLiteral("where sefer_no=:no;")});
    all.ParamByName(QStringLiteral("no")).setValue(7);
    all.Open();
    EXPECT_EQ(namesOf(all), defined);
    EXPECT_EQ(all.FieldByName(QString::fromUtf8("süre"))->AsString(), QStringLiteral("6 saat"));
    EXPECT_EQ(all.FieldByName(QStringLiteral("Saat"))->DataType(), FieldType::Time);
    EXPECT_EQ(all.FieldByName(QStringLiteral("Ucret"))->DataType(), FieldType::Float);
    EXPECT_TRUE(all.FieldByName(QStringLiteral("Ucret"))->IsNull());
    EXPECT_EQ(store.rows(QStringLiteral("sefer")), QStringList{QStringLiteral("7|6 saat|08:30:00|-")});

    // Columns named in the text are found by their names, in any case.
    db::Query some;
    some.setSQL({QString::fromUtf8("select sefer.saat, süre from sefer")});
    some.Open();
    ASSERT_EQ(some.FieldCount(), 2);
    EXPECT_EQ(some.Fields()[1]->FieldName().compare(QString::fromUtf8("SÜRE"), Qt::CaseInsensitive), 0);
    EXPECT_EQ(some.FieldByName(QStringLiteral("SAAT"))->AsString(), QStringLiteral("08:30:00"));
    EXPECT_EQ(some.FieldByName(QString::fromUtf8("Süre"))->Size(), 15);
}

TEST_F(StoreTest, FieldsOfATableMadeByAnotherConnectionAreNamedAsDefinedOnceItIsRead)
{
    store.db(); // open before the table exists
    {
        db::Database other(QStringLiteral("other"), db::locationFromUrl(store.url()));
        other.createTable(QStringLiteral("sefer"), kTrip);
    }
    const QStringList defined{QStringLiteral("Sefer_no"), QString::fromUtf8("Süre"),
                              QStringLiteral("Saat"), QStringLiteral("Ucret")};
    db::Table table;
    table.setTableName(QStringLiteral("sefer.DB"));
    table.Open();
    EXPECT_EQ(namesOf(table), defined);
    db::Query all;
    all.setSQL({QStringLiteral("select * from sefer")});
    all.Open();
    EXPECT_EQ(namesOf(all), defined);
}

TEST_F(StoreTest, QueryResultsComeInStoredOrderAfterUpdates)
{
    for (int k : {1, 2, 3, 4})
        store.addSeat(today, 1, 7, k);
    // Changed records keep their places, whatever the store does with them inside.
    store.exec({QStringLiteral("UPDATE durum SET cins = 'kadin' WHERE koltuk IN (1, 3)"),
                QStringLiteral("UPDATE durum SET koltuk = 20 WHERE koltuk = 2")});
    db::Query q;
    q.setSQL({QStringLiteral("select*from durum"), QStringLiteral(" where (hat=:hat) and"),
              QStringLiteral("           (sefer=:sefer);"), QStringLiteral("     ")});
    q.Params()[0].setValue(1);
    q.Params()[1].setValue(7);
    q.Open();
    std::vector<int> got;
    for (q.First(); !q.Eof(); q.Next())
        got.push_back(q.FieldByName(QStringLiteral("Koltuk"))->AsInteger());
    EXPECT_EQ(got, (std::vector<int>{1, 20, 3, 4}));
    EXPECT_EQ(seats(), (std::vector<int>{1, 20, 3, 4}));
    // An order of the text's own is kept.
    db::Query ordered;
    ordered.setSQL({QStringLiteral("select koltuk from durum order by koltuk desc")});
    ordered.Open();
    EXPECT_EQ(ordered.FieldByName(QStringLiteral("koltuk"))->AsInteger(), 20);
}

TEST_F(StoreTest, EmptyParametersMatchNothingWhateverTheirType)
{
    store.addSeat(today, 1, 7, 1);
    struct Case { const char *what; bool typed; FieldType type; };
    const Case cases[] = {{"unassigned integer", true, FieldType::Integer},
                          {"unassigned date", true, FieldType::Date},
                          {"untyped", false, FieldType::String}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Query q;
        q.setSQL({QStringLiteral("select*from durum"),
                  c.type == FieldType::Date ? QStringLiteral("where tarih=:v;")
                                            : QStringLiteral("where hat=:v;")});
        if (c.typed)
            q.setParamType(QStringLiteral("v"), c.type);
        q.Open();
        EXPECT_TRUE(q.IsEmpty());
        q.Close();
        q.ParamByName(QStringLiteral("v")).setValue(c.type == FieldType::Date ? QVariant(today) : QVariant(1));
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1);
    }
}

TEST_F(StoreTest, AutoIncrementNumbersEmptyValuesAndFollowsGivenOnes)
{
    store.db().createTable(QStringLiteral("sube"),
                           {{QStringLiteral("Sube_adi"), FieldType::String, 20, {}},
                            {QStringLiteral("Sube_no"), FieldType::AutoInc, 0, {}}});
    store.exec({QStringLiteral("INSERT INTO sube (sube_adi) VALUES ('Tokat')"),
                QStringLiteral("INSERT INTO sube VALUES ('Sivas', NULL)"),
                QStringLiteral("INSERT INTO sube VALUES ('Amasya', 10)")});
    db::Table sube;
    sube.setTableName(QStringLiteral("sube.db"));
    sube.Open();
    EXPECT_TRUE(sube.FieldByName(QStringLiteral("Sube_no"))->ReadOnly());
    sube.Append();
    sube.FieldByName(QStringLiteral("Sube_adi"))->setAsString(QStringLiteral("Zile"));
    sube.Post();
    std::vector<int> numbers;
    for (sube.First(); !sube.Eof(); sube.Next())
        numbers.push_back(sube.FieldByName(QStringLiteral("Sube_no"))->AsInteger());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 10, 11}));
    EXPECT_EQ(store.rows(QStringLiteral("sube")),
              (QStringList{QStringLiteral("Tokat|1"), QStringLiteral("Sivas|2"),
                           QStringLiteral("Amasya|10"), QStringLiteral("Zile|11")}));
}

TEST_F(StoreTest, KeysAreLockedOnlyInsideATransaction)
{
    db::Database &d = store.db();
    EXPECT_THROW(d.lockUntilCommit(QStringLiteral("durum 1 7")), db::Error);
    d.transaction([&] {
        d.lockUntilCommit(QStringLiteral("durum 1 7"));
        d.lockUntilCommit(QStringLiteral("durum 1 7")); // again, by the same holder
        store.addSeat(today, 1, 7, 3);
    });
    EXPECT_EQ(seats(), std::vector<int>{3});
}

TEST_F(StoreTest, AFailedStatementInATransactionRollsItBack)
{
    db::Database &d = store.db();
    EXPECT_THROW(d.transaction([&] {
        store.addSeat(today, 1, 7, 1);
        d.exec(QStringLiteral("SELECT nope FROM durum")).finish();
    }),
                 db::Error);
    EXPECT_TRUE(seats().empty());
    // The store takes statements again at once.
    store.addSeat(today, 1, 7, 2);
    EXPECT_EQ(seats(), std::vector<int>{2});
}

// A statement the database keeps for its text is never re-run under a result still being read,
// and a table's name is asked of the catalog again once a statement changed tables.
TEST_F(StoreTest, KeptStatementsAndTableNamesFollowTheStore)
{
    db::Database &d = store.db();
    const QList<db::FieldDef> no{{QStringLiteral("No"), FieldType::Integer, 0, {}}};
    d.createTable(QStringLiteral("Kayit"), no);
    d.exec(QStringLiteral("INSERT INTO kayit (no) VALUES (1), (2), (3)")).finish();
    const QString from = QStringLiteral("SELECT no FROM kayit WHERE no>=? ORDER BY no");

    QSqlQuery first = d.execKept(from, {1});
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toInt(), 1);
    QSqlQuery second = d.execKept(from, {3});
    ASSERT_TRUE(second.next());
    EXPECT_EQ(second.value(0).toInt(), 3);
    second.finish();
    // Qt's PostgreSQL driver reads one result at a time on a session: the next statement ends
    // the one before. On SQLite both are read side by side.
    if (!store.isPostgres()) {
        ASSERT_TRUE(first.next());
        EXPECT_EQ(first.value(0).toInt(), 2);
    }
    first.finish();
    QSqlQuery again = d.execKept(from, {2});
    ASSERT_TRUE(again.next());
    EXPECT_EQ(again.value(0).toInt(), 2);
    again.finish();

    // The catalog's own spelling, asked without the database's memory of it.
    const auto catalogName = [&] {
        for (const QString &t : d.connection().tables())
            if (t.compare(QStringLiteral("kayit"), Qt::CaseInsensitive) == 0)
                return t;
        return QString();
    };
    EXPECT_EQ(d.tableName(QStringLiteral("kayit.DB")), catalogName());
    d.exec(QStringLiteral("DROP TABLE %1").arg(d.dialect().quote(d.tableName(QStringLiteral("kayit")))));
    d.createTable(QStringLiteral("KAYIT"), no);
    EXPECT_EQ(d.tableName(QStringLiteral("kayit")), catalogName());
    EXPECT_NE(catalogName(), QString());
}

} // namespace

namespace {

// The query parameters of a URL, as text.
QString param(const QString &url, const QString &name)
{
    for (const QString &item : url.mid(url.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&')))
        if (item.startsWith(name + QLatin1Char('=')))
            return item.mid(name.size() + 1);
    return {};
}

TEST_F(StoreTest, PostgresUrlsReachTheStoreInEveryForm)
{
    if (!store.isPostgres())
        GTEST_SKIP() << "runs when the test script has started a PostgreSQL cluster";
    const QString url = store.url();
    const QString socketDir = param(url, QStringLiteral("host"));
    const QString port = param(url, QStringLiteral("port"));
    const QString name = url.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
    store.addSeat(today, 1, 7, 5);
    const QString forms[] = {
        QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(port, name),
        QStringLiteral("postgres://postgres:unused@127.0.0.1:%1/%2?application_name=yol%20test")
            .arg(port, name),
        QStringLiteral("postgresql://postgres@%1:%2/%3")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(socketDir)), port, name),
        QStringLiteral("postgresql:///%1?user=postgres&host=%2&port=%3").arg(name, socketDir, port),
    };
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        db::Database other(QStringLiteral("other"), db::locationFromUrl(form));
        QSqlQuery q = other.exec(QStringLiteral("SELECT koltuk FROM durum"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 5);
        q.finish();
        if (form.contains(QLatin1String("application_name"))) {
            q = other.exec(QStringLiteral("SELECT current_setting('application_name')"));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("yol test"));
        }
    }
    try {
        db::Database missing(QStringLiteral("yol"), db::locationFromUrl(
            QStringLiteral("postgresql://postgres@127.0.0.1:%1/yok_boyle").arg(port)));
        ADD_FAILURE() << "a missing database was opened";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("yok_boyle"))) << e.what();
    }
}

} // namespace

namespace {

TEST_F(StoreTest, ALostPostgresSessionIsOpenedAgainForTheNextStatement)
{
    if (!store.isPostgres())
        GTEST_SKIP() << "runs when the test script has started a PostgreSQL cluster";
    for (int k : {1, 2, 3})
        store.addSeat(today, 1, 7, k);
    auto table = openDurum();
    db::Query query; // its statement is kept prepared in the session that is lost
    query.setSQL({QStringLiteral("SELECT * FROM durum WHERE Sefer = :sefer")});
    query.Params()[0].setValue(7);
    query.Open();
    query.Close();
    QSqlQuery pid = store.db().exec(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pid.next());
    const int backend = pid.value(0).toInt();
    pid.finish();
    {
        // What a restart of the store server does to every session.
        db::Database admin(QStringLiteral("admin"), db::locationFromUrl(store.url()));
        admin.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {backend}).finish();
    }
    EXPECT_THROW(store.db().exec(QStringLiteral("SELECT 1")).finish(), db::Error);
    store.addSeat(today, 1, 7, 4);
    table->Refresh();
    EXPECT_EQ(table->RecordCount(), 4);
    table->Last();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 4);
    EXPECT_EQ(seats(), (std::vector<int>{1, 2, 3, 4}));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 4);
}

} // namespace

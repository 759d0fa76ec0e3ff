// The store tool on the store the test run gives: SQLite, or PostgreSQL when the test
// script has started a cluster; copies go between that store and SQLite.

#include "paradoxfixture.h"
#include "yolrun.h"

#include "helpers/tempstore.h"

#include "company/password.h"
#include "company/tables.h"

#include "platform/db/alias.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QSqlQuery>

using namespace yoltest;
using testing_support::TempStore;

namespace {

// A second store of the same kind as the test's, made empty and removed at the end.
class OtherStore
{
public:
    OtherStore(const TempStore &beside, const QString &name)
    {
        if (beside.isPostgres()) {
            m_url = TempStore::withDatabase(
                TempStore::postgresServer(),
                QStringLiteral("t_%1_%2").arg(name).arg(QRandomGenerator::global()->generate(), 0, 36));
        } else {
            m_url = beside.scratch() + QLatin1Char('/') + name;
        }
        m_where = db::locationFromUrl(m_url);
    }
    ~OtherStore()
    {
        try {
            db::Dialect::forKind(m_where.kind)->dropStore(m_where);
        } catch (const db::Error &) {
        }
    }
    const QString &url() const { return m_url; }

private:
    QString m_url;
    db::StoreLocation m_where;
};

QString text(const QVariant &v, db::FieldType type)
{
    if (v.isNull())
        return QStringLiteral("-");
    switch (type) {
    case db::FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case db::FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case db::FieldType::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

// Every record of one of the store's tables in stored order, one "a|b|c" line each, read the
// same way from either kind of store.
QStringList tableRows(const QString &url, const QString &table)
{
    db::Database store(QStringLiteral("check"), db::locationFromUrl(url));
    const tables::TableDef &def = table == tables::tickets().name ? tables::tickets()
                                  : table == tables::seatTakers().name ? tables::seatTakers()
                                                                       : tables::byName(table);
    const db::Dialect &d = store.dialect();
    QStringList columns;
    for (const db::FieldDef &f : def.fields)
        columns << d.quote(f.name);
    QSqlQuery q = store.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(columns.join(QLatin1Char(',')), d.quote(store.tableName(table)),
                                      d.rowIdColumn()));
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < def.fields.size(); ++i)
            cells << text(d.fromStore(q.value(i), def.fields.at(i).type), def.fields.at(i).type);
        out << cells.join(QLatin1Char('|'));
    }
    q.finish();
    return out;
}

QStringList sixTablesIn(const QString &url)
{
    db::Database store(QStringLiteral("check"), db::locationFromUrl(url));
    QStringList present;
    for (const tables::TableDef &t : tables::all())
        if (store.hasTable(t.name))
            present << t.name;
    return present;
}

QStringList allSix()
{
    QStringList names;
    for (const tables::TableDef &t : tables::all())
        names << t.name;
    return names;
}

class YolStores : public ::testing::Test
{
protected:
    TempStore store;
};

TEST_F(YolStores, CreateMakesTheSixTablesWithTheFieldsAsDefined)
{
    const Outcome run = runYol({QStringLiteral("create")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    expectEmptyTablesAsDefined();
    // A query's fields are named as the table's, and the store's own row id is not one.
    db::Table trips;
    trips.setTableName(QStringLiteral("sefer.DB"));
    trips.Open();
    trips.Append();
    trips.FieldByName(QStringLiteral("Sefer_no"))->setAsInteger(0);
    trips.FieldByName(QString::fromUtf8("SÜRE"))->setAsString(QStringLiteral("6 saat 30 dk ve biraz"));
    trips.FieldByName(QStringLiteral("Saat"))->setAsString(QStringLiteral("08:30"));
    trips.Post();
    db::Query q;
    q.setSQL({QStringLiteral("select*from sefer"), QStringLiteral("where hat is null;")});
    q.Open();
    ASSERT_EQ(q.FieldCount(), 8);
    EXPECT_EQ(q.Fields()[4]->FieldName(), QString::fromUtf8("Süre"));
    EXPECT_EQ(q.Fields()[4]->Size(), 15);
    EXPECT_EQ(q.Fields()[5]->DataType(), db::FieldType::Time);
    EXPECT_EQ(q.FieldByName(QString::fromUtf8("süre"))->AsString(), QStringLiteral("6 saat 30 dk ve"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("saat"))->AsString(), QStringLiteral("08:30:00"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Sefer_no"))->AsInteger(), 0);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("Sefer_no"))->IsNull());
}

TEST_F(YolStores, SampleAnswersTheProgramsSqlTexts)
{
    const Outcome run = runYol({QStringLiteral("sample")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);

    db::Query lines;
    lines.setSQL({QStringLiteral("select*from hatlar"), QStringLiteral("where nereden=:nereden;")});
    lines.setParamType(QStringLiteral("nereden"), db::FieldType::String);
    lines.ParamByName(QStringLiteral("nereden")).setValue(QStringLiteral("Tokat"));
    lines.Open();
    ASSERT_GT(lines.RecordCount(), 0);
    for (lines.First(); !lines.Eof(); lines.Next())
        EXPECT_EQ(lines.FieldByName(QStringLiteral("Nereden"))->AsString(), QStringLiteral("Tokat"));
    EXPECT_EQ(lines.Fields()[1]->FieldName(), QStringLiteral("Hat_no"));

    // Unassigned parameters are empty values of their types: they match nothing.
    db::Query seats;
    seats.setSQL({QStringLiteral("select * from durum"), QStringLiteral("where (hat=:hat) and "),
                  QStringLiteral("          (sefer=:sefer);")});
    seats.setParamType(QStringLiteral("hat"), db::FieldType::Integer);
    seats.setParamType(QStringLiteral("sefer"), db::FieldType::Integer);
    seats.Open();
    EXPECT_TRUE(seats.IsEmpty());

    db::Query branch;
    branch.setSQL({QStringLiteral("select*from sube"), QStringLiteral("where sube_adi=:sube_adi;")});
    branch.ParamByName(QStringLiteral("sube_adi")).setValue(QStringLiteral("Tokat"));
    branch.Open();
    ASSERT_EQ(branch.RecordCount(), 1);
    EXPECT_TRUE(passwords::verify(branch.FieldByName(QStringLiteral("Sifre"))->AsString(),
                                  QStringLiteral("tokat60")));
    EXPECT_EQ(branch.FieldByName(QStringLiteral("Sube_no"))->AsInteger(), 1);
}

TEST_F(YolStores, PasswdSetsTheHashOnThisStore)
{
    ASSERT_EQ(runYol({QStringLiteral("sample")}).exitCode, 0);
    const Outcome run = runYol({QStringLiteral("passwd"), QStringLiteral("tokat")}, "yeni-60\n");
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    db::Query branch;
    branch.setSQL({QStringLiteral("select*from sube"), QStringLiteral("where sube_adi=:sube_adi;")});
    branch.ParamByName(QStringLiteral("sube_adi")).setValue(QStringLiteral("Tokat"));
    branch.Open();
    const QString hash = branch.FieldByName(QStringLiteral("Sifre"))->AsString();
    EXPECT_TRUE(passwords::verify(hash, QStringLiteral("yeni-60")));
    EXPECT_FALSE(passwords::verify(hash, QStringLiteral("tokat60")));
}

TEST_F(YolStores, CreateMakesAMissingPostgresDatabase)
{
    if (!store.isPostgres())
        GTEST_SKIP() << "runs when the test script has started a PostgreSQL cluster";
    const OtherStore made(store, QStringLiteral("made"));
    const Outcome run = runYol({QStringLiteral("create"), made.url()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(sixTablesIn(made.url()), allSix());
    // The alias's store was not the one named.
    EXPECT_TRUE(sixTablesIn(store.url()).isEmpty());
}

// ---- import -------------------------------------------------------------------------------

// Old Paradox tables brought into SQLite and copied to the test's store, and brought into the
// test's store directly, give the same records; the old password logs in on both.
TEST_F(YolStores, ImportThenCopyGivesTheSameRecords)
{
    QTemporaryDir dir;
    paradoxfixture::writeCompany(dir.path(), {500, QStringLiteral("x")});
    const QString sqlite = store.scratch() + QStringLiteral("/eski");
    const Outcome imported = runYol({QStringLiteral("import"), dir.path(), sqlite});
    ASSERT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    const OtherStore copied(store, QStringLiteral("kopya"));
    const Outcome copy = runYol({QStringLiteral("copy"), sqlite, copied.url()});
    ASSERT_EQ(copy.exitCode, 0) << qPrintable(copy.err);
    const Outcome direct = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(direct.exitCode, 0) << qPrintable(direct.err);

    for (const tables::TableDef &t : tables::all()) {
        SCOPED_TRACE(t.name.toStdString());
        const QStringList there = tableRows(sqlite, t.name);
        EXPECT_EQ(tableRows(copied.url(), t.name), there);
        if (t.name != QLatin1String("sube")) // hashes differ by their salt
            EXPECT_EQ(tableRows(store.url(), t.name), there);
    }
    EXPECT_EQ(tableRows(sqlite, QStringLiteral("durum")).size(), 500);
    EXPECT_EQ(tableRows(store.url(), QStringLiteral("sefer")).value(0),
              QString::fromUtf8("7|pazartesi|Şahin 1|12|6 saat 30 dk|08:30:00|İstanbul|İzmir"));

    db::Query branch;
    branch.setSQL({QStringLiteral("select*from sube"), QStringLiteral("where sube_adi=:sube_adi;")});
    branch.ParamByName(QStringLiteral("sube_adi")).setValue(QString::fromUtf8("İstanbul"));
    branch.Open();
    ASSERT_EQ(branch.RecordCount(), 1);
    EXPECT_TRUE(passwords::verify(branch.FieldByName(QStringLiteral("Sifre"))->AsString(),
                                  QStringLiteral("x")));
    EXPECT_TRUE(branch.FieldByName(QStringLiteral("Sube_no"))->AsInteger() == 1);

    // The seat map's statement finds the trip's old seats, dates as dates.
    db::Query seats;
    seats.setSQL({QStringLiteral("select * from durum"), QStringLiteral("where (hat=:hat) and "),
                  QStringLiteral("          (sefer=:sefer);")});
    seats.setParamType(QStringLiteral("hat"), db::FieldType::Integer);
    seats.setParamType(QStringLiteral("sefer"), db::FieldType::Integer);
    seats.ParamByName(QStringLiteral("hat")).setValue(12);
    seats.ParamByName(QStringLiteral("sefer")).setValue(7);
    seats.Open();
    EXPECT_EQ(seats.RecordCount(), 500);
    seats.First();
    EXPECT_EQ(seats.FieldByName(QStringLiteral("Tarih"))->AsDateTime().date(), QDate(2026, 12, 14));
    EXPECT_EQ(seats.FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 1);
    EXPECT_TRUE(seats.FieldByName(QStringLiteral("Cins"))->IsNull());
}

// ---- copy ---------------------------------------------------------------------------------

class YolCopy : public YolStores
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(runYol({QStringLiteral("sample")}).exitCode, 0);
        // What the server writes beside the six: a seat's taker and a ticket.
        store.db()
            .exec(QStringLiteral("INSERT INTO koltuk_sube (tarih, hat, sefer, koltuk, sube)"
                                 " VALUES (?, 1, 2, 3, 'Tokat')"),
                  {store.db().dialect().toStore(QDate(2027, 1, 4), db::FieldType::Date)})
            .finish();
        store.db()
            .exec(QStringLiteral("INSERT INTO bilet (pnr, tarih, hat, sefer, koltuk, durum, adi,"
                                 " kimlik_turu, kimlik_no, uyruk, cins, ucret, satan_sube,"
                                 " satis_zamani, basim) VALUES ('ACDEFGHJ', ?, 1, 2, 3,"
                                 " 'satildi', 'Şule Çınar', 'tc', '10000000146', 'TR', 'kadin',"
                                 " 450, 'Tokat', '2027-01-02T10:11:12', 1)"),
                  {store.db().dialect().toStore(QDate(2027, 1, 4), db::FieldType::Date)})
            .finish();
        for (const QString &table : copiedTables())
            m_sample[table] = tableRows(store.url(), table);
        ASSERT_GT(m_sample.value(QStringLiteral("durum")).size(), 46);
        ASSERT_EQ(m_sample.value(QStringLiteral("bilet")).size(), 1);
    }

    static QStringList copiedTables()
    {
        return allSix() << tables::seatTakers().name << tables::tickets().name;
    }

    void expectSample(const QString &url)
    {
        for (const QString &table : copiedTables())
            EXPECT_EQ(tableRows(url, table), m_sample.value(table)) << qPrintable(table);
    }

    QString sqliteStore(const QString &name) const { return store.scratch() + QLatin1Char('/') + name; }

    QHash<QString, QStringList> m_sample;
};

TEST_F(YolCopy, ThereAndBackLosesNothing)
{
    // From the test's store to SQLite, and from there to a new store of the test's kind.
    const QString sqlite = sqliteStore(QStringLiteral("kopya"));
    const OtherStore back(store, QStringLiteral("back"));
    const Outcome there = runYol({QStringLiteral("copy"), store.url(), sqlite});
    ASSERT_EQ(there.exitCode, 0) << qPrintable(there.err);
    const QString seats = QStringLiteral("durum (%1)").arg(m_sample.value(QStringLiteral("durum")).size());
    EXPECT_TRUE(there.out.contains(seats)) << qPrintable(there.out);
    const Outcome again = runYol({QStringLiteral("copy"), sqlite, back.url()});
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    expectSample(sqlite);
    expectSample(back.url());

    // The copy numbers new branches after the copied ones, as the original does.
    db::Database copied(QStringLiteral("copied"), db::locationFromUrl(back.url()));
    copied.exec(QStringLiteral("INSERT INTO sube (Sube_adi) VALUES ('Zile')")).finish();
    QSqlQuery q = copied.exec(QStringLiteral("SELECT max(Sube_no), count(*) FROM sube"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), q.value(1).toInt());
    EXPECT_EQ(q.value(1).toInt(), m_sample.value(QStringLiteral("sube")).size() + 1);
}

TEST_F(YolCopy, RefusesATargetWithTablesUnlessReplacing)
{
    const OtherStore target(store, QStringLiteral("target"));
    ASSERT_EQ(runYol({QStringLiteral("create"), target.url()}).exitCode, 0);
    const Outcome refused = runYol({QStringLiteral("copy"), store.url(), target.url()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--replace"))) << qPrintable(refused.err);
    EXPECT_TRUE(tableRows(target.url(), QStringLiteral("durum")).isEmpty());

    const Outcome replaced = runYol({QStringLiteral("copy"), QStringLiteral("--replace"), store.url(),
                                     target.url()});
    ASSERT_EQ(replaced.exitCode, 0) << qPrintable(replaced.err);
    expectSample(target.url());
}

TEST_F(YolCopy, AFailureLeavesTheTargetAsItWas)
{
    // The last table lacks a field: five tables are copied before the copy fails.
    db::Database &source = store.db();
    source.exec(QStringLiteral("DROP TABLE oto")).finish();
    source.createTable(QStringLiteral("oto"), {{QStringLiteral("Adi"), db::FieldType::String, 20, {}}});
    const QString target = sqliteStore(QStringLiteral("yarim"));
    const Outcome run = runYol({QStringLiteral("copy"), store.url(), target});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("oto"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QLatin1String("Sofor"))) << qPrintable(run.err);
    EXPECT_TRUE(sixTablesIn(target).isEmpty());
}

TEST_F(YolCopy, RefusesBadLines)
{
    struct Case { const char *why; QStringList args; int exitCode; const char *message; };
    const Case cases[] = {
        {"one store", {QStringLiteral("copy"), store.url()}, 2, "copy needs"},
        {"three stores", {QStringLiteral("copy"), store.url(), QStringLiteral("a"), QStringLiteral("b")},
         2, "too many"},
        {"the same store", {QStringLiteral("copy"), store.url(), store.url()}, 1, "both"},
        {"a missing source", {QStringLiteral("copy"), sqliteStore(QStringLiteral("yok")), sqliteStore(QStringLiteral("x"))},
         1, "yok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = runYol(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
    }
    expectSample(store.url());
}

// ---- backup -------------------------------------------------------------------------------

// A SQLite store is backed up as it is; a PostgreSQL one is pointed to pg_dump, and copied
// into an SQLite file only when asked to.
TEST_F(YolCopy, BackupHoldsEveryRecord)
{
    const QString file = sqliteStore(QStringLiteral("yedek.sqlite3"));
    QStringList args{QStringLiteral("backup")};
    if (store.isPostgres()) {
        const Outcome refused = runYol({QStringLiteral("backup"), file});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(QLatin1String("pg_dump"))) << qPrintable(refused.err);
        EXPECT_FALSE(QFileInfo::exists(file));
        args << QStringLiteral("--sqlite");
    }
    const Outcome run = runYol(args << file);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    expectSample(file);
}

TEST_F(YolStores, RestoreOntoPostgresSaysHowInstead)
{
    if (!store.isPostgres())
        GTEST_SKIP() << "runs when the test script has started a PostgreSQL cluster";
    ASSERT_EQ(runYol({QStringLiteral("sample")}).exitCode, 0);
    const QStringList seats = tableRows(store.url(), QStringLiteral("durum"));
    const QString file = store.scratch() + QStringLiteral("/yedek.sqlite3");
    ASSERT_EQ(runYol({QStringLiteral("backup"), QStringLiteral("--sqlite"), file}).exitCode, 0);
    const Outcome run = runYol({QStringLiteral("restore"), file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("pg_restore"))
                && run.err.contains(QLatin1String("yol copy --replace")))
        << qPrintable(run.err);
    EXPECT_EQ(tableRows(store.url(), QStringLiteral("durum")), seats);
}

} // namespace

/*
 * Runs the sample command against a temporary store and checks with SQL that the demonstration
 * company it makes hangs together: branches, lines, trips, buses, employees and sold seats. The
 * fixture fills a fresh store before each of its tests, and many checks count the rows that break
 * a rule and expect 0. Since seats are dated around the current day, a separate test calls the
 * filling function directly with seven fixed days, so that its result doesn't depend on when it
 * runs.
 */
#include "yolrun.h"

#include "helpers/tempstore.h"
#include "yol/sample.h"

#include "company/password.h"
#include "company/tables.h"

#include "platform/db/alias.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <QTemporaryDir>

using namespace yoltest;

namespace {

// Monday comes first, to match QDate::dayOfWeek(), which counts from 1 for Monday; the index is
// that number less 1.
const QStringList kDays = {QStringLiteral("pazartesi"), QStringLiteral("sali"),
                           QStringLiteral("carsamba"),  QStringLiteral("persembe"),
                           QStringLiteral("cuma"),      QStringLiteral("cumartesi"),
                           QStringLiteral("pazar")};

QSet<QString> textSet(const QVariantList &values)
{
    // Equal texts fall together, so a set smaller than its list means duplicates.
    QSet<QString> out;
    for (const QVariant &v : values)
        out.insert(v.toString());
    return out;
}

// A fresh store holding the demonstration company.
class YolSample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store member exists before SetUp() runs, so the command fills the store the tests
        // then query. A failed assertion here makes GoogleTest skip the test body, which would
        // otherwise query a store without its company.
        const Outcome run = runYol({QStringLiteral("sample")});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        ASSERT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
        m_out = run.out;
    }

    // Statements are written out in full here; the fixture just runs them.
    int count(const char *sql, const QVariantList &values = {})
    {
        return scalar(store.db(), QString::fromUtf8(sql), values).toInt();
    }
    QSet<QString> texts(const char *sql)
    {
        return textSet(column(store.db(), QString::fromUtf8(sql)));
    }

    testing_support::TempStore store;
    QString m_out;
};

TEST_F(YolSample, BranchesIncludeTokatAndHaveWorkingPasswords)
{
    // The comparisons give 1 when true, so a row with both texts filled ends in |1|1.
    const QStringList branches = rows(store.db(), QStringLiteral(
        "SELECT Sube_adi, Sube_no, Alt_subeler <> '', Operator <> '' FROM sube ORDER BY Sube_no"));
    ASSERT_GE(branches.size(), 5);
    ASSERT_LE(branches.size(), 6);
    const QSet<QString> names = texts("SELECT Sube_adi FROM sube");
    EXPECT_TRUE(names.contains(QStringLiteral("Tokat")));
    EXPECT_EQ(names.size(), branches.size());
    for (const QString &row : branches)
        EXPECT_TRUE(row.endsWith(QLatin1String("|1|1"))) << qPrintable(row);

    // sample::branches() is the source of the clear passwords, so each stored hash can be verified
    // against the one it should stand for.
    ASSERT_EQ(sample::branches().size(), branches.size());
    for (const sample::Branch &b : sample::branches()) {
        SCOPED_TRACE(b.name.toStdString());
        const QString stored = scalar(store.db(),
                                      QStringLiteral("SELECT Sifre FROM sube WHERE Sube_adi = ?"),
                                      {b.name})
                                   .toString();
        EXPECT_TRUE(passwords::isHash(stored));
        EXPECT_TRUE(passwords::verify(stored, b.password));
        EXPECT_LE(b.password.size(), tables::kPasswordSize);
        // The one running the demonstration is told how to log in.
        EXPECT_TRUE(m_out.contains(b.name + QStringLiteral(": ") + b.password))
            << qPrintable(m_out);
    }
}

TEST_F(YolSample, LinesAndTripsAgree)
{
    const int lines = count("SELECT count(*) FROM hatlar");
    EXPECT_GE(lines, 10);
    EXPECT_LE(lines, 14);
    // Every trip's line exists and copies its ends; every line counts its trips right.
    EXPECT_EQ(count("SELECT count(*) FROM sefer s WHERE NOT EXISTS (SELECT 1 FROM hatlar h"
                    " WHERE h.Hat_no = s.Hat AND h.Nereden = s.Nereden AND h.Nereye = s.Nereye"
                    " AND h.Gun = s.Gun)"),
              0);
    const QStringList counts = rows(store.db(), QStringLiteral(
        "SELECT h.Sefer_adet, (SELECT count(*) FROM sefer s WHERE s.Hat = h.Hat_no)"
        " FROM hatlar h"));
    for (const QString &row : counts) {
        // First comes the number kept in the line, then the trips really counted; a line with two
        // trips gives 2|2. The kept number is a copy and could drift from the trips, so it is
        // checked.
        const QStringList pair = row.split(QLatin1Char('|'));
        EXPECT_EQ(pair.at(0), pair.at(1));
        EXPECT_GE(pair.at(1).toInt(), 2);
        EXPECT_LE(pair.at(1).toInt(), 3);
    }
    // Lines run between branches, on several weekdays, with a price and the cities passed.
    EXPECT_EQ(count("SELECT count(*) FROM hatlar WHERE Nereden NOT IN (SELECT Sube_adi FROM sube)"
                    " OR Nereye NOT IN (SELECT Sube_adi FROM sube) OR Nereden = Nereye"),
              0);
    const QSet<QString> days = texts("SELECT Gun FROM hatlar");
    EXPECT_GE(days.size(), 4);
    for (const QString &day : days)
        EXPECT_TRUE(kDays.contains(day)) << qPrintable(day);
    // instr() gives 0 when the text isn't found, so both ends must appear among the cities.
    EXPECT_EQ(count("SELECT count(*) FROM hatlar WHERE Fiyat IS NULL OR Fiyat <= 0"
                    " OR instr(Sehirler, Nereden) = 0 OR instr(Sehirler, Nereye) = 0"),
              0);
    // Buses named by trips exist; each trip has a time and a duration.
    EXPECT_EQ(count("SELECT count(*) FROM sefer WHERE Otobus_adi NOT IN (SELECT Adi FROM oto)"
                    " OR Saat IS NULL OR Süre IS NULL OR Süre = ''"),
              0);
    for (const QVariant &t : column(store.db(), QStringLiteral("SELECT Saat FROM sefer")))
        EXPECT_TRUE(QTime::fromString(t.toString(), QStringLiteral("HH:mm:ss")).isValid())
            << qPrintable(t.toString());
}

TEST_F(YolSample, LineAndTripNumbersAreDistinctAndInRange)
{
    for (const char *sql : {"SELECT Hat_no FROM hatlar", "SELECT Sefer_no FROM sefer"}) {
        SCOPED_TRACE(sql);
        const QVariantList numbers = column(store.db(), QLatin1String(sql));
        QSet<int> seen;
        for (const QVariant &n : numbers) {
            EXPECT_GE(n.toInt(), 0);
            EXPECT_LE(n.toInt(), 4999);
            seen.insert(n.toInt());
        }
        EXPECT_EQ(seen.size(), numbers.size());
        // Drawn, not counted up.
        const int highest = *std::max_element(seen.begin(), seen.end());
        // Numbers counted up from 0 or 1 would end near the number of rows. With 12 lines the
        // highest has to be above 48.
        EXPECT_GT(highest, numbers.size() * 4);
    }
}

TEST_F(YolSample, SeatsAreValidAndNeverSoldTwice)
{
    EXPECT_EQ(count("SELECT count(*) FROM durum WHERE Koltuk NOT BETWEEN 1 AND 46"), 0);
    // A seat is one place on one trip of one day, so these four columns together may occur once.
    // The inner query keeps groups with more than one row, and none may be left.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT 1 FROM durum"
                    " GROUP BY Tarih, Hat, Sefer, Koltuk HAVING count(*) > 1)"),
              0);
    // Trip and line are checked as a pair, because a seat naming a real trip under the wrong line
    // would pass two separate checks.
    EXPECT_EQ(count("SELECT count(*) FROM durum d WHERE NOT EXISTS (SELECT 1 FROM sefer s"
                    " WHERE s.Sefer_no = d.Sefer AND s.Hat = d.Hat)"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM durum WHERE Alindigi_yer NOT IN"
                    " (SELECT Sube_adi FROM sube)"),
              0);
    // Comparing whole sets also fails when one of the two values never occurs.
    EXPECT_EQ(texts("SELECT DISTINCT Durum FROM durum"),
              QSet<QString>({QStringLiteral("satildi"), QStringLiteral("siparis")}));
    EXPECT_EQ(texts("SELECT DISTINCT Cins FROM durum"),
              QSet<QString>({QStringLiteral("kadin"), QStringLiteral("erkek")}));
    // A few buses are nearly full.
    EXPECT_GE(count("SELECT count(*) FROM (SELECT 1 FROM durum"
                    " GROUP BY Tarih, Sefer HAVING count(*) >= 40)"),
              1);
}

TEST_F(YolSample, SeatDatesFollowTodayAndTheTripsWeekday)
{
    const QDate today = QDate::currentDate();
    const QStringList dated = rows(store.db(), QStringLiteral(
        "SELECT DISTINCT d.Tarih, s.Gun FROM durum d JOIN sefer s ON s.Sefer_no = d.Sefer"));
    ASSERT_FALSE(dated.isEmpty());
    QSet<QDate> dates;
    for (const QString &row : dated) {
        const QStringList pair = row.split(QLatin1Char('|'));
        const QDate date = QDate::fromString(pair.at(0), Qt::ISODate);
        ASSERT_TRUE(date.isValid()) << qPrintable(pair.at(0));
        // A trip runs on one weekday, so a seat's date must fall on it: 3 June 2024 is a Monday,
        // dayOfWeek() is 1, index 0, pazartesi.
        EXPECT_EQ(kDays.at(date.dayOfWeek() - 1), pair.at(1)) << qPrintable(row);
        dates.insert(date);
    }
    // Sales must exist for yesterday and today, start no earlier than yesterday and reach at least
    // two days ahead.
    EXPECT_TRUE(dates.contains(today.addDays(-1)));
    EXPECT_TRUE(dates.contains(today));
    EXPECT_GE(*std::max_element(dates.begin(), dates.end()), today.addDays(2));
    EXPECT_GE(*std::min_element(dates.begin(), dates.end()), today.addDays(-1));
}

TEST_F(YolSample, BusesAndEmployeesBelongToBranches)
{
    const int buses = count("SELECT count(*) FROM oto");
    EXPECT_GE(buses, 6);
    EXPECT_LE(buses, 8);
    EXPECT_EQ(count("SELECT count(DISTINCT Adi) FROM oto"), buses);
    EXPECT_EQ(count("SELECT count(*) FROM oto WHERE Sube_no NOT IN (SELECT Sube_no FROM sube)"
                    " OR Hat_no NOT IN (SELECT Hat_no FROM hatlar)"
                    " OR Sofor = '' OR Muavin = '' OR Model = ''"),
              0);
    const int employees = count("SELECT count(*) FROM calisan");
    EXPECT_GE(employees, 4);
    EXPECT_EQ(count("SELECT count(DISTINCT Sicil_no) FROM calisan"), employees);
    EXPECT_EQ(count("SELECT count(*) FROM calisan WHERE Sube_no NOT IN (SELECT Sube_no FROM sube)"
                    " OR Ucret <= 0 OR Yap_is = ''"),
              0);
}

TEST_F(YolSample, EveryTextFitsItsField)
{
    // Walks the table definitions, so a text field added there is checked without a change here.
    for (const tables::TableDef &t : tables::all()) {
        for (const db::FieldDef &f : t.fields) {
            if (f.type != db::FieldType::String)
                continue;
            // Names can't be bound as values, so they are put into the statement in quotes. max()
            // over no rows gives null, which coalesce() turns into 0.
            const QString sql =
                QStringLiteral("SELECT coalesce(max(length(\"%1\")), 0) FROM \"%2\"")
                    .arg(f.name, t.name);
            const int longest = scalar(store.db(), sql).toInt();
            EXPECT_LE(longest, f.size) << qPrintable(t.name + QLatin1Char('.') + f.name);
            // At least one row must fill the field, otherwise the length check would prove
            // nothing.
            EXPECT_GT(longest, 0) << qPrintable(t.name + QLatin1Char('.') + f.name);
        }
    }
}

TEST_F(YolSample, IsTheSameCompanyEveryTime)
{
    QTemporaryDir second;
    ASSERT_EQ(runYol({QStringLiteral("sample"), second.path()}).exitCode, 0);
    // The second company has its own folder and its own connection name, so both stores can be
    // open and compared side by side.
    db::Database other(QStringLiteral("other"), db::locationFromUrl(second.path()));
    // Seats follow the day and hashes their salt; the rest is fixed.
    const char *statements[] = {
        "SELECT * FROM hatlar ORDER BY rowid",
        "SELECT * FROM sefer ORDER BY rowid",
        "SELECT * FROM oto ORDER BY rowid",
        "SELECT * FROM calisan ORDER BY rowid",
        "SELECT Sube_adi, Sube_no, Alt_subeler, Operator FROM sube ORDER BY rowid",
    };
    for (const char *sql : statements) {
        const QStringList mine = rows(store.db(), QLatin1String(sql));
        // Two empty results would be equal, so the first must hold something.
        EXPECT_FALSE(mine.isEmpty()) << sql;
        EXPECT_EQ(mine, rows(other, QLatin1String(sql))) << sql;
    }
}

// The seats depend on the weekday of the day they are made on: try each of the seven.
TEST(YolSampleDays, EveryWeekdayHasSalesAroundToday)
{
    // One entry is passed for each branch. No query here reads sube, so a dash will do and no slow
    // hashing is done seven times.
    const QStringList placeholders(sample::branches().size(), QStringLiteral("-"));
    // 3 June 2024 is a Monday, and adding 0 to 6 days reaches the Sunday.
    const QDate monday(2024, 6, 3);
    for (int d = 0; d < 7; ++d) {
        const QDate today = monday.addDays(d);
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        testing_support::TempStore store;
        // The tables must exist before fill() puts rows into them. The store is new in each round,
        // so no day sees another's seats.
        tables::create(store.db(), false);
        sample::fill(store.db(), today, placeholders);

        const auto dated = [&](const QDate &date) {
            return scalar(store.db(), QStringLiteral("SELECT count(*) FROM durum WHERE Tarih = ?"),
                          {date.toString(Qt::ISODate)})
                .toInt();
        };
        EXPECT_GT(dated(today.addDays(-1)), 0);
        EXPECT_GT(dated(today), 0);
        EXPECT_EQ(dated(today.addDays(-2)), 0);
        // ISO dates sort as text in the order of the days, so > finds the later ones.
        EXPECT_GT(scalar(store.db(), QStringLiteral("SELECT count(*) FROM durum WHERE Tarih > ?"),
                         {today.toString(Qt::ISODate)})
                      .toInt(),
                  0);
        EXPECT_EQ(scalar(store.db(), QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM durum"
                                                    " GROUP BY Tarih, Sefer, Koltuk"
                                                    " HAVING count(*) > 1)"))
                      .toInt(),
                  0);
        const QString nearlyFull = QStringLiteral(
            "SELECT count(*) FROM (SELECT 1 FROM durum GROUP BY Tarih, Sefer HAVING count(*) >= 40)");
        EXPECT_GE(scalar(store.db(), nearlyFull).toInt(), 2);
        const QStringList kinds = rows(store.db(), QStringLiteral(
            "SELECT DISTINCT Durum || '/' || Cins FROM durum ORDER BY 1"));
        // Two values of Durum times two of Cins make 4 combinations, and each day must show them
        // all.
        EXPECT_EQ(kinds.size(), 4) << qPrintable(kinds.join(QLatin1Char(' ')));
    }
}

} // namespace

// yol import: the six Paradox tables of the old software into a store.

#include "paradoxfixture.h"
#include "yolrun.h"

#include "helpers/tempstore.h"

#include "company/password.h"
#include "company/tables.h"

#include "yol/paradox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace paradoxfixture;
using namespace yoltest;
using testing_support::TempStore;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

bool anyTable(db::Database &store)
{
    for (const tables::TableDef &t : tables::all())
        if (store.hasTable(t.name))
            return true;
    return false;
}

TEST(YolImport, BringsInTheSixTablesInStoredOrder)
{
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path(), {20000, u("x")});
    const Outcome run = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains(u("Imported hatlar (2), sefer (2), durum (20000), sube (3), "
                                   "calisan (2), oto (2) from ")))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(u("Branches without a password, which cannot log in until one is "
                                   "set with \"yol passwd BRANCH\": İzmir")))
        << qPrintable(run.out);
    // Progress for the large table only.
    EXPECT_TRUE(run.err.contains(u("Durum.DB: 10000 of 20000 records"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("Durum.DB: 20000 of 20000 records\n"))) << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains(u("HATLAR.DB"))) << qPrintable(run.err);
    // Passwords are never shown.
    EXPECT_FALSE(run.out.contains(u("gizli")) || run.err.contains(u("gizli")));

    db::Database &db = store.db();
    EXPECT_EQ(rows(db, u("SELECT Nereden, Hat_no, Nereye, Gun, Sefer_adet, Sehirler, Fiyat FROM hatlar "
                         "ORDER BY rowid")),
              QStringList({u("İstanbul|12|İzmir|pazartesi|1|Bursa, Balıkesir|450"),
                           u("İzmir|0|Tokat|sali|1||")}));
    // A header saying code page 857 with 857 bytes; "Süre" found under its own name.
    EXPECT_EQ(rows(db, u("SELECT Sefer_no, Gun, Otobus_adi, Hat, \"Süre\", Saat, Nereden, Nereye "
                         "FROM sefer ORDER BY rowid")),
              QStringList({u("7|pazartesi|Şahin 1|12|6 saat 30 dk|08:30:00|İstanbul|İzmir"),
                           u("8|sali|Kartal|0|||İzmir|Tokat")}));
    EXPECT_EQ(rows(db, u("SELECT Adi, Sicil_no, Soyadi, Sube_no, Adres, Telefon, Ucret, Yap_is "
                         "FROM calisan ORDER BY rowid")),
              QStringList({u("Ayşe|1001|Çelik|1|Karşıyaka Mah. 1. Sok.|0212 555 00 00|12500.5|kasiyer"),
                           u("Ömer|1002|Işık|5||||")}));
    EXPECT_EQ(rows(db, u("SELECT Adi, Sofor, Muavin, Model, Sube_no, Hat_no, Mevcut FROM oto "
                         "ORDER BY rowid")),
              QStringList({u("Şahin 1|Oğuz|İlker|1998|1|12|46"), u("Kartal||||2|0|-1.5")}));
    EXPECT_EQ(rows(db, u("SELECT Sube_adi, Sube_no, Alt_subeler, Operator, Sifre IS NULL FROM sube "
                         "ORDER BY rowid")),
              QStringList({u("İstanbul|1|Kadıköy, Üsküdar|Ayşe Çelik|0"), u("İzmir|2|Karşıyaka Mah.|Oğuz|1"),
                           u("Tokat|5||Şükrü|0")}));

    // Seats in stored order, empty fields empty, not "0".
    const QStringList seats = rows(db, u("SELECT Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer, "
                                         "Cins IS NULL FROM durum ORDER BY rowid"));
    ASSERT_EQ(seats.size(), 20000);
    EXPECT_EQ(seats.first(), u("2026-12-14|12|7|satildi||1||1"));
    EXPECT_EQ(seats.at(1), u("2026-12-14|12|7|satildi|erkek|2|Karşıyaka Mah.|0"));
    // Record 19999 (0-based): day 19999 / 46 % 30 = 14 after the first, seat 19999 % 46 + 1.
    EXPECT_EQ(seats.last(), u("2026-12-28|12|7|satildi|erkek|36|Karşıyaka Mah.|0"));

    // The clear passwords arrive as hashes the server's check accepts.
    const QVariantList hashes = column(db, u("SELECT Sifre FROM sube ORDER BY rowid"));
    EXPECT_TRUE(passwords::isHash(hashes.at(0).toString()));
    EXPECT_TRUE(passwords::verify(hashes.at(0).toString(), u("x")));
    EXPECT_FALSE(passwords::verify(hashes.at(0).toString(), u("X")));
    EXPECT_TRUE(passwords::verify(hashes.at(2).toString(), u("gizli")));

    // A new branch is numbered after the imported ones.
    db.exec(u("INSERT INTO sube (Sube_adi) VALUES ('Zile')")).finish();
    EXPECT_EQ(scalar(db, u("SELECT Sube_no FROM sube WHERE Sube_adi = 'Zile'")).toInt(), 6);
}

// A seat table that pxlib, another program, wrote: empty 4-byte fields stay empty, 0 stays 0.
TEST(YolImport, TakesASeatTableWrittenByPxlib)
{
    using namespace paradox;
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path());
    ASSERT_TRUE(QFile::remove(QDir(dir.path()).filePath(u("Durum.DB"))));
    TableSpec seats;
    seats.fields = {{u("Tarih"), Date, 0}, {u("Hat"), Long, 0}, {u("Sefer"), Long, 0}, {u("Durum"), Alpha, 10},
                    {u("Cins"), Alpha, 5}, {u("Koltuk"), Long, 0}, {u("Alindigi_yer"), Alpha, 20}};
    seats.records = {{QDate(2026, 12, 14), 12, 7, u("satildi"), u("kadin"), 17, u("Karşıyaka Mah.")},
                     {QDate(2026, 12, 15), QVariant(), 0, u("siparis"), QVariant(), 0, QVariant()},
                     {QVariant(), -5, 7, QVariant(), QVariant(), 46, u("İstanbul")}};
    writeWithPxlib(dir.path(), u("durum.db"), seats);
    const Outcome run = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(rows(store.db(), u("SELECT coalesce(Tarih, '-'), coalesce(Hat, '-'), Sefer, Durum, Cins, "
                                 "Koltuk, Alindigi_yer FROM durum ORDER BY rowid")),
              QStringList({u("2026-12-14|12|7|satildi|kadin|17|Karşıyaka Mah."),
                           u("2026-12-15|-|0|siparis||0|"), u("-|-5|7|||46|İstanbul")}));
}

TEST(YolImport, RefusesAStoreWithRecordsUnlessReplacing)
{
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path());
    ASSERT_EQ(runYol({QStringLiteral("sample")}).exitCode, 0);
    const QStringList before = store.rows(u("sube"));

    const Outcome refused = runYol({QStringLiteral("import"), dir.path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u("already holds records in"))) << qPrintable(refused.err);
    EXPECT_TRUE(refused.err.contains(u("--replace"))) << qPrintable(refused.err);
    EXPECT_EQ(store.rows(u("sube")), before);

    const Outcome replaced = runYol({QStringLiteral("import"), QStringLiteral("--replace"), dir.path()});
    ASSERT_EQ(replaced.exitCode, 0) << qPrintable(replaced.err);
    EXPECT_EQ(column(store.db(), u("SELECT Sube_adi FROM sube ORDER BY rowid")),
              QVariantList({u("İstanbul"), u("İzmir"), u("Tokat")}));
    EXPECT_EQ(scalar(store.db(), u("SELECT count(*) FROM durum")).toInt(), 3);
}

TEST(YolImport, FillsTheEmptyTablesOfANewStore)
{
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path());
    ASSERT_EQ(runYol({QStringLiteral("create")}).exitCode, 0);
    const Outcome run = runYol({QStringLiteral("import"), dir.path(), store.url()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(scalar(store.db(), u("SELECT count(*) FROM hatlar")).toInt(), 2);
    EXPECT_FALSE(run.err.contains(u("of 3 records"))) << qPrintable(run.err);
}

// Whatever is wrong, nothing reaches the store.
TEST(YolImport, AProblemWithAnyTableWritesNothing)
{
    using namespace paradox;
    struct Case
    {
        const char *why;
        std::function<void(const QString &dir)> spoil;
        const char *message;
    };
    const auto rewrite = [](const QString &dir, const QString &name, QList<FieldSpec> fields) {
        TableSpec t;
        t.fields = fields;
        t.records = {QVariantList(fields.size())};
        QFile::remove(QDir(dir).filePath(name));
        write(dir, name, t);
    };
    const Case cases[] = {
        {"a missing table", [](const QString &d) { QFile::remove(QDir(d).filePath(u("OTO.db"))); },
         "has no table oto.db"},
        {"a table twice, in two letter cases",
         [](const QString &d) { QFile::copy(QDir(d).filePath(u("sube.db")), QDir(d).filePath(u("SUBE.DB"))); },
         "has the table sube.db more than once (SUBE.DB, sube.db)"},
        {"a missing field",
         [&](const QString &d) {
             rewrite(d, u("calisan.DB"), {{u("Adi"), Alpha, 20}, {u("Sicil_no"), Long, 0}, {u("Soyadi"), Alpha, 20},
                                        {u("Sube_no"), Long, 0}, {u("Adres"), Alpha, 100},
                                        {u("Ucret"), Number, 0}, {u("Yap_is"), Alpha, 30}});
         },
         "calisan.DB has no field Telefon"},
        {"a field of the wrong type",
         [&](const QString &d) {
             rewrite(d, u("sefer.db"), {{u("Sefer_no"), Long, 0}, {u("Gun"), Alpha, 15}, {u("Otobus_adi"), Alpha, 20},
                                      {u("Hat"), Long, 0}, {u("SÜRE"), Alpha, 15}, {u("Saat"), Alpha, 8},
                                      {u("Nereden"), Alpha, 20}, {u("Nereye"), Alpha, 20}});
         },
         "sefer.db: the field Saat is Alpha, it must be Time"},
        {"a damaged seat table",
         [](const QString &d) {
             QFile f(QDir(d).filePath(u("Durum.DB")));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() - 1000);
         },
         "Durum.DB: the header counts"},
        {"a password longer than a typed one",
         [&](const QString &d) {
             TableSpec t;
             t.fields = {{u("Sube_adi"), Alpha, 20}, {u("Sube_no"), AutoInc, 0}, {u("Alt_subeler"), Alpha, 100},
                         {u("Operator"), Alpha, 20}, {u("Sifre"), Alpha, 40}};
             t.records = {{u("Zile"), 1, QVariant(), QVariant(), u("a-very-long-secret-of-31-chars")}};
             write(d, u("sube.db"), t);
         },
         "the password of Zile is longer than 20 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempStore store;
        QTemporaryDir dir;
        writeCompany(dir.path(), {2000, u("x")});
        c.spoil(dir.path());
        const Outcome run = runYol({QStringLiteral("import"), dir.path()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
        EXPECT_FALSE(run.err.contains(u("secret")));
        EXPECT_FALSE(anyTable(store.db()));
    }
}

TEST(YolImport, ReportsTextFieldsOfAnotherSizeAndCutsTheirValues)
{
    using namespace paradox;
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path());
    TableSpec lines;
    lines.fields = {{u("Nereden"), Alpha, 30}, {u("Hat_no"), Short, 0}, {u("Nereye"), Alpha, 10},
                    {u("Gun"), Alpha, 20}, {u("Sefer_adet"), Long, 0}, {u("Sehirler"), Alpha, 100},
                    {u("Fiyat"), Long, 0}, {u("Eski"), Alpha, 5}};
    lines.records = {{u("Karşıyaka Mahallesi Terminali"), 3, u("Ödemiş"), u("cuma"), 0, QVariant(), 90, u("?")},
                     {u("Kısa"), 4, u("Uzun"), u("cuma"), 0, QVariant(), 90, QVariant()}};
    write(dir.path(), u("HATLAR.DB"), lines);
    const Outcome run = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("HATLAR.DB: the field Nereden is Alpha 30, the store's 20 characters; "
                                   "longer texts are cut")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("HATLAR.DB: the field Nereye is Alpha 10, the store's 20 characters\n")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("HATLAR.DB: the field Eski is not one of the table's; it is left out")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("HATLAR.DB: 1 texts cut to their field's size"))) << qPrintable(run.err);
    EXPECT_EQ(column(store.db(), u("SELECT Nereden FROM hatlar ORDER BY rowid")),
              QVariantList({u("Karşıyaka Mahallesi "), u("Kısa")}));
}

// A header that names 1252 over 1254 bytes garbles Turkish letters until told better.
TEST(YolImport, ACodePageGivenOverridesTheHeaders)
{
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path(), {3, u("x"), false}); // the option is for every table
    TableSpec branches;
    branches.fields = {{u("Sube_adi"), paradox::Alpha, 20}, {u("Sube_no"), paradox::AutoInc, 0},
                       {u("Alt_subeler"), paradox::Alpha, 100}, {u("Operator"), paradox::Alpha, 20},
                       {u("Sifre"), paradox::Alpha, 20}};
    branches.records = {{u("İstanbul"), 1, u("Şişli"), QVariant(), QVariant()}};
    branches.codePage = 1252;
    write(dir.path(), u("sube.db"), branches);

    const Outcome garbled = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(garbled.exitCode, 0) << qPrintable(garbled.err);
    EXPECT_EQ(rows(store.db(), u("SELECT Sube_adi, Alt_subeler FROM sube")), QStringList{u("Ýstanbul|Þiþli")});

    const Outcome told = runYol({QStringLiteral("import"), QStringLiteral("--replace"),
                                 QStringLiteral("--codepage"), QStringLiteral("1254"), dir.path()});
    ASSERT_EQ(told.exitCode, 0) << qPrintable(told.err);
    EXPECT_EQ(rows(store.db(), u("SELECT Sube_adi, Alt_subeler FROM sube")), QStringList{u("İstanbul|Şişli")});
    // The lines' table says 1254 and is read the same either way.
    EXPECT_EQ(scalar(store.db(), u("SELECT Nereden FROM hatlar ORDER BY rowid")).toString(), u("İstanbul"));
}

TEST(YolImport, RefusesBadLines)
{
    struct Case { const char *why; QStringList args; int exitCode; const char *message; };
    const Case cases[] = {
        {"no directory", {u("import")}, 2, "import needs the directory"},
        {"too many", {u("import"), u("a"), u("b"), u("c")}, 2, "too many arguments"},
        {"an unknown option", {u("import"), u("--format=csv"), u("a")}, 2, "unknown option"},
        {"an unknown code page", {u("import"), u("--codepage"), u("0"), u("a")}, 2, "unknown code page"},
        {"a missing directory", {u("import"), u("/yok/eski")}, 1, "There is no directory /yok/eski"},
    };
    TempStore store;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = runYol(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
    }
    EXPECT_FALSE(anyTable(store.db()));
}

} // namespace

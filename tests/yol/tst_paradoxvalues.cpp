// Paradox tables as companies have them: empty BCD numbers, dates before year 1, code pages
// of every kind, headers naming the wrong one, pictures and numbers as other readers give them.

#include "paradoxfixture.h"
#include "yolrun.h"

#include "helpers/tempstore.h"

#include "company/tables.h"

#include "yol/paradox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace paradoxfixture;
using namespace yoltest;
using testing_support::TempStore;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// The 17 bytes of a BCD field: the first byte, then 32 digits as text.
QByteArray bcd(uchar first, const char *digits)
{
    // The first byte carries the sign in its top bits and the count of decimals in its low ones:
    // 0xc6 is positive with 6 decimals, 0x46 negative with 6.
    QByteArray b(1, char(first));
    // Short digit strings are filled up with zeros on the right, so "" gives 16 zero bytes and the
    // field keeps its 17 bytes. A longer string is not cut, so callers give at most 32 digits.
    b += QByteArray::fromHex(QByteArray(digits).leftJustified(32, '0'));
    return b;
}

int occurrences(const QString &text, const QString &part) { return int(text.count(part)); }

TEST(YolParadoxValues, BcdNumbersInTheFormsTablesHoldThem)
{
    using namespace paradox;
    QTemporaryDir dir;
    TableSpec t;
    t.fields = {{u("Ad"), Alpha, 8}, {u("Tutar"), Bcd, 6}};
    // With 6 decimals the 32 digits split into 26 before the point and 6 after it: ...12 and
    // 345600 give 12.345600, printed as 12.3456. In a negative number each digit is stored as 15
    // minus itself, so f stands for 0 and a for 5, which makes -0.5.
    t.records = {
        {u("bos"), bcd(0x06, "")},                 // empty, the count of decimals kept
        {u("sifir"), QByteArray(17, '\0')},        // empty, every byte zero
        {u("arti"), bcd(0xc6, "00000000000000000000000012345600")},
        {u("eksi"), bcd(0x46, "ffffffffffffffffffffffffffafffff")}, // -0.5, digits inverted
        {u("yazilan"), u("-123.000001")},          // as the fixture writes them
    };
    const QString path = write(dir.path(), QStringLiteral("bcd.db"), t);
    const Outcome run = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, u("Ad,Tutar\nbos,\nsifir,\narti,12.3456\neksi,-0.5\nyazilan,-123.000001\n"));

    // A digit that is none still stops the table, naming the record and field.
    t.records = {{u("bozuk"), bcd(0xc6, "0000000000000000000000000000a000")}};
    // Only the records change; the fields stay as set above. The sign byte is positive, so the
    // nibble a is taken as it is, 10, and is no digit. Under a negative sign it would have been a
    // 5.
    write(dir.path(), QStringLiteral("bozuk.db"), t);
    const Outcome damaged = runYol({QStringLiteral("dump"), dir.filePath(QStringLiteral("bozuk.db"))});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(damaged.err.contains(u("record 1, field Tutar: the BCD number holds a nibble")))
        << qPrintable(damaged.err);
}

// pxlib, another program, writes BCD numbers and leaves empty ones empty.
TEST(YolParadoxValues, BcdNumbersWrittenByPxlib)
{
    QTemporaryDir dir;
    TableSpec t;
    t.fields = {{u("Ad"), paradox::Alpha, 8}, {u("Tutar"), paradox::Bcd, 2}};
    // The empty value and 0 stand next to each other since they must stay apart: c prints nothing
    // after the comma, d prints 0.
    t.records = {{u("a"), u("1234.56")}, {u("b"), u("-0.5")}, {u("c"), QVariant()}, {u("d"), u("0")}};
    const QString path = writeWithPxlib(dir.path(), QStringLiteral("pxbcd.db"), t);
    const Outcome run = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, u("Ad,Tutar\na,1234.56\nb,-0.5\nc,\nd,0\n"));
}

// Day 1 is 1 January of year 1, so day 0 and the negative days have no date to show. The dump
// still ends with exit code 0 and keeps the records.
TEST(YolParadoxValues, DatesBeforeYearOneAreShownEmptyWithAWarning)
{
    using namespace paradox;
    QTemporaryDir dir;
    TableSpec t;
    t.fields = {{u("Tarih"), Date, 0}, {u("Zaman"), Timestamp, 0}, {u("No"), Long, 0}};
    // Early dates are given as raw day numbers, the early timestamp in milliseconds. The factor is
    // a double since 366 days are about 3.2e10 ms, more than an int holds. The empty timestamp of
    // record 3 must not be counted, which leaves 2 + 1 = 3 values.
    t.records = {{-366, -366.0 * 86400000, 1},
                 {QDate(2026, 12, 14), QDateTime(QDate(2026, 12, 14), QTime(8, 30), Qt::UTC), 2},
                 {0, QVariant(), 3}};
    const Files files = build(t);
    // The day as the table stores it.
    ASSERT_EQ(files.table.mid(blockOffset(files.table, 1) + 6, 4), hex("7ffffe92"));
    const QString path = write(dir.path(), QStringLiteral("tarih.db"), t);

    const Outcome csv = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(csv.exitCode, 0) << qPrintable(csv.err);
    EXPECT_EQ(csv.out, u("Tarih,Zaman,No\n,,1\n2026-12-14,2026-12-14 08:30:00,2\n,,3\n"));
    for (const char *line : {"tarih.db: record 1, field Tarih: the date (day -366) lies before 1 "
                             "January of year 1; shown empty\n",
                             "tarih.db: record 1, field Zaman: the timestamp (day -366) lies before "
                             "1 January of year 1; shown empty\n",
                             "tarih.db: record 3, field Tarih: the date (day 0) lies before",
                             "tarih.db: 3 values before 1 January of year 1 shown empty\n"})
        EXPECT_TRUE(csv.err.contains(u(line))) << line << "\n" << qPrintable(csv.err);
    EXPECT_TRUE(csv.err.endsWith(u("3 values before 1 January of year 1 shown empty\n")));

    const Outcome json = runYol({QStringLiteral("dump"), QStringLiteral("--format=json"), path});
    ASSERT_EQ(json.exitCode, 0) << qPrintable(json.err);
    const QJsonArray records = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(records.size(), 3);
    // isNull() is false for a member that is missing, so these lines also require the key to be
    // there with a JSON null.
    EXPECT_TRUE(records.at(0).toObject().value(u("Tarih")).isNull());
    EXPECT_TRUE(records.at(0).toObject().value(u("Zaman")).isNull());
    EXPECT_EQ(records.at(0).toObject().value(u("No")).toInt(), 1);
}

TEST(YolParadoxValues, ManyDatesBeforeYearOneAreCountedNotAllListed)
{
    QTemporaryDir dir;
    TableSpec t;
    t.fields = {{u("Tarih"), paradox::Date, 0}};
    for (int i = 0; i < 25; ++i)
        t.records.append(QVariantList{-i});
    const Outcome run = runYol({QStringLiteral("dump"), write(dir.path(), u("cok.db"), t)});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The days run from 0 down to -24. The semicolon keeps the closing total, which ends in "year
    // 1 shown empty", out of this count. 20 listed and 5 more add up to the 25 of the total.
    EXPECT_EQ(occurrences(run.err, u("; shown empty\n")), 20) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("cok.db: 5 more such values\n"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("cok.db: 25 values before 1 January of year 1 shown empty")));
}

// A date the store would get empty stops the import when the field is one it keeps.
TEST(YolParadoxValues, ImportRefusesADateBeforeYearOneInAKeptField)
{
    using namespace paradox;
    struct Case
    {
        const char *why;
        QVariant tarih;
        QVariant eski; // a field the import leaves out
        const char *message; // empty: imported
    };
    // The same bad day is put once into Tarih, once into Eski. Only the first would lose something
    // the store keeps, so only that one stops the import.
    const Case cases[] = {
        {"in a kept field", -366, QDate(2026, 12, 14),
         "Durum.DB: record 2, field Tarih: the date (day -366) lies before 1 January of year 1; "
         "nothing was imported"},
        {"in a field left out", QDate(2026, 12, 14), -366, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempStore store;
        QTemporaryDir dir;
        writeCompany(dir.path());
        TableSpec seats;
        seats.fields = {{u("Tarih"), Date, 0}, {u("Hat"), Long, 0}, {u("Sefer"), Long, 0},
                        {u("Durum"), Alpha, 10}, {u("Cins"), Alpha, 5}, {u("Koltuk"), Long, 0},
                        {u("Alindigi_yer"), Alpha, 20}, {u("Eski"), Date, 0}};
        // The first record is good and the bad day comes in the second, so the message must count
        // up to record 2, and the good record must not be left in the store.
        seats.records = {{QDate(2026, 12, 14), 12, 7, u("satildi"), u("kadin"), 1, QVariant(), QVariant()},
                         {c.tarih, 12, 7, u("satildi"), u("erkek"), 2, QVariant(), c.eski}};
        write(dir.path(), u("Durum.DB"), seats);
        const Outcome run = runYol({QStringLiteral("import"), dir.path()});
        if (*c.message) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(u(c.message))) << qPrintable(run.err);
            EXPECT_FALSE(store.db().hasTable(u("durum")));
        } else {
            ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
            // rows() joins the columns of a record with a bar. Both seats arrive though Eski of
            // the second held day -366.
            EXPECT_EQ(rows(store.db(), u("SELECT Tarih, Koltuk FROM durum ORDER BY rowid")),
                      QStringList({u("2026-12-14|1"), u("2026-12-14|2")}));
        }
    }
}

// Code pages of DOS and Windows, single and double byte, as headers name them.
TEST(YolParadoxValues, EveryCodePageTheSystemKnows)
{
    struct Case
    {
        int codePage;
        const char *bytes;
        const char *text;
        const char *readAs;
    };
    // In the double-byte pages two bytes make one character here: b1b1 and bea9 are the two of 北京
    // under 936. In 437 each byte is one: 80, 61, 79 are Ç, a, y. Byte 81 has no letter in 1254
    // and becomes U+FFFD, whose three UTF-8 bytes stand in the text. That literal is split before
    // b, since \xbdb would be read as one escape.
    const Case cases[] = {
        {936, "b1b1bea9", "北京", "CP936"},       {950, "a578a55f", "台北", "CP950"},
        {932, "938c8b9e", "東京", "CP932"},       {949, "bcadbfef", "서울", "CP949"},
        {866, "8caee1aaa2a0", "Москва", "CP866"}, {1251, "cceef1eae2e0", "Москва", "windows-1251"},
        {437, "806179", "Çay", "CP437"},          {857, "9e6f669472", "Şoför", "CP857"},
        {1254, "618162", "a\xef\xbf\xbd" "b", "windows-1254"}, // a byte 1254 leaves undefined
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        QTemporaryDir dir;
        TableSpec t;
        t.fields = {{u("Ad"), paradox::Alpha, 12}};
        t.records = {{hex(c.bytes)}};
        t.codePage = c.codePage;
        const QString path = write(dir.path(), QStringLiteral("kod.db"), t);
        const Outcome run = runYol({QStringLiteral("dump"), path});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        EXPECT_EQ(run.out, u("Ad\n") + u(c.text) + u("\n"));
        EXPECT_TRUE(run.err.contains(u("Code page: %1 in the header; text read as %2\n")
                                         .arg(c.codePage)
                                         .arg(u(c.readAs))))
            << qPrintable(run.err);
    }
}

// A Turkish table whose header says 1252: one warning naming the option that reads it right.
TEST(YolParadoxValues, WarnsOnceWhenA1252HeaderHoldsTurkishText)
{
    struct Case
    {
        const char *why;
        int headerCodePage;
        QStringList options;
        bool warned;
    };
    // A code page given by hand silences the warning even when it is 1252 itself. A 1254 header is
    // right for these bytes and gives no cause for one.
    const Case cases[] = {
        {"1252 in the header", 1252, {}, true},
        {"1252 given", 1252, {u("--codepage=1252")}, false},
        {"1254 given", 1252, {u("--codepage=1254")}, false},
        {"1254 in the header", 1254, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        TableSpec t;
        t.fields = {{u("Ad"), paradox::Alpha, 20}};
        // Between them the names hold the six letters Ğ İ Ş ğ ı ş, the ones whose bytes mean
        // something else in 1252. Ü has the same byte in both pages and would give nothing away.
        t.records = {{u("TÜRKOĞLU")}, {u("İzmir")}, {u("Şişli")}, {u("Ağrı")}};
        t.codePage = c.headerCodePage;
        const QString path = write(dir.path(), QStringLiteral("musteri.db"), t);
        const Outcome run = runYol(QStringList{QStringLiteral("dump")} + c.options + QStringList{path});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        if (c.warned) {
            // Ğ is byte 0xd0, which 1252 reads as Ð. The warning doesn't change the reading; the
            // header is still followed.
            EXPECT_TRUE(run.out.contains(u("TÜRKOÐLU"))) << qPrintable(run.out);
            EXPECT_EQ(occurrences(run.err, u("--codepage")), 1) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(
                u("musteri.db: its header names code page 1252, but its text holds Ð Ý Þ þ ð ý, "
                  "which code page 1254 has for Turkish letters; if the table is Turkish, give "
                  "--codepage 1254\n")))
                << qPrintable(run.err);
        } else {
            EXPECT_FALSE(run.err.contains(u("--codepage"))) << qPrintable(run.err);
        }
    }
}

// One company's tables with different lying headers, each read right by its own code page.
TEST(YolParadoxValues, ImportTakesACodePagePerTable)
{
    using namespace paradox;
    TempStore store;
    QTemporaryDir dir;
    writeCompany(dir.path(), {3, u("x"), false});
    TableSpec branches;
    branches.fields = {{u("Sube_adi"), Alpha, 20}, {u("Sube_no"), AutoInc, 0},
                       {u("Alt_subeler"), Alpha, 100}, {u("Operator"), Alpha, 20},
                       {u("Sifre"), Alpha, 20}};
    branches.records = {{u("İstanbul"), 1, u("Şişli"), QVariant(), QVariant()}};
    branches.codePage = 1252; // over 1254 bytes
    write(dir.path(), u("sube.db"), branches);
    // Unasked, the 1252 header gets its warning with the option for that table alone.
    const Outcome unasked = runYol({QStringLiteral("import"), dir.path()});
    ASSERT_EQ(unasked.exitCode, 0) << qPrintable(unasked.err);
    EXPECT_EQ(occurrences(unasked.err, u("--codepage")), 1) << qPrintable(unasked.err);
    EXPECT_TRUE(unasked.err.contains(u("sube.db: its header names code page 1252")))
        << qPrintable(unasked.err);
    // With a whole folder in hand the advice has the table=page form, because a plain --codepage
    // 1254 would apply to the other tables too.
    EXPECT_TRUE(unasked.err.contains(u("give --codepage sube.db=1254\n"))) << qPrintable(unasked.err);

    // Another lie: 857 bytes under a header saying 1254.
    TableSpec trips;
    trips.fields = {{u("Sefer_no"), Long, 0}, {u("Gun"), Alpha, 15}, {u("Otobus_adi"), Alpha, 20},
                    {u("Hat"), Long, 0}, {u("Süre"), Alpha, 15}, {u("Saat"), Time, 0},
                    {u("Nereden"), Alpha, 20}, {u("Nereye"), Alpha, 20}};
    trips.records = {{7, u("pazartesi"), u("Şahin 1"), 12, QVariant(), QVariant(), u("Ödemiş"), u("Iğdır")}};
    trips.codePage = 1254; // over 857 bytes
    // The codec sets the bytes apart from what the header claims, so reading by the header would
    // garble the Turkish letters.
    trips.codec = QStringLiteral("IBM857");
    write(dir.path(), u("sefer.db"), trips);

    // The store already holds the first import, hence --replace. Both spellings of the option are
    // used, with a space and with an equals sign, and SEFER.DB must find sefer.db whatever the
    // case of its letters.
    const Outcome told = runYol({QStringLiteral("import"), QStringLiteral("--replace"),
                                 QStringLiteral("--codepage"), QStringLiteral("sube.db=1254"),
                                 QStringLiteral("--codepage=SEFER.DB=857"), dir.path()});
    ASSERT_EQ(told.exitCode, 0) << qPrintable(told.err);
    EXPECT_FALSE(told.err.contains(u("--codepage"))) << qPrintable(told.err);
    db::Database &db = store.db();
    EXPECT_EQ(rows(db, u("SELECT Sube_adi, Alt_subeler FROM sube")), QStringList{u("İstanbul|Şişli")});
    EXPECT_EQ(rows(db, u("SELECT Otobus_adi, Nereden, Nereye FROM sefer")),
              QStringList{u("Şahin 1|Ödemiş|Iğdır")});
    // The tables given none are read by their headers.
    EXPECT_EQ(scalar(db, u("SELECT Nereden FROM hatlar ORDER BY rowid")).toString(), u("İstanbul"));

    // A per-table code page wins over the one for all.
    const Outcome both = runYol({QStringLiteral("import"), QStringLiteral("--replace"),
                                 QStringLiteral("--codepage=857"), QStringLiteral("--codepage=sube=1254"),
                                 dir.path()});
    ASSERT_EQ(both.exitCode, 0) << qPrintable(both.err);
    // sube is named without .db here and is still found. Read as 857 like the rest, its İ would
    // come out as another character.
    EXPECT_EQ(rows(db, u("SELECT Sube_adi FROM sube")), QStringList{u("İstanbul")});
    EXPECT_EQ(rows(db, u("SELECT Otobus_adi FROM sefer")), QStringList{u("Şahin 1")});
}

TEST(YolParadoxValues, ImportRefusesBadCodePages)
{
    struct Case { const char *why; QStringList args; const char *message; };
    // Each of these is a fault in the arguments, so the exit code is 2, where a damaged table
    // gives 1. The case of a table's name makes no difference: sube.db and SUBE.DB clash.
    const Case cases[] = {
        {"no such table", {u("--codepage"), u("yok.db=1254")}, "\"yok.db\" is none of the tables"},
        {"no such code page", {u("--codepage"), u("sube.db=klingon")}, "unknown code page \"klingon\""},
        {"a table twice", {u("--codepage=sube.db=1254"), u("--codepage=SUBE.DB=1252")},
         "--codepage for sube.db is given twice"},
        {"all twice", {u("--codepage=1254"), u("--codepage=857")}, "--codepage for every table is given twice"},
    };
    TempStore store;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = runYol(QStringList{u("import")} + c.args + QStringList{u("/yok/eski")});
        EXPECT_EQ(run.exitCode, 2) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(u(c.message))) << qPrintable(run.err);
    }
}

// A graphic is stored after a prefix of eight bytes; the picture is what it holds.
TEST(YolParadoxValues, AGraphicIsItsPictureAlone)
{
    QTemporaryDir dir;
    QByteArray bitmap("BM");
    // 2 + 56 = 58 bytes, which is 0x3a, the size looked for in the prefix below, lowest byte
    // first.
    bitmap += QByteArray(56, '\x01'); // a file header and a pixel, 58 bytes as a BMP file
    TableSpec t;
    t.fields = {{u("Resim"), paradox::Graphic, 10}, {u("Ikili"), paradox::Blob, 10}};
    t.records = {{bitmap, bitmap}, {QVariant(), QVariant()}};
    const Files files = build(t);
    // The prefix, its second four bytes the picture's size, right before the picture.
    ASSERT_GT(files.memo.indexOf(hex("000000003a000000") + bitmap), 0);
    const QString path = write(dir.path(), QStringLiteral("resim.db"), t);
    const Outcome csv = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(csv.exitCode, 0) << qPrintable(csv.err);
    // The dump prints the size of binary values, not their bytes. With the prefix left on, Resim
    // would print 66 beside the 58 of the plain blob. Empty values print nothing rather than 0.
    EXPECT_EQ(csv.out, u("Resim,Ikili\n58,58\n,\n"));
}

// CSV and JSON print a number the same: the shortest text that reads back as it.
TEST(YolParadoxValues, NumbersPrintTheSameInCsvAndJson)
{
    using namespace paradox;
    // 0.1 + 0.2 needs all 17 significant digits, 1.0 / 3.0 never ends, 46.0 has to print without a
    // point, and 1e21 is too large for a 64-bit integer.
    const QList<double> numbers = {0.1 + 0.2, 1.0 / 3.0, 12500.5, -0.25, 1e21, 123456789.123456789, 46.0};
    QTemporaryDir dir;
    TableSpec t;
    t.fields = {{u("Sayi"), Number, 0}, {u("Para"), Currency, 0}};
    for (double d : numbers)
        t.records.append({d, d});
    const QString path = write(dir.path(), QStringLiteral("sayi.db"), t);
    const Outcome csv = runYol({QStringLiteral("dump"), path});
    const Outcome json = runYol({QStringLiteral("dump"), QStringLiteral("--format=json"), path});
    ASSERT_EQ(csv.exitCode, 0) << qPrintable(csv.err);
    ASSERT_EQ(json.exitCode, 0) << qPrintable(json.err);
    const QStringList lines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), numbers.size() + 1);
    // The JSON is searched as text, since parsing it would turn the numbers back into doubles and
    // hide how they were written. The pattern relies on Sayi coming right before Para with no
    // spaces between.
    static const QRegularExpression member(QStringLiteral("\"Sayi\":([^,]+),\"Para\":([^}]+)\\}"));
    auto match = member.globalMatch(json.out);
    for (int i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(lines.at(i + 1).toStdString());
        const QStringList cells = lines.at(i + 1).split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 2);
        ASSERT_TRUE(match.hasNext());
        const auto m = match.next();
        EXPECT_EQ(m.captured(1), cells.at(0));
        EXPECT_EQ(m.captured(2), cells.at(1));
        bool ok = false;
        // The comparison is exact on purpose: the text must give back the very same double, not a
        // near one.
        EXPECT_EQ(cells.at(0).toDouble(&ok), numbers.at(i));
        EXPECT_TRUE(ok);
        EXPECT_LE(cells.at(0).size(), 22); // no padding digits
    }
    EXPECT_EQ(lines.at(1), u("0.30000000000000004,0.30000000000000004"));
    EXPECT_EQ(lines.at(7), u("46,46"));
}

} // namespace

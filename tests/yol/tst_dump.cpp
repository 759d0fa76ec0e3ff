// yol dump: Paradox tables of every version and field type, code pages, damaged files.

#include "paradoxfixture.h"
#include "yolrun.h"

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

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A memo long enough for a block of its own, and one for a shared block.
const QString kLongMemo = u("Karşıyaka Mah. ").repeated(200);
const QString kMiddleMemo = u("İstanbul, \"Kadıköy\"\nÜsküdar");

TableSpec everyType()
{
    using namespace paradox;
    TableSpec t;
    t.fields = {{u("Süre"), Alpha, 12},   {u("Kisa"), Short, 0},    {u("Uzun"), Long, 0},
                {u("Sayi"), Number, 0},   {u("Para"), Currency, 0}, {u("Ondalik"), Bcd, 2},
                {u("Evet"), Logical, 0},  {u("Tarih"), Date, 0},    {u("Saat"), Time, 0},
                {u("Zaman"), Timestamp, 0}, {u("No"), AutoInc, 0},  {u("Not"), Memo, 15},
                {u("Bicimli"), FormattedMemo, 11}, {u("Ikili"), Blob, 10}, {u("Resim"), Graphic, 10},
                {u("Ole"), Ole, 10},      {u("Bayt"), Bytes, 3}};
    t.records = {
        {u("İstanbul"), -7, 2000000000, 12.5, 1234.56, u("-123.45"), true, QDate(2026, 12, 14),
         QTime(8, 30, 15), QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58), Qt::UTC), 1,
         u("kısa"), kMiddleMemo, QByteArray(5000, 'b'), QByteArray(10, 'g'), QByteArray(3, 'o'),
         QByteArray("\x01\x02\xff", 3)},
        QVariantList(17), // every field empty
        {u("Karşıyaka"), 0, 0, -0.25, 0.0, u("7"), false, QDate(1, 1, 1), QTime(0, 0), QVariant(),
         2147483647, kLongMemo, u("x"), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    return t;
}

TEST(YolDump, EveryTypeAsCsvWithEmptyFieldsEmpty)
{
    QTemporaryDir dir;
    const QString path = write(dir.path(), QStringLiteral("hepsi.db"), everyType());
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("hepsi.MB"))));
    const Outcome run = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QString expected =
        u("Süre,Kisa,Uzun,Sayi,Para,Ondalik,Evet,Tarih,Saat,Zaman,No,Not,Bicimli,Ikili,Resim,Ole,Bayt\n"
          "İstanbul,-7,2000000000,12.5,1234.56,-123.45,true,2026-12-14,08:30:15,2026-12-14 23:59:58,"
          "1,kısa,\"İstanbul, \"\"Kadıköy\"\"\nÜsküdar\",5000,10,3,3\n"
          ",,,,,,,,,,,,,,,,\n"
          "Karşıyaka,0,0,-0.25,0,7,false,0001-01-01,00:00:00,,2147483647,")
        + kLongMemo + u(",x,,,,\n");
    EXPECT_EQ(run.out, expected);

    // The header, on standard error.
    EXPECT_TRUE(run.err.contains(u("hepsi.db: Paradox 7.x (file version 12), not keyed, 3 records")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(u("Code page: 1254 in the header; text read as windows-1254")))
        << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QRegularExpression(u("Süre +Alpha +12 bytes")))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QRegularExpression(u("Ondalik +BCD +2 decimals")))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QRegularExpression(u("Not +Memo +15 bytes")))) << qPrintable(run.err);
}

TEST(YolDump, JsonKeepsNumbersAndEmptiness)
{
    QTemporaryDir dir;
    const QString path = write(dir.path(), QStringLiteral("hepsi.db"), everyType());
    const Outcome run = runYol({QStringLiteral("dump"), QStringLiteral("--format=json"), path});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    QJsonParseError error;
    const QJsonArray records = QJsonDocument::fromJson(run.out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(run.out);
    ASSERT_EQ(records.size(), 3);
    const QJsonObject first = records.at(0).toObject();
    EXPECT_EQ(first.value(u("Süre")).toString(), u("İstanbul"));
    EXPECT_EQ(first.value(u("Kisa")).toInt(), -7);
    EXPECT_DOUBLE_EQ(first.value(u("Sayi")).toDouble(), 12.5);
    EXPECT_EQ(first.value(u("Evet")).toBool(), true);
    EXPECT_EQ(first.value(u("Tarih")).toString(), u("2026-12-14"));
    EXPECT_EQ(first.value(u("Bicimli")).toString(), kMiddleMemo);
    EXPECT_EQ(first.value(u("Ikili")).toInt(), 5000);
    EXPECT_EQ(first.value(u("Bayt")).toInt(), 3);
    const QJsonObject empty = records.at(1).toObject();
    EXPECT_EQ(empty.size(), 17);
    for (auto it = empty.begin(); it != empty.end(); ++it)
        EXPECT_TRUE(it.value().isNull()) << qPrintable(it.key());
    EXPECT_EQ(records.at(2).toObject().value(u("Not")).toString(), kLongMemo);
}

// Versions 3 to 7, and code pages as headers give them (or lie about them).
TEST(YolDump, VersionsAndCodePages)
{
    struct Case
    {
        const char *why;
        int fileVersion; // negative: a keyed table
        int headerCodePage;
        const char *writtenAs;
        QStringList options;
        const char *expected;
        const char *header;
    };
    const Case cases[] = {
        {"3.0, no code page in the header: 1254", 3, 0, "windows-1254", {}, "İstanbul",
         "Paradox 3.0 (file version 3)"},
        {"3.5", 4, 0, "windows-1254", {}, "İstanbul", "Code page: none in the header; text read as windows-1254"},
        {"4.x saying 857 (DOS)", 9, 857, "IBM857", {}, "İstanbul", "Paradox 4.x (file version 9)"},
        {"5.x saying 0", 10, 0, "windows-1254", {}, "İstanbul", "Paradox 5.x"},
        {"7.x saying 1254", 12, 1254, "windows-1254", {}, "İstanbul", "Paradox 7.x (file version 12), not keyed"},
        {"7.x, keyed", -12, 1254, "windows-1254", {}, "İstanbul", "Paradox 7.x (file version 12), keyed"},
        {"a header saying 1252 over 1254 bytes", 12, 1252, "windows-1254", {}, "Ýstanbul",
         "Code page: 1252 in the header; text read as windows-1252\n"},
        {"the same, told better", 12, 1252, "windows-1254", {u("--codepage"), u("1254")}, "İstanbul",
         "Code page: 1252 in the header; text read as windows-1254 (as given)"},
        {"the same, by name", 12, 1252, "windows-1254", {u("--codepage=cp1254")}, "İstanbul",
         "text read as windows-1254 (as given)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        TableSpec t;
        t.fields = {{u("Şehir"), paradox::Alpha, 20}, {u("No"), paradox::Long, 0}};
        t.records = {{u("İstanbul"), 34}};
        t.fileVersion = qAbs(c.fileVersion);
        t.keyed = c.fileVersion < 0;
        t.codePage = c.headerCodePage;
        t.codec = QString::fromLatin1(c.writtenAs);
        const QString path = write(dir.path(), QStringLiteral("sehir.db"), t);
        const Outcome run = runYol(QStringList{QStringLiteral("dump")} + c.options + QStringList{path});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QString name = c.headerCodePage == 1252 && c.options.isEmpty() ? u("Þehir") : u("Şehir");
        EXPECT_EQ(run.out, name + u(",No\n") + u(c.expected) + u(",34\n"));
        EXPECT_TRUE(run.err.contains(QLatin1String(c.header))) << qPrintable(run.err);
    }
}

// pxlib, another program, wrote this table; empty 4-byte fields included.
TEST(YolDump, ReadsATableWrittenByPxlib)
{
    QTemporaryDir dir;
    const QString path = writeWithPxlib(dir.path(), QStringLiteral("pxlib.db"), pxlibSample());
    const Outcome run = runYol({QStringLiteral("dump"), path});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, u("Ad,Sayi,Tutar,Tarih,Kisa,Evet,Saat\n"
                         "Ankara,42,3.25,2026-12-14,-7,true,08:30:15\n"
                         "Karşıyaka,-1,-0.5,1999-01-01,0,false,00:00:00\n"
                         ",,,,,,\n"));
    EXPECT_TRUE(run.err.contains(u("3 records"))) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QRegularExpression(u("Evet +Logical +1 byte\n")))) << qPrintable(run.err);
}

// A damaged file gets an error that says what is wrong, and nothing on standard output.
TEST(YolDump, DamagedFilesAreRefused)
{
    struct Case
    {
        const char *why;
        std::function<void(QByteArray &table, QByteArray &memo)> damage;
        const char *message;
    };
    const auto setLe16 = [](QByteArray &b, int at, int v) {
        b[at] = char(v & 0xff);
        b[at + 1] = char(v >> 8);
    };
    const Case cases[] = {
        {"an empty file", [](QByteArray &t, QByteArray &) { t.clear(); }, "truncated"},
        {"a truncated file", [](QByteArray &t, QByteArray &) { t.chop(700); }, "truncated"},
        {"a header longer than the file",
         [&](QByteArray &t, QByteArray &) { setLe16(t, 2, 0xf000); }, "the header says it is"},
        {"a 4.x header cut before its second part",
         [&](QByteArray &t, QByteArray &) { t.truncate(0x60); setLe16(t, 2, 0x60); },
         "too short (96 bytes) for its version"},
        {"more blocks than the file holds",
         [&](QByteArray &t, QByteArray &) { setLe16(t, 0x0c, 9); }, "the file holds only"},
        {"more records than the blocks hold",
         [](QByteArray &t, QByteArray &) { t[6] = char(t[6] + 1); }, "the header says 4 records"},
        {"a block chain that loops",
         [&](QByteArray &t, QByteArray &) { setLe16(t, int(blockOffset(t, 2)), 1); }, "loops"},
        {"a block chain past the last block",
         [&](QByteArray &t, QByteArray &) { setLe16(t, int(blockOffset(t, 1)), 7); }, "points to block 7"},
        {"fields that do not fill the record",
         [&](QByteArray &t, QByteArray &) { setLe16(t, 0, 400); }, "the fields take"},
        {"an index file", [](QByteArray &t, QByteArray &) { t[4] = 1; }, "not a Paradox table"},
        {"an encrypted table", [](QByteArray &t, QByteArray &) { t[0x5c] = 1; }, "password protected"},
        {"an encrypted 3.0 table",
         [](QByteArray &t, QByteArray &) { t[0x39] = 3; t[0x25] = 1; }, "password protected"},
        {"a code page unknown here", [&](QByteArray &t, QByteArray &) { setLe16(t, 0x6a, 65000); },
         "names code page 65000, which is unknown here; give one with --codepage"},
        {"a memo pointer past the .mb file's end",
         [](QByteArray &, QByteArray &m) { m.truncate(4096); }, "past the end of the .mb file"},
        {"a memo block of another kind", [](QByteArray &, QByteArray &m) { m[4096] = 5; },
         "does not lead to a memo block"},
        {"no .mb file", [](QByteArray &, QByteArray &m) { m.clear(); }, ".mb file, which is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        TableSpec t;
        t.fields = {{u("Ad"), paradox::Alpha, 255}, {u("Bos"), paradox::Bytes, 255},
                    {u("Not"), paradox::Memo, 11}};
        for (int i = 0; i < 3; ++i)
            t.records.append({u("satır %1").arg(i), QVariant(), kLongMemo});
        t.blockKb = 1; // three blocks of one record
        Files files = build(t);
        c.damage(files.table, files.memo);
        const QString path = dir.filePath(QStringLiteral("bozuk.db"));
        writeBytes(path, files.table);
        if (!files.memo.isEmpty())
            writeBytes(dir.filePath(QStringLiteral("bozuk.mb")), files.memo);
        const Outcome run = runYol({QStringLiteral("dump"), path});
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
        EXPECT_TRUE(run.err.startsWith(QLatin1String("yol: bozuk.db: "))) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    }
}

TEST(YolDump, ValuesOutsideTheCalendarOrTheDayAreRefused)
{
    struct Case { const char *why; int type; QVariant raw; const char *message; };
    const Case cases[] = {
        // Days before year 1 read as empty (tst_paradoxvalues.cpp).
        {"a day after 9999", paradox::Date, 4000000,
         "record 2, field Alan: the date (day 4000000) is outside the calendar"},
        {"a timestamp after 9999", paradox::Timestamp, 4e6 * 86400000.0,
         "record 2, field Alan: the timestamp is outside the calendar"},
        {"a time past midnight", paradox::Time, 90000000, "outside the day"},
        {"a negative time", paradox::Time, -1, "outside the day"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        TableSpec t;
        t.fields = {{u("Alan"), c.type, 0}};
        t.records = {{QVariant()}, {c.raw}};
        const QString path = write(dir.path(), QStringLiteral("tarih.db"), t);
        const Outcome run = runYol({QStringLiteral("dump"), path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(YolDump, RefusesBadLines)
{
    struct Case { const char *why; QStringList args; int exitCode; const char *message; };
    const Case cases[] = {
        {"no file", {u("dump")}, 2, "dump needs a Paradox table"},
        {"two files", {u("dump"), u("a.db"), u("b.db")}, 2, "too many arguments"},
        {"an unknown format", {u("dump"), u("--format"), u("xml"), u("a.db")}, 2, "unknown format"},
        {"an unknown code page", {u("dump"), u("--codepage"), u("klingon"), u("a.db")}, 2,
         "unknown code page"},
        {"a code page without its value", {u("dump"), u("a.db"), u("--codepage")}, 2, "unknown option"},
        {"a missing file", {u("dump"), u("/yok/hatlar.db")}, 1, "Cannot read /yok/hatlar.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = runYol(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
    }
}

} // namespace

/*
 * Runs the yol program as a child process and judges it from outside, by exit code, by what it
 * prints and by what is then in the store. A test that touches data first makes a TempStore,
 * because a command that names no store goes to the one the alias points at, and the test later
 * reads that same store through store.db(). The parameterised suites feed one test body from a
 * table of cases, and the YolPasswd fixture gives every password test two branches to start from.
 * Exit code 0 stands for success, 1 for a well-formed command that is refused, and 2 for a wrong
 * command line.
 */
#include "yolrun.h"

#include "helpers/tempstore.h"

#include "company/password.h"

#include "platform/db/alias.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace yoltest;

namespace {

// ---- create -------------------------------------------------------------------------------

TEST(YolCreate, MakesTheSixTablesWithTheirFields)
{
    testing_support::TempStore store;
    const Outcome run = runYol({QStringLiteral("create")});
    // Stops the test here on failure, since the queries below would only bury the real error under
    // missing tables.
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);

    QStringList stored;
    // The LIKE filter leaves out SQLite's own tables, such as sqlite_sequence, which appears once
    // a table is declared AUTOINCREMENT. Sorting by name lets the result be compared with a fixed
    // list.
    for (const QVariant &v : column(store.db(), QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
             " ORDER BY name")))
        stored << v.toString();
    // The six, the server's record of which branch took each seat, the tickets, the
    // workstations' sessions and the store's version.
    EXPECT_EQ(stored, QStringList({QStringLiteral("bilet"), QStringLiteral("calisan"),
                                   QStringLiteral("durum"), QStringLiteral("hatlar"),
                                   QStringLiteral("koltuk_sube"), QStringLiteral("oto"),
                                   QStringLiteral("oturum"), QStringLiteral("sefer"), QStringLiteral("sube"),
                                   QStringLiteral("surum")}));

    // Takes no store: it opens the tables by name alone, so it depends on the TempStore above
    // still being alive.
    expectEmptyTablesAsDefined();
    // A few declared types as the store itself has them.
    const QStringList sube = rows(store.db(), QStringLiteral(
        "SELECT name, type, pk FROM pragma_table_info('sube') ORDER BY cid"));
    // rows() joins each result row with '|', so the last number is pk: 1 for Sube_no, the primary
    // key, and 0 for the others. A text(20) field is stored as VARCHAR(20), an autoinc one as
    // INTEGER.
    EXPECT_EQ(sube, QStringList({QStringLiteral("Sube_adi|VARCHAR(20)|0"),
                                 QStringLiteral("Sube_no|INTEGER|1"),
                                 QStringLiteral("Alt_subeler|VARCHAR(100)|0"),
                                 QStringLiteral("Operator|VARCHAR(20)|0"),
                                 QStringLiteral("Sifre|VARCHAR(128)|0")}));
}

// A store made before the server kept its record of who took each seat is brought up to date,
// its seats kept, and the record then follows the seats whoever writes them.
TEST(YolUpgrade, AddsTheRecordOfSeatTakersToAnOlderStore)
{
    testing_support::TempStore store;
    // Starts from a current store and strips it down, so the six tables left are exactly those
    // that create makes.
    ASSERT_EQ(runYol({QStringLiteral("create")}).exitCode, 0);
    // The first version's store: the six tables only.
    store.exec({QStringLiteral("DROP TABLE koltuk_sube"), QStringLiteral("DROP TRIGGER durum_koltuk_sil"),
                QStringLiteral("DROP TRIGGER durum_koltuk_tasi"), QStringLiteral("DROP TABLE bilet"),
                QStringLiteral("DROP TRIGGER durum_bilet_sil"), QStringLiteral("DROP TRIGGER durum_bilet_tasi"),
                QStringLiteral("DROP TABLE surum"), QStringLiteral("DROP TABLE oturum")});
    // Added after the stripping, so the seat is old data that upgrade finds. Date, 1, 1 and 5 are
    // repeated in the koltuk_sube row inserted below, which ties that row to this seat.
    store.addSeat(QDate(2027, 3, 1), 1, 1, 5);
    const Outcome first = runYol({QStringLiteral("upgrade")});
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.err);
    // bilet_satis, bilet_iptal and bilet_hat were not dropped by name: they went with a dropped
    // table, as SQLite removes a table's indexes and triggers along with it. The whole text is
    // compared, so the order of the names counts too.
    EXPECT_EQ(first.out, QStringLiteral("Added koltuk_sube, bilet, bilet_satis, bilet_iptal, bilet_hat, oturum\n"));
    // A second run must find nothing to add and still succeed, so upgrade can be repeated on any
    // store.
    const Outcome second = runYol({QStringLiteral("upgrade")});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains(QStringLiteral("up to date"))) << qPrintable(second.out);
    // The seat has come through both runs.
    EXPECT_EQ(store.rows(QStringLiteral("durum")).size(), 1);
    // The triggers are back: a taker moves with its seat and goes with it.
    store.exec({QStringLiteral("INSERT INTO koltuk_sube VALUES ('2027-03-01', 1, 1, 5, 'Tokat')"),
                QStringLiteral("UPDATE durum SET koltuk=6 WHERE koltuk=5")});
    // Only durum was updated, yet the taker's row has gone from seat 5 to seat 6 with its branch
    // unchanged, which is the work of a trigger.
    EXPECT_EQ(store.rows(QStringLiteral("koltuk_sube")), QStringList{QStringLiteral("2027-03-01|1|1|6|Tokat")});
    // Emptying the whole table still fires the delete trigger, because SQLite then deletes row by
    // row.
    store.exec({QStringLiteral("DELETE FROM durum")});
    EXPECT_TRUE(store.rows(QStringLiteral("koltuk_sube")).isEmpty());
}

TEST(YolCreate, MakesTheLineIndexOnNereden)
{
    testing_support::TempStore store;
    ASSERT_EQ(runYol({QStringLiteral("create")}).exitCode, 0);
    // Asks which table the index belongs to, so an index of the right name on another table fails
    // too.
    EXPECT_EQ(scalar(store.db(), QStringLiteral(
                  "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                  {QStringLiteral("Neredenindex")}).toString(),
              QStringLiteral("hatlar"));
    EXPECT_EQ(rows(store.db(),
                   QStringLiteral("SELECT name FROM pragma_index_info('Neredenindex')")),
              QStringList{QStringLiteral("Nereden")});
    // The index folds case: the line forms search departure cities as typed.
    store.db().exec(QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no) VALUES (?, ?)"),
                    {QStringLiteral("Tokat"), 7}).finish();
    EXPECT_EQ(scalar(store.db(),
                     QStringLiteral("SELECT Hat_no FROM hatlar INDEXED BY Neredenindex"
                                    " WHERE Nereden = ? COLLATE NOCASE"),
                     {QStringLiteral("TOKAT")})
                  .toInt(),
              7);
}

// Every way of naming the store reaches the same place, and a missing directory is made.
struct StoreArgCase
{
    // Ends up in the test's name, so it must be unique in the suite and hold only letters, digits
    // and underscores.
    const char *name;
    const char *argument; // %1 is a fresh directory; empty: no argument, the alias decides
    // Directory in which the store must appear, with %1 standing for the same base directory as in
    // argument.
    const char *storeDir;
};

// GoogleTest finds this by the argument's type when it reports a case. Without it a failure would
// show the raw bytes of the struct.
void PrintTo(const StoreArgCase &c, std::ostream *os) { *os << c.name; }

class YolCreateWhere : public ::testing::TestWithParam<StoreArgCase>
{};

TEST_P(YolCreateWhere, MakesTheStoreWhereItIsNamed)
{
    const StoreArgCase &c = GetParam();
    // Made even when the case names another store, so that the last check can tell that this one
    // was left alone.
    testing_support::TempStore aliased;
    QTemporaryDir other;
    const QString argument = QString::fromUtf8(c.argument);
    // The directory that replaces %1. For newDirectory the argument becomes base/a/b/yol, none of
    // which exists below base yet; with no argument the store must turn up in the aliased
    // directory.
    const QString base = argument.isEmpty() ? aliased.directory() : other.path();
    QStringList args{QStringLiteral("create")};
    // With no argument the command line is just "create"; an empty string is not passed in its
    // place.
    if (!argument.isEmpty())
        args << argument.arg(base);

    const Outcome run = runYol(args);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    const QString file = db::sqliteFileIn(QString::fromUtf8(c.storeDir).arg(base));
    // Checked before the file is opened, since SQLite by default makes a missing file on opening
    // and the check would then prove nothing.
    ASSERT_TRUE(QFileInfo(file).isFile()) << qPrintable(file);
    db::Database made(QStringLiteral("made"), {db::StoreLocation::Kind::SQLite, file});
    for (const QString &table : expectedTables())
        EXPECT_TRUE(made.hasTable(table)) << qPrintable(table);
    // The program must tell the user the full path of the file it made, whichever way the store
    // was named.
    EXPECT_TRUE(run.out.contains(file)) << qPrintable(run.out);
    // The aliased store is touched only when no store is named.
    EXPECT_EQ(aliased.db().hasTable(QStringLiteral("hatlar")), argument.isEmpty());
}

// The lambda puts the case's name at the end of the test's name, so a failure reads
// .../newDirectory and not .../3.
INSTANTIATE_TEST_SUITE_P(
    Forms, YolCreateWhere,
    ::testing::Values(StoreArgCase{"alias", "", "%1"},
                      StoreArgCase{"directory", "%1", "%1"},
                      StoreArgCase{"sqliteUrl", "sqlite:%1", "%1"},
                      StoreArgCase{"newDirectory", "%1/a/b/yol", "%1/a/b/yol"}),
    [](const ::testing::TestParamInfo<StoreArgCase> &info) {
        return std::string(info.param.name);
    });

// ---- refusing to overwrite ----------------------------------------------------------------

struct RefuseCase
{
    const char *name;
    // Run twice on the same store: first bare, which must be refused, then with --replace.
    const char *command;
    QStringList existing;   // statements that make the store as found
    QStringList named;      // tables the refusal must name
};

void PrintTo(const RefuseCase &c, std::ostream *os) { *os << c.name; }

class YolRefuses : public ::testing::TestWithParam<RefuseCase>
{};

// The found store is built with plain SQL, so its tables need not look like those the program
// makes.
TEST_P(YolRefuses, LeavesExistingTablesAloneUnlessReplacing)
{
    const RefuseCase &c = GetParam();
    testing_support::TempStore store;
    store.exec(c.existing);
    const QString command = QLatin1String(c.command);
    // Counts the row that each case plants before the run. It is looked for in the first table of
    // `named`, so that table must have a Nereden column and a row holding 'Marker'.
    const QString marker = QStringLiteral("SELECT count(*) FROM %1 WHERE Nereden = 'Marker'");
    const QString table = c.named.first();

    const Outcome refused = runYol({command});
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal is one line, whatever the number of tables it names.
    EXPECT_EQ(refused.err.trimmed().count(QLatin1Char('\n')), 0) << qPrintable(refused.err);
    for (const QString &table : expectedTables()) {
        // Whole words only: "koltuk_sube" would not count as "sube", because an underscore is a
        // word character. The match is case-sensitive, so a table found as Durum must be reported
        // as durum.
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(table));
        // Works both ways: a table in the way must be named, and one that is absent must not be.
        // In createOverOne only durum may appear.
        EXPECT_EQ(refused.err.contains(word), c.named.contains(table))
            << qPrintable(table) << ": " << qPrintable(refused.err);
    }
    EXPECT_TRUE(refused.err.contains(QLatin1String("--replace"))) << qPrintable(refused.err);
    // The planted row is still there, so the refusal came before anything was dropped.
    EXPECT_EQ(scalar(store.db(), marker.arg(table)).toInt(), 1);

    const Outcome replaced = runYol({command, QStringLiteral("--replace")});
    ASSERT_EQ(replaced.exitCode, 0) << qPrintable(replaced.err);
    // What replace makes is what a fresh create makes: the old columns and rows are gone.
    for (const QString &table : expectedTables()) {
        // Compares column names alone, in order. In createOverOne the found table's Extra column
        // must be gone.
        QStringList columns;
        for (const QVariant &v : column(store.db(), QStringLiteral(
                 "SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
            columns << v.toString();
        QStringList wanted;
        // Cuts the type off: "Nereden text(20)" gives "Nereden".
        for (const QString &field : expectedFields(table))
            wanted << field.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(columns, wanted);
    }
    // Asked of hatlar in every case, because the new durum and oto have no Nereden column and the
    // query would fail there.
    EXPECT_EQ(scalar(store.db(), marker.arg(QStringLiteral("hatlar"))).toInt(), 0);
    const int lines = scalar(store.db(), QStringLiteral("SELECT count(*) FROM hatlar")).toInt();
    // create leaves hatlar empty, while sample must put at least one line in it.
    EXPECT_EQ(lines > 0, command == QLatin1String("sample"));
}

// Built during static initialisation. That works although expectedTables() reads a table from
// another source file, because that table holds only string literals in constant-initialised pairs
// and is ready before any dynamic initialisation.
const QStringList kAllTablesWithMarker = [] {
    QStringList statements;
    for (const QString &table : expectedTables())
        statements << QStringLiteral("CREATE TABLE \"%1\" (x)").arg(table);
    // Relies on hatlar being first in expectedTables(). The other five get a single column x;
    // hatlar needs a Nereden column to hold the marker, and two columns to match the INSERT below.
    statements.replace(0,
                       QStringLiteral("CREATE TABLE hatlar (Nereden VARCHAR(20), Hat_no INTEGER)"));
    statements << QStringLiteral("INSERT INTO hatlar VALUES ('Marker', 1)");
    return statements;
}();

// The first table listed in each case is the one holding the marker: hatlar, durum or oto. The
// cases over a single table show that one table in the way is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Stores, YolRefuses,
    ::testing::Values(
        RefuseCase{"createOverAll", "create", kAllTablesWithMarker,
                   {QStringLiteral("hatlar"), QStringLiteral("sefer"), QStringLiteral("durum"),
                    QStringLiteral("sube"), QStringLiteral("calisan"), QStringLiteral("oto")}},
        RefuseCase{"sampleOverAll", "sample", kAllTablesWithMarker,
                   {QStringLiteral("hatlar"), QStringLiteral("sefer"), QStringLiteral("durum"),
                    QStringLiteral("sube"), QStringLiteral("calisan"), QStringLiteral("oto")}},
        RefuseCase{"createOverOne", "create",
                   {QStringLiteral("CREATE TABLE Durum (Nereden TEXT, Koltuk INTEGER, Extra TEXT)"),
                    QStringLiteral("INSERT INTO Durum VALUES ('Marker', 3, 'x')")},
                   {QStringLiteral("durum")}},
        RefuseCase{"sampleOverOne", "sample",
                   {QStringLiteral("CREATE TABLE oto (Nereden TEXT)"),
                    QStringLiteral("INSERT INTO oto VALUES ('Marker')")},
                   {QStringLiteral("oto")}}),
    [](const ::testing::TestParamInfo<RefuseCase> &info) { return std::string(info.param.name); });

TEST(YolCreate, KeepsTablesThatAreNotOurs)
{
    testing_support::TempStore store;
    store.exec({QStringLiteral("CREATE TABLE notlar (metin TEXT)"),
                QStringLiteral("INSERT INTO notlar VALUES ('kalsin')")});
    // --replace drops the program's own tables only; a table with a name it does not know keeps
    // its rows.
    const Outcome run = runYol({QStringLiteral("create"), QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(scalar(store.db(), QStringLiteral("SELECT metin FROM notlar")).toString(),
              QStringLiteral("kalsin"));
}

// ---- the command line ---------------------------------------------------------------------

struct BadLine
{
    const char *name;
    QStringList arguments;
};

void PrintTo(const BadLine &c, std::ostream *os) { *os << c.name; }

class YolBadArguments : public ::testing::TestWithParam<BadLine>
{};

TEST_P(YolBadArguments, ShowUsageOnStandardErrorAndExitTwo)
{
    // If a bad line were carried out after all, its tables would appear in this store, where the
    // last loop looks for them.
    testing_support::TempStore store;
    const Outcome run = runYol(GetParam().arguments);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("Usage: yol"))) << qPrintable(run.err);
    // Usage shown because of an error goes to standard error only, so whatever reads standard
    // output gets nothing.
    EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
    // Nothing was made.
    for (const QString &table : expectedTables())
        EXPECT_FALSE(store.db().hasTable(table));
}

// Commands are matched by exact case, and --replace is neither a command by itself nor accepted by
// passwd. create and sample take at most one store, passwd a branch and at most one store, so
// "Tokat a b" has one argument too many.
INSTANTIATE_TEST_SUITE_P(
    Lines, YolBadArguments,
    ::testing::Values(
        BadLine{"noCommand", {}},
        BadLine{"unknownCommand", {QStringLiteral("frobnicate")}},
        BadLine{"commandCase", {QStringLiteral("Create")}},
        BadLine{"unknownOption", {QStringLiteral("create"), QStringLiteral("--force")}},
        BadLine{"twoStores", {QStringLiteral("create"), QStringLiteral("a"), QStringLiteral("b")}},
        BadLine{"sampleTwoStores",
                {QStringLiteral("sample"), QStringLiteral("--replace"), QStringLiteral("a"),
                 QStringLiteral("b")}},
        BadLine{"passwdNoBranch", {QStringLiteral("passwd")}},
        BadLine{"passwdReplace",
                {QStringLiteral("passwd"), QStringLiteral("--replace"), QStringLiteral("Tokat")}},
        BadLine{"passwdTooMany",
                {QStringLiteral("passwd"), QStringLiteral("Tokat"), QStringLiteral("a"),
                 QStringLiteral("b")}},
        BadLine{"optionAlone", {QStringLiteral("--replace")}}),
    [](const ::testing::TestParamInfo<BadLine> &info) { return std::string(info.param.name); });

TEST(YolHelp, PrintsUsageAndSucceeds)
{
    // The last line has a command before the option: help is given there too.
    const QStringList lines[] = {{QStringLiteral("--help")},
                                 {QStringLiteral("-h")},
                                 {QStringLiteral("create"), QStringLiteral("--help")}};
    for (const QStringList &args : lines) {
        const Outcome run = runYol(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
        for (const char *word : {"Usage: yol", "create", "sample", "passwd", "--replace", "STORE"})
            EXPECT_TRUE(run.out.contains(QLatin1String(word))) << word;
    }
}

TEST(YolVersion, PrintsNameAndVersionAndSucceeds)
{
    const Outcome run = runYol({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err);
    // Anchored at both ends, so the output is this one line and nothing else: "yol 1.2.3" with its
    // newline fits, "yol 1.2" does not.
    const QRegularExpression nameAndVersion(QStringLiteral("^yol \\d+\\.\\d+\\.\\d+\n$"));
    EXPECT_TRUE(nameAndVersion.match(run.out).hasMatch()) << qPrintable(run.out);
}

// ---- passwd -------------------------------------------------------------------------------

// A store with two branches, each with a known password hash.
class YolPasswd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so no test works
        // on a store without branches.
        ASSERT_EQ(runYol({QStringLiteral("create"), store.directory()}).exitCode, 0);
        const QString insert =
            QStringLiteral("INSERT INTO sube (Sube_adi, Operator, Sifre) VALUES (?, ?, ?)");
        for (const QString &name : {QStringLiteral("Tokat"), QString::fromUtf8("İstanbul")})
            store.db()
                .exec(insert, {name, QStringLiteral("op"), passwords::hash(QStringLiteral("eski"))})
                .finish();
        // Taken after both inserts, as the state that a refused command must leave behind.
        m_before = hashes();
    }

    // Ordered by branch number, so two results can be compared position by position.
    QStringList hashes()
    {
        QStringList out;
        const QString sql = QStringLiteral("SELECT Sifre FROM sube ORDER BY Sube_no");
        for (const QVariant &v : column(store.db(), sql))
            out << v.toString();
        return out;
    }
    // Gives an empty string when no branch has this name, as scalar() then returns an invalid
    // value.
    QString hashOf(const QString &branch)
    {
        const QString sql = QStringLiteral("SELECT Sifre FROM sube WHERE Sube_adi = ?");
        return scalar(store.db(), sql, {branch}).toString();
    }

    // GoogleTest builds a new fixture for each test, so a password set in one test is not seen by
    // the next.
    testing_support::TempStore store;
    QStringList m_before;
};

TEST_F(YolPasswd, StoresAHashOfTheLineFromStandardInput)
{
    // `branch` is what is typed, `stored` the spelling in the table, `input` the bytes sent to
    // standard input and `password` what must be left once the line end is removed.
    struct Case { QString branch; QString stored; QString password; QByteArray input; };
    const QString istanbul = QString::fromUtf8("İstanbul");
    // The second case types the branch in lower case and sends 20 characters, the longest password
    // allowed, before "\r\n": a carriage return left on would make 21 and be refused. The third
    // has no line end, and its letters outside ASCII and its spaces must survive.
    const Case cases[] = {
        {QStringLiteral("Tokat"), QStringLiteral("Tokat"), QStringLiteral("yeni-sifre"),
         "yeni-sifre\n"},
        {QStringLiteral("tokat"), QStringLiteral("Tokat"), QStringLiteral("abcdefghij0123456789"),
         "abcdefghij0123456789\r\n"},
        {istanbul, istanbul, QString::fromUtf8("Boğaz 34 ş"), QByteArray("Boğaz 34 ş")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // The branch that is not being changed, watched in case the update reaches more than one
        // row.
        const QString other = c.stored == istanbul ? QStringLiteral("Tokat") : istanbul;
        const QString otherBefore = hashOf(other);
        const Outcome run = runYol({QStringLiteral("passwd"), c.branch}, c.input);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QString stored = hashOf(c.stored);
        EXPECT_TRUE(passwords::isHash(stored)) << qPrintable(stored);
        EXPECT_FALSE(stored.contains(c.password));
        EXPECT_TRUE(passwords::verify(stored, c.password));
        // The old password must stop working, not merely be joined by the new one.
        EXPECT_FALSE(passwords::verify(stored, QStringLiteral("eski")));
        EXPECT_EQ(hashOf(other), otherBefore);
    }
}

TEST_F(YolPasswd, RefusesAndChangesNothing)
{
    // `message` is a piece of text that the error must contain, so that a refusal for some other
    // reason does not pass.
    struct Case { const char *why; QStringList args; QByteArray input; const char *message; };
    // A bare newline and no input at all both count as an empty password. The long one has 10 + 10
    // + 1 = 21 characters, and the error must give the limit of 20.
    const Case cases[] = {
        {"unknown branch", {QStringLiteral("passwd"), QStringLiteral("Trabzon")}, "x\n", "Trabzon"},
        {"empty line", {QStringLiteral("passwd"), QStringLiteral("Tokat")}, "\n", "empty"},
        {"no input", {QStringLiteral("passwd"), QStringLiteral("Tokat")}, "", "empty"},
        {"too long", {QStringLiteral("passwd"), QStringLiteral("Tokat")},
         "abcdefghij0123456789X\n", "20"},
        {"missing store", {QStringLiteral("passwd"), QStringLiteral("Tokat"),
                           store.directory() + QStringLiteral("/absent")}, "x\n", "absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = runYol(c.args, c.input);
        EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << qPrintable(run.err);
        // No case may change a hash, so the state from SetUp stays the right one to compare with
        // through the whole loop.
        EXPECT_EQ(hashes(), m_before);
    }
    // Setting a password never makes a store.
    EXPECT_FALSE(QFileInfo::exists(store.directory() + QStringLiteral("/absent")));
}

TEST_F(YolPasswd, AsksTwiceWithoutEchoOnATerminal)
{
    const Outcome run = runYolOnTerminal({QStringLiteral("passwd"), QStringLiteral("Tokat"),
                                          store.directory()},
                                         {QStringLiteral("gizli-60"), QStringLiteral("gizli-60")});
    ASSERT_FALSE(run.crashed) << qPrintable(run.out);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out);
    // One ": " for each prompt, so nothing else the program prints here may contain that pair of
    // characters.
    EXPECT_EQ(run.out.count(QLatin1String(": ")), 2) << qPrintable(run.out);
    // On a terminal the output also holds whatever is echoed, so typed text would show up here if
    // echo were on.
    EXPECT_FALSE(run.out.contains(QLatin1String("gizli"))) << qPrintable(run.out);
    EXPECT_TRUE(passwords::verify(hashOf(QStringLiteral("Tokat")), QStringLiteral("gizli-60")));
}

TEST_F(YolPasswd, RefusesTwoDifferentAnswersOnATerminal)
{
    // The answers differ in their last character only, so a comparison of just the beginning would
    // let them through.
    const Outcome run = runYolOnTerminal({QStringLiteral("passwd"), QStringLiteral("Tokat"),
                                          store.directory()},
                                         {QStringLiteral("gizli-60"), QStringLiteral("gizli-61")});
    ASSERT_FALSE(run.crashed) << qPrintable(run.out);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QLatin1String("differ"))) << qPrintable(run.out);
    EXPECT_FALSE(run.out.contains(QLatin1String("gizli"))) << qPrintable(run.out);
    // Neither of the two answers may have been stored.
    EXPECT_EQ(hashes(), m_before);
}

} // namespace

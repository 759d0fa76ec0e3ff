// yol backup and yol restore on SQLite stores: what a copy holds, where it goes, how many
// stay, and what is refused.

#include "backupfile.h"
#include "yolrun.h"

#include "helpers/tempstore.h"

#include "company/tables.h"

#include "platform/db/alias.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace yoltest;

namespace {

const QString kSeats = QStringLiteral(
    "SELECT Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer FROM durum ORDER BY rowid");
const QString kBranches
    = QStringLiteral("SELECT Sube_adi, Sube_no, Sifre FROM sube ORDER BY rowid");

QStringList filesIn(const QString &directory, const QString &pattern)
{
    QStringList names = QDir(directory).entryList({pattern}, QDir::Files);
    names.sort();
    return names;
}

// A store of a few records, its settings in a directory of the test's own.
class YolBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (store.isPostgres())
            GTEST_SKIP() << "SQLite stores; tests/yol/stores has PostgreSQL's";
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            saved.emplace_back(name, qgetenv(name));
            qputenv(name, config.path().toUtf8());
        }
        tables::create(store.db(), false);
        store.exec(
            {QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', 'özet-1')"),
             QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Amasya', 'özet-2')")});
        store.addLine(3, QStringLiteral("Tokat"));
        for (int seat : {1, 2, 17})
            store.addSeat(QDate(2025, 3, 1), 3, 30, seat);
    }

    void TearDown() override
    {
        for (const auto &[name, value] : saved)
            qputenv(name, value);
    }

    QString storeFile() const { return db::sqliteFileIn(store.directory()); }
    QString path(const QString &name) const { return outside.filePath(name); }

    void writeSettings(const QByteArray &serverIni)
    {
        QDir(config.path()).mkpath(QStringLiteral("tirvana"));
        QFile ini(config.filePath(QStringLiteral("tirvana/server.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(serverIni);
    }

    // A backup of the store as it is now, checked to have been made.
    QString backUp(const QString &name)
    {
        const Outcome run = runYol({QStringLiteral("backup"), store.directory(), path(name)});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        return path(name);
    }

    testing_support::TempStore store;
    QTemporaryDir config;
    QTemporaryDir outside;
    std::vector<std::pair<const char *, QByteArray>> saved;
};

TEST_F(YolBackup, CopiesEveryRecordIntoAFileOfItsOwn)
{
    // The test keeps the store open: the last record is still in its log, not in its file.
    store.addSeat(QDate(2025, 3, 2), 3, 30, 9, QStringLiteral("siparis"), QStringLiteral("kadin"),
                  QStringLiteral("Amasya"));
    ASSERT_GT(QFileInfo(storeFile() + QStringLiteral("-wal")).size(), 0);

    const QString copy = path(QStringLiteral("kopya.sqlite3"));
    const Outcome run = runYol({QStringLiteral("backup"), store.directory(), copy});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(run.out.contains(copy)) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("durum (4)"))) << qPrintable(run.out);

    ReadOnlyFile backup(copy);
    EXPECT_EQ(backup.rows(QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
    EXPECT_EQ(backup.rows(kSeats),
              (QStringList{QStringLiteral("2025-03-01|3|30|satildi|erkek|1|Tokat"),
                           QStringLiteral("2025-03-01|3|30|satildi|erkek|2|Tokat"),
                           QStringLiteral("2025-03-01|3|30|satildi|erkek|17|Tokat"),
                           QStringLiteral("2025-03-02|3|30|siparis|kadin|9|Amasya")}));
    EXPECT_EQ(backup.rows(kBranches), rows(store.db(), kBranches));
    // One file that stands alone: nothing beside it to be copied along.
    EXPECT_EQ(backup.rows(QStringLiteral("PRAGMA journal_mode")),
              QStringList{QStringLiteral("delete")});
    EXPECT_EQ(filesIn(outside.path(), QStringLiteral("*")),
              QStringList{QStringLiteral("kopya.sqlite3")});
}

TEST_F(YolBackup, ShowsHowFarItIsOnATerminalOnly)
{
    const Outcome piped
        = runYol({QStringLiteral("backup"), store.directory(), path(QStringLiteral("a"))});
    ASSERT_EQ(piped.exitCode, 0) << qPrintable(piped.err);
    EXPECT_EQ(piped.err, QString());

    const Outcome shown = runYolOnTerminal(
        {QStringLiteral("backup"), store.directory(), path(QStringLiteral("b"))}, {});
    ASSERT_EQ(shown.exitCode, 0) << qPrintable(shown.out);
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Copying %1: 100%").arg(storeFile())))
        << qPrintable(shown.out);
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Backed up"))) << qPrintable(shown.out);
}

TEST_F(YolBackup, AFailedCheckKeepsTheLastGoodCopy)
{
    const QString copy = backUp(QStringLiteral("gece.sqlite3"));
    const QStringList good = ReadOnlyFile(copy).rows(kSeats);
    ASSERT_EQ(good.size(), 3);

    store.addSeat(QDate(2025, 3, 1), 3, 30, 5);
    db::Database::closeAll();
    damageSeatIndex(storeFile());
    ASSERT_NE(ReadOnlyFile(storeFile()).rows(QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});

    const Outcome run = runYol({QStringLiteral("backup"), store.directory(), copy});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("integrity check"))
                && run.err.contains(QStringLiteral("missing from index durum_seat")))
        << qPrintable(run.err);
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "one line: " << qPrintable(run.err);
    ReadOnlyFile kept(copy);
    EXPECT_EQ(kept.rows(QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});
    EXPECT_EQ(kept.rows(kSeats), good);
    EXPECT_EQ(filesIn(outside.path(), QStringLiteral("*")),
              QStringList{QStringLiteral("gece.sqlite3")});
}

struct KeepCase
{
    const char *name;
    const char *serverIni; // none: no settings file
    int older;             // copies already in the directory
    int kept;              // copies named by the time after the backup
};

void PrintTo(const KeepCase &c, std::ostream *os)
{
    *os << c.name;
}

class YolBackupKeep : public YolBackup, public ::testing::WithParamInterface<KeepCase>
{
};

TEST_P(YolBackupKeep, IntoADirectoryKeepsTheNewestCopies)
{
    const KeepCase &c = GetParam();
    if (c.serverIni)
        writeSettings(c.serverIni);
    const QString dir = path(QStringLiteral("yedek"));
    ASSERT_TRUE(QDir().mkpath(dir));
    QStringList older;
    for (int day = 1; day <= c.older; ++day) {
        older
            << QStringLiteral("tirvana-202401%1T020000Z.sqlite3").arg(day, 2, 10, QLatin1Char('0'));
        QFile f(QDir(dir).filePath(older.last()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Files not named as its copies are the administrator's.
    const QStringList others
        = {QStringLiteral("notlar.txt"), QStringLiteral("tirvana-elle.sqlite3"),
           QStringLiteral("tirvana-20230101T000000Z.sqlite3.eski")};
    for (const QString &name : others) {
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const Outcome run
        = runYol({QStringLiteral("backup"), store.directory(), dir + QLatin1Char('/')});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);

    QStringList stamped;
    static const QRegularExpression named(QStringLiteral(R"(^tirvana-\d{8}T\d{6}Z\.sqlite3$)"));
    for (const QString &name : filesIn(dir, QStringLiteral("*")))
        if (named.match(name).hasMatch())
            stamped << name;
    ASSERT_EQ(stamped.size(), c.kept) << qPrintable(stamped.join(QLatin1Char(' ')));
    const QString made = stamped.takeLast();
    EXPECT_FALSE(older.contains(made));
    EXPECT_TRUE(run.out.contains(QDir(dir).filePath(made))) << qPrintable(run.out);
    EXPECT_EQ(ReadOnlyFile(QDir(dir).filePath(made)).rows(kSeats).size(), 3);
    EXPECT_EQ(stamped, older.mid(older.size() - (c.kept - 1))) << "the oldest go first";
    for (const QString &name : others)
        EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath(name))) << qPrintable(name);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, YolBackupKeep,
    ::testing::Values(KeepCase{"fourteen_unless_it_says", nullptr, 15, 14},
                      KeepCase{"as_server_ini_says", "[backup]\nkeep=3\n", 5, 3},
                      KeepCase{"fewer_than_it_may_keep", "[backup]\nkeep = 10\n", 2, 3},
                      KeepCase{"only_the_new_one",
                               "[server]\nlisten=127.0.0.1:0\n[backup]\nkeep=1\n", 4, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(YolBackup, RefusesAKeepSettingItCannotFollow)
{
    for (const char *keep : {"0", "-2", "iki", ""}) {
        SCOPED_TRACE(keep);
        writeSettings(QByteArray("[backup]\nkeep=") + keep + '\n');
        const QString dir = path(QStringLiteral("yedek/"));
        const Outcome run = runYol({QStringLiteral("backup"), store.directory(), dir});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("[backup] keep"))) << qPrintable(run.err);
        EXPECT_EQ(filesIn(dir, QStringLiteral("*")), QStringList());
    }
}

struct RefusalCase
{
    const char *name;
    const char *store; // "%s": the test's store directory, "%o": the test's own directory
    const char *target;
    const char *says;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class YolBackupRefusal : public YolBackup, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(YolBackupRefusal, LeavesNothingBehind)
{
    const RefusalCase &c = GetParam();
    const auto expand = [&](const char *text) {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("%s"), store.directory())
            .replace(QStringLiteral("%o"), outside.path());
    };
    const QStringList storeFilesBefore = filesIn(store.directory(), QStringLiteral("*"));
    const Outcome run = runYol({QStringLiteral("backup"), expand(c.store), expand(c.target)});
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("yol: ")) && run.err.contains(expand(c.says)))
        << qPrintable(run.err);
    EXPECT_EQ(filesIn(outside.path(), QStringLiteral("*")), QStringList());
    EXPECT_EQ(filesIn(store.directory(), QStringLiteral("*")), storeFilesBefore);
    EXPECT_EQ(rows(store.db(), kSeats).size(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YolBackupRefusal,
    ::testing::Values(RefusalCase{"the_store_itself", "%s", "%s/tirvana.sqlite3",
                                  "%s/tirvana.sqlite3 is the store itself"},
                      RefusalCase{"no_store", "%o/yok", "%o/kopya.sqlite3",
                                  "Store not found: %o/yok/tirvana.sqlite3"},
                      RefusalCase{"a_directory_that_is_not_there", "%s", "%o/yok/kopya.sqlite3",
                                  "%o/yok/kopya.sqlite3.part"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(YolBackupUsage, WrongCommandLinesAreUsageErrors)
{
    const QList<QStringList> lines = {
        {QStringLiteral("backup")},
        {QStringLiteral("backup"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
        {QStringLiteral("backup"), QStringLiteral("--replace"), QStringLiteral("a")},
        {QStringLiteral("restore")},
        {QStringLiteral("restore"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
        {QStringLiteral("restore"), QStringLiteral("--sqlite"), QStringLiteral("a")},
    };
    for (const QStringList &line : lines) {
        SCOPED_TRACE(line.join(QLatin1Char(' ')).toStdString());
        const Outcome run = runYol(line);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("yol: "))) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: yol"))) << qPrintable(run.err);
    }
}

TEST(YolBackupPostgres, SaysHowPgDumpDoesItWithoutShowingThePassword)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("yedek.sqlite3"));
    const Outcome run = runYol({QStringLiteral("backup"),
                                QStringLiteral("postgresql://ali:gizli-46@127.0.0.1:1/yol"), file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("postgresql://ali@127.0.0.1:1/yol is a PostgreSQL store"))
        && run.err.contains(QStringLiteral("pg_dump"))
        && run.err.contains(QStringLiteral("--sqlite")))
        << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains(QStringLiteral("gizli"))) << qPrintable(run.err);
    EXPECT_FALSE(QFileInfo::exists(file));
}

// ---- restore ------------------------------------------------------------------------------

using YolRestore = YolBackup;

QStringList asideFiles(const QString &directory)
{
    return filesIn(directory, QStringLiteral("tirvana.sqlite3.before-restore-*"));
}

TEST_F(YolRestore, PutsTheBackupBackAndKeepsTheStoreAsItWasAside)
{
    const QStringList atBackup = rows(store.db(), kSeats);
    const QString copy = backUp(QStringLiteral("kopya.sqlite3"));
    store.db().exec(QStringLiteral("DELETE FROM durum WHERE Koltuk = 1")).finish();
    store.addSeat(QDate(2025, 3, 1), 3, 30, 40, QStringLiteral("siparis"));
    const QStringList changed = rows(store.db(), kSeats);
    ASSERT_NE(changed, atBackup);
    db::Database::closeAll();

    const Outcome run = runYol({QStringLiteral("restore"), copy, store.directory()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(rows(store.db(), kSeats), atBackup);
    EXPECT_EQ(rows(store.db(), QStringLiteral("PRAGMA integrity_check")),
              QStringList{QStringLiteral("ok")});

    const QStringList aside = asideFiles(store.directory());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(run.out.contains(QDir(store.directory()).filePath(aside.first())))
        << qPrintable(run.out);
    EXPECT_EQ(ReadOnlyFile(QDir(store.directory()).filePath(aside.first())).rows(kSeats), changed);
}

TEST_F(YolRestore, RefusesAStoreAProgramHasOpen)
{
    const QString copy = backUp(QStringLiteral("kopya.sqlite3"));
    store.addSeat(QDate(2025, 3, 1), 3, 30, 40); // and the store stays open, as a server keeps it
    const QStringList open = rows(store.db(), kSeats);

    const Outcome refused = runYol({QStringLiteral("restore"), copy, store.directory()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("%1 is in use").arg(storeFile()))
                && refused.err.contains(QStringLiteral("nothing was changed")))
        << qPrintable(refused.err);
    EXPECT_EQ(rows(store.db(), kSeats), open);
    EXPECT_EQ(asideFiles(store.directory()), QStringList());

    // Closed, the same store is restored.
    db::Database::closeAll();
    const Outcome restored = runYol({QStringLiteral("restore"), copy, store.directory()});
    EXPECT_EQ(restored.exitCode, 0) << qPrintable(restored.err);
    EXPECT_EQ(rows(store.db(), kSeats).size(), 3);
}

TEST_F(YolRestore, MakesTheStoreWhereThereIsNone)
{
    const QString copy = backUp(QStringLiteral("kopya.sqlite3"));
    const QString fresh = path(QStringLiteral("yeni"));
    const Outcome run = runYol({QStringLiteral("restore"), copy, fresh});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_FALSE(run.out.contains(QStringLiteral("kept as"))) << qPrintable(run.out);
    EXPECT_EQ(filesIn(fresh, QStringLiteral("*")), QStringList{QStringLiteral("tirvana.sqlite3")});
    EXPECT_EQ(ReadOnlyFile(db::sqliteFileIn(fresh)).rows(kSeats), rows(store.db(), kSeats));
}

TEST_F(YolRestore, RefusesABackupUnfitToServe)
{
    const QString good = backUp(QStringLiteral("iyi.sqlite3"));
    const QString damaged = path(QStringLiteral("bozuk.sqlite3"));
    ASSERT_TRUE(QFile::copy(good, damaged));
    damageSeatIndex(damaged);
    const QString text = path(QStringLiteral("not.sqlite3"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Bu bir yedek değil.\n");
    }
    // Sound, but not all of the six tables are there.
    const QString foreign = path(QStringLiteral("baska.sqlite3"));
    ASSERT_TRUE(QFile::copy(good, foreign));
    {
        const QString name = QStringLiteral("baska");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        QSqlQuery(QStringLiteral("DROP TABLE sefer"), db);
        QSqlQuery(QStringLiteral("DROP TABLE oto"), db);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    db::Database::closeAll();
    const QStringList before = ReadOnlyFile(storeFile()).rows(kSeats);

    const struct
    {
        QString file;
        QString says;
    } cases[] = {
        {damaged, QStringLiteral("integrity check: row 1 missing from index durum_seat")},
        {text, QStringLiteral("not a database")},
        {foreign, QStringLiteral("not a store of Tirvana: it lacks the tables sefer, oto")},
        {path(QStringLiteral("yok.sqlite3")), QStringLiteral("No backup file")},
        {storeFile(), QStringLiteral("is the store itself")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Outcome run = runYol({QStringLiteral("restore"), c.file, store.directory()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << qPrintable(run.err);
        EXPECT_EQ(ReadOnlyFile(storeFile()).rows(kSeats), before);
        EXPECT_EQ(asideFiles(store.directory()), QStringList());
    }
}

} // namespace

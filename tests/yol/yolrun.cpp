/*
 * Runs the yol binary for the tests and reads back what it left in the store. runYol talks to it
 * over pipes and runYolOnTerminal over a pseudo-terminal, for prompts that need one; both return
 * an Outcome with the exit code and the text printed. The query helpers turn results into plain
 * lists, and the expected... functions all draw on kTables, so the tables' layout is written down
 * once.
 */
#include "yolrun.h"

#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace yoltest {

namespace {
// In milliseconds, so one minute. It limits each single wait, not the whole run.
constexpr int kWaitMs = 60000;
}

Outcome runYol(const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    p.setProgram(QStringLiteral(YOL_BINARY));
    p.setArguments(arguments);
    p.start();
    Outcome o;
    // A program that did not start is reported as crashed, with the rest of the Outcome at its
    // defaults.
    if (!p.waitForStarted(kWaitMs)) {
        o.crashed = true;
        return o;
    }
    p.write(input);
    // Gives the program end of input once everything is written. Without it, reading a line that
    // has no newline would wait for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(kWaitMs))
        p.kill();
    // Collects the process after a kill; after a normal finish it returns at once.
    p.waitForFinished(kWaitMs);
    // A killed process has no normal exit, so running out of time also shows as crashed.
    o.crashed = p.exitStatus() != QProcess::NormalExit;
    o.exitCode = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

namespace {

// Reads from the terminal's master side until `wanted` shows after `from` (or, with an
// empty `wanted`, until the program closes its side). False when it did not come in time.
bool readUntil(int master, QByteArray &seen, const QByteArray &wanted, qsizetype from = 0)
{
    // Searches everything gathered since `from`, so a ": " split between two reads is still found.
    while (wanted.isEmpty() || seen.indexOf(wanted, from) < 0) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, kWaitMs) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // EIO: every slave descriptor is closed
            return wanted.isEmpty();
        seen.append(buffer, int(n));
    }
    return true;
}

} // namespace

Outcome runYolOnTerminal(const QStringList &arguments, const QStringList &answers)
{
    // argv points into these byte arrays, so the list must be complete before the first pointer is
    // taken, and must outlive the exec.
    std::vector<QByteArray> args{QByteArray(YOL_BINARY)};
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Outcome o;
    int master = -1;
    // The child's standard output and error both go to the terminal, so they arrive mixed in `out`
    // and `err` stays empty.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        o.crashed = true;
        return o;
    }
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the test program's own exit handlers and
        // buffers, which the child has copies of.
        _exit(127);
    }
    QByteArray seen;
    // Each prompt ends with ": " and is shown only once echo is off.
    bool inTime = true;
    for (const QString &answer : answers) {
        // Starts at the present end of `seen`, so the prompt already answered is not taken for the
        // next one.
        if (!readUntil(master, seen, ": ", seen.size())) {
            inTime = false;
            break;
        }
        const QByteArray line = answer.toUtf8() + '\n';
        if (write(master, line.constData(), size_t(line.size())) != line.size()) {
            inTime = false;
            break;
        }
    }
    // Reads on until the program closes the terminal, which collects its last messages and keeps
    // it from blocking on output.
    readUntil(master, seen, {});
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    o.crashed = !inTime || !WIFEXITED(status);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = QString::fromUtf8(seen);
    return o;
}

QVariantList column(db::Database &store, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = store.exec(sql, values);
    QVariantList out;
    while (q.next())
        out << q.value(0);
    // Ends the read, so that no lock is left on a file that another process may write next.
    q.finish();
    return out;
}

QStringList rows(db::Database &store, const QString &sql)
{
    QSqlQuery q = store.exec(sql);
    return rows(q);
}

// One string per row, its values joined as in "2027-03-01|1|1|6|Tokat"; NULL becomes an empty
// string.
QStringList rows(QSqlQuery &query)
{
    QStringList out;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    query.finish();
    return out;
}

QVariant scalar(db::Database &store, const QString &sql, const QVariantList &values)
{
    // With no rows this is an invalid QVariant, which reads as 0 or an empty string.
    return column(store, sql, values).value(0);
}

namespace {

// The six tables as the store must hold them: file name, then each field as "Name type".
const std::pair<const char *, const char *> kTables[] = {
    {"hatlar.db", "Nereden text(20), Hat_no integer, Nereye text(20), Gun text(20), "
                  "Sefer_adet integer, Sehirler text(100), Fiyat integer"},
    {"sefer.DB", "Sefer_no integer, Gun text(15), Otobus_adi text(20), Hat integer, "
                 "Süre text(15), Saat time, Nereden text(20), Nereye text(20)"},
    {"durum.DB", "Tarih date, Hat integer, Sefer integer, Durum text(10), Cins text(5), "
                 "Koltuk integer, Alindigi_yer text(20)"},
    {"sube.db", "Sube_adi text(20), Sube_no autoinc, Alt_subeler text(100), "
                "Operator text(20), Sifre text(128)"},
    {"calisan.DB", "Adi text(20), Sicil_no integer, Soyadi text(20), Sube_no integer, "
                   "Adres text(100), Telefon text(20), Ucret number, Yap_is text(30)"},
    {"oto.db", "Adi text(20), Sofor text(20), Muavin text(20), Model text(20), "
               "Sube_no number, Hat_no number, Mevcut number"},
};

QString fieldText(const db::Field &f)
{
    QString type;
    switch (f.DataType()) {
    case db::FieldType::String: type = QStringLiteral("text"); break;
    case db::FieldType::Integer: type = QStringLiteral("integer"); break;
    case db::FieldType::Float: type = QStringLiteral("number"); break;
    case db::FieldType::Date: type = QStringLiteral("date"); break;
    case db::FieldType::Time: type = QStringLiteral("time"); break;
    case db::FieldType::AutoInc: type = QStringLiteral("autoinc"); break;
    }
    // A size of 0 means none is written: "Hat_no integer", but "Nereden text(20)".
    if (f.Size() != 0)
        type += QStringLiteral("(%1)").arg(f.Size());
    return f.FieldName() + QLatin1Char(' ') + type;
}

} // namespace

// Keeps the order of kTables and drops the extension: "durum.DB" gives "durum".
QStringList expectedTables()
{
    QStringList names;
    for (const auto &[file, fields] : kTables)
        names << QString::fromUtf8(file).section(QLatin1Char('.'), 0, 0);
    return names;
}

QStringList expectedFields(const QString &table)
{
    for (const auto &[file, fields] : kTables)
        if (QString::fromUtf8(file).startsWith(table + QLatin1Char('.')))
            return QString::fromUtf8(fields).split(QStringLiteral(", "));
    // Marks the test as failed but lets it run on with an empty list.
    ADD_FAILURE() << "no table " << table.toStdString();
    return {};
}

void expectEmptyTablesAsDefined()
{
    for (const auto &[file, fields] : kTables) {
        SCOPED_TRACE(file);
        db::Table table;
        // Uses the file name with its extension, just as kTables spells it.
        table.setTableName(QString::fromUtf8(file));
        table.Open();
        EXPECT_EQ(table.RecordCount(), 0);
        QStringList stored;
        for (const auto &f : table.Fields())
            stored << fieldText(*f);
        // Exact spelling and case, "Süre" included.
        EXPECT_EQ(stored, QString::fromUtf8(fields).split(QStringLiteral(", ")));
    }
}

} // namespace yoltest

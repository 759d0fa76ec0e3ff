#include "yolrun.h"

#include "Tirvana/data/tables.h"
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
constexpr int kWaitMs = 60000;
}

Outcome runYol(const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    p.setProgram(QStringLiteral(YOL_BINARY));
    p.setArguments(arguments);
    p.start();
    Outcome o;
    if (!p.waitForStarted(kWaitMs)) {
        o.crashed = true;
        return o;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kWaitMs))
        p.kill();
    p.waitForFinished(kWaitMs);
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
    std::vector<QByteArray> args{QByteArray(YOL_BINARY)};
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Outcome o;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        o.crashed = true;
        return o;
    }
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    QByteArray seen;
    // Each prompt ends with ": " and is shown only once echo is off.
    bool inTime = true;
    for (const QString &answer : answers) {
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
    q.finish();
    return out;
}

QStringList rows(db::Database &store, const QString &sql)
{
    QSqlQuery q = store.exec(sql);
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    q.finish();
    return out;
}

QVariant scalar(db::Database &store, const QString &sql, const QVariantList &values)
{
    return column(store, sql, values).value(0);
}

void expectEmptyTablesAsDefined()
{
    for (const tables::TableDef &def : tables::all()) {
        SCOPED_TRACE(def.name.toStdString());
        db::Table table;
        table.setTableName(def.fileName);
        table.Open();
        EXPECT_EQ(table.RecordCount(), 0);
        ASSERT_EQ(table.FieldCount(), def.fields.size());
        for (int i = 0; i < def.fields.size(); ++i) {
            const db::Field *f = table.Fields()[size_t(i)].get();
            const db::FieldDef &want = def.fields.at(i);
            EXPECT_EQ(f->FieldName(), want.name); // exact spelling and case, "Süre" included
            EXPECT_EQ(f->DataType(), want.type) << qPrintable(want.name);
            EXPECT_EQ(f->Size(), want.size) << qPrintable(want.name);
        }
    }
}

} // namespace yoltest

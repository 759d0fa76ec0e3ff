#include "benchserver.h"

#include <QFile>
#include <QProcessEnvironment>

#include <time.h>
#include <unistd.h>

namespace benchserver {

QUrl startTirvana(QProcess &process, const QString &configDir, const QString &store)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    if (!store.isEmpty())
        env.insert(QStringLiteral("TIRVANA_YOL"), store);
    env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
    env.insert(QStringLiteral("TIRVANA_DIALOGS"), QStringLiteral("console"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TIRVANA_BINARY), {});
    QString seen;
    const QString marker = QStringLiteral("serves workstations on ");
    while (!seen.contains(marker) && process.waitForReadyRead(30000))
        seen += QString::fromUtf8(process.readAllStandardOutput());
    while (!seen.mid(seen.indexOf(marker)).contains(QLatin1Char('\n')) && process.waitForReadyRead(5000))
        seen += QString::fromUtf8(process.readAllStandardOutput());
    return QUrl(seen.mid(seen.indexOf(marker) + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed());
}

double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 residentBytes(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace benchserver

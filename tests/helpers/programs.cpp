#include "programs.h"

#include <QSignalSpy>
#include <QTest>

namespace testing_support {

void Program::start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    process->setProcessEnvironment(env);
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [this] { out += QString::fromUtf8(process->readAllStandardOutput()); });
    process->start(program, args);
}

QString runProgram(const QString &program, const QStringList &args,
                   const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QSignalSpy done(&p, &QProcess::finished);
    p.start(program, args);
    if (!done.wait(30000))
        return QStringLiteral("timed out");
    if (p.exitCode() != 0)
        return QStringLiteral("exit %1: %2")
            .arg(p.exitCode())
            .arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString startHeadlessServer(Program &server, const QString &binary, QProcessEnvironment env,
                            int waitMs)
{
    // --headless alone must do.
    for (const char *name : {"QT_QPA_PLATFORM", "TIRVANA_DIALOGS", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    server.start(binary, {QStringLiteral("--headless")}, env);
    const QString marker = QStringLiteral("serves workstations on ");
    if (!QTest::qWaitFor(
            [&] { return server.out.contains(QLatin1Char('\n')) || !server.running(); }, waitMs))
        return {};
    const int at = server.out.indexOf(marker);
    return at < 0 ? QString()
                  : server.out.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace testing_support

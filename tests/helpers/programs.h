#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>

namespace testing_support {

// A program a test starts; what it prints on standard output is kept as it comes. Its
// output handler holds its address: keep it where it was started (reserve a vector first).
struct Program
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString out;

    void start(const QString &program, const QStringList &args, const QProcessEnvironment &env);
    bool running() const { return process->state() != QProcess::NotRunning; }
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs a program to its end (30 s at most) while the event loop goes on; what it printed on
// standard output, or "exit N: standard error" when it failed, "timed out" when it hung.
QString runProgram(const QString &program, const QStringList &args,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Starts the tirvana program `binary` as `server` with --headless and env, without a display
// or settings for one; returns the endpoint it says it serves on, empty when it did not say
// so within waitMs.
QString startHeadlessServer(Program &server, const QString &binary, QProcessEnvironment env,
                            int waitMs);

} // namespace testing_support

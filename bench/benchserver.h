#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

// What the server benchmarks share: the real program started headless, and what the system
// says of its process.
namespace benchserver {

// Starts the real program headless on a free loopback port, with its settings in configDir
// and the store given (empty: the one in the environment); returns the endpoint it printed.
QUrl startTirvana(QProcess &process, const QString &configDir, const QString &store = QString());
// CPU seconds a process has used, user and system (what getrusage says of a child, read
// while it runs).
double cpuSeconds(qint64 pid);
// A process's resident memory in bytes.
qint64 residentBytes(qint64 pid);
// This thread's CPU seconds.
double threadCpuSeconds();

} // namespace benchserver

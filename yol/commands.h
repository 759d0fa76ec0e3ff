#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of the store tool.
namespace yol {

enum ExitCode { Success = 0, Failure = 1, BadUsage = 2 };

QString usage();

// Runs a command line given without the program name; reports go to out, errors to err.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace yol

#include "commandline.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

#ifndef TIRVANA_VERSION
#define TIRVANA_VERSION "0.0.0"
#endif

namespace forms {

const char *projectVersion()
{
    return TIRVANA_VERSION;
}

void useServiceLog()
{
    static const bool journal = qEnvironmentVariableIsSet("JOURNAL_STREAM");
    qSetMessagePattern(journal
        ? QStringLiteral("%{if-debug}<7>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                         "%{if-critical}<3>%{endif}%{if-fatal}<2>%{endif}%{message}")
        : QStringLiteral("%{time yyyy-MM-ddTHH:mm:ss} %{if-debug}debug%{endif}%{if-info}info%{endif}"
                         "%{if-warning}warning%{endif}%{if-critical}error%{endif}%{if-fatal}fatal%{endif}"
                         " %{message}"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        QString line = qFormatLogMessage(type, context, QString(text).replace(QLatin1Char('\n'), QLatin1String(" / ")));
        line.remove(QLatin1Char('\r'));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    });
}

std::optional<int> answerHelpOrVersion(int argc, char **argv, const char *usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            const char *slash = std::strrchr(argv[0], '/');
            std::printf("%s %s\n", slash ? slash + 1 : argv[0], projectVersion());
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace forms

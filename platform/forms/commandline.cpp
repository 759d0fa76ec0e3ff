#include "commandline.h"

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

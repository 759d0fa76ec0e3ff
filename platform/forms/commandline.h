#pragma once

#include <optional>

namespace forms {

// --help (-h) and --version, answered before any window system is asked for, so that they
// work on a machine without a display and for help2man. Returns the exit code when one of
// them was given; the version is the project's.
std::optional<int> answerHelpOrVersion(int argc, char **argv, const char *usage);

// The project's version, "MAJOR.MINOR.PATCH".
const char *projectVersion();

} // namespace forms

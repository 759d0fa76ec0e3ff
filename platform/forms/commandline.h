#pragma once

#include <optional>

namespace forms {

// --help (-h) and --version, answered before any window system is asked for, so that they
// work on a machine without a display and for help2man. Returns the exit code when one of
// them was given; the version is the project's.
std::optional<int> answerHelpOrVersion(int argc, char **argv, const char *usage);

// The project's version, "MAJOR.MINOR.PATCH".
const char *projectVersion();

// Every message then goes to standard error as one line with its level: with the journal's
// priority prefix ("<6>") when standard error is the journal (a service), else with the
// time and the level in words. Line breaks inside a message are flattened.
void useServiceLog();

} // namespace forms

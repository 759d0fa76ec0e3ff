#pragma once

namespace forms { class Application; }

// Creates the form set in its fixed order: the main window first, the data module fourth.
// An error while the data module opens its tables propagates and ends start-up.
void createFormSet(forms::Application &app);

// The whole start-up: the form set, then the message loop. Returns the exit code.
int runTirvana(int argc, char **argv);

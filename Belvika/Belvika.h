#pragma once

namespace forms { class Application; }

// Creates the window, whose table opens while it is made. When the table cannot be opened
// the error is shown and 1 returned before any window appears; otherwise the message loop
// runs until the window is closed.
int startBelvika(forms::Application &app);

// The whole program: the application object, then startBelvika(). Returns the exit code.
int runBelvika(int argc, char **argv);

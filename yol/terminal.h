#pragma once

#include <QString>

#include <memory>
#include <optional>

// Reading a password from whoever runs yol; whether a person watches standard error.
namespace terminal {

bool stdinIsTerminal();
bool stderrIsTerminal();

// One line of standard input without its line end; nothing at end of input.
std::optional<QString> readLine();

// Turns echo off on the terminal of standard input for its life, so a typed password
// does not show; the line end still does.
class HiddenInput
{
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

    // Shows the prompt on standard error and reads one line.
    std::optional<QString> ask(const QString &prompt);

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved; // the modes to restore; none when not a terminal
};

} // namespace terminal

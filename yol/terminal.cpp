/*
 * Reads lines from standard input and, while a HiddenInput exists, keeps the terminal from echoing
 * them; its constructor saves the terminal's modes and its destructor puts them back.
 */
#include "terminal.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace terminal {

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<QString> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line)) // a last line without its end still counts
        return std::nullopt;
    // Input with CRLF line ends still has its \r after getline, which would otherwise become part
    // of the answer.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

struct HiddenInput::Saved
{
    termios modes;
};

HiddenInput::HiddenInput()
{
    termios modes;
    // Fails when input is a pipe or a file; m_saved then stays empty and the destructor changes
    // nothing.
    if (tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    m_saved = std::make_unique<Saved>(Saved{modes});
    modes.c_lflag &= ~tcflag_t(ECHO);
    modes.c_lflag |= ECHONL;
    // Flushing drops anything typed ahead while it was still echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &modes);
}

HiddenInput::~HiddenInput()
{
    if (!m_saved)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &m_saved->modes);
}

std::optional<QString> HiddenInput::ask(const QString &prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return readLine();
}

} // namespace terminal

#pragma once

#include "helpers/tempstore.h"

#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

class QPushButton;
namespace dbc { class DBGrid; }

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

constexpr int kKoltuk = 5;      // the seat's column in the grid
constexpr int kAlindigiYer = 6; // the place of sale

// A store holding an empty seat table, scripted dialogs, and the program's start-up.
class BelvikaTest : public ::testing::Test
{
protected:
    BelvikaTest();
    ~BelvikaTest() override;

    // Starts the program as main() does; work runs once the window is up, and the window is
    // closed after it if work left it open. Returns the program's exit code.
    int start(const std::function<void()> &work);
    // Makes the window the active one so that focus and keys go where a user's would.
    static void activate();

    // A seat record as "seat/place of sale", the form the checks below compare.
    void addSeat(int koltuk, const QString &yer = QStringLiteral("Tokat"));
    // Every stored record, in stored order, read through a table of its own.
    QStringList storedSeats();
    // What the grid shows, row by row, in the same form.
    static QStringList gridSeats();

    static QPushButton *button(const char *name);
    static dbc::DBGrid *grid();
    // The text of a grid cell.
    static QString cell(int row, int column);
    QStringList errors() { return dialogs->texts(forms::ScriptedDialogs::Kind::Error); }

    testing_support::TempStore store;
    forms::ScopedScriptedDialogs dialogs;
    std::unique_ptr<forms::Application> app;
};

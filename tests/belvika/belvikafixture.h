#pragma once

#include "helpers/printers.h"
#include "helpers/tempstore.h"

#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <functional>
#include <memory>

class QPushButton;
namespace dbc { class DBGrid; }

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

    // The trip of the seats a test adds, as the grid shows it: "1.05.2024", "7", "3".
    static inline const QDate kDay{2024, 5, 1};
    static constexpr int kHat = 7;
    static constexpr int kSefer = 3;

    // Every stored record in stored order, read through a table of its own, each as
    // "seat/place of sale", the form the checks below compare.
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

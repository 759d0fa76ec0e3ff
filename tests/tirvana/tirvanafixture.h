#pragma once

#include "helpers/tempstore.h"

#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <memory>

// A store with the six tables, scripted dialogs, and the program's form set built on them.
class TirvanaTest : public ::testing::Test
{
protected:
    TirvanaTest();
    ~TirvanaTest() override;

    // Builds the form set (the main window and its siblings) as start-up does.
    void createForms();
    // Runs the message loop as the program does; work runs once the main window is up and
    // must end by closing the main window. Returns Run()'s exit code.
    int run(const std::function<void()> &work);

    int count(const QString &table);

    testing_support::TempStore store;
    forms::ScopedScriptedDialogs dialogs;
    std::unique_ptr<forms::Application> app;
    const QDate today = QDate::currentDate();
};

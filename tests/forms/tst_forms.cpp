#include "platform/db/error.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

std::vector<QString> g_log;

// A window that records its handlers and what the global references showed when they ran.
template<int N>
class LoggingForm : public forms::Form
{
public:
    static LoggingForm *instance;
    void FormCreate() override
    {
        g_log.push_back(QStringLiteral("create %1 ref=%2").arg(N).arg(instance == this));
        if (N == 2)
            throw db::Error(QStringLiteral("picture missing"));
    }
    void FormActivate() override { g_log.push_back(QStringLiteral("activate %1").arg(N)); }
};
template<int N>
LoggingForm<N> *LoggingForm<N>::instance = nullptr;

class Module : public forms::DataModule
{
public:
    static Module *instance;
    bool fail = false;
    void DataModuleCreate() override
    {
        g_log.push_back(QStringLiteral("module ref=%1").arg(instance == this));
    }
};
Module *Module::instance = nullptr;

class FailingModule : public forms::DataModule
{
public:
    void DataModuleCreate() override { throw db::Error(QStringLiteral("Table does not exist.")); }
};

} // namespace

TEST(Application, CreatesInOrderWithReferencesSetAndGoesOnAfterAWindowsError)
{
    forms::ScopedScriptedDialogs dialogs;
    g_log.clear();
    forms::Application app;
    app.CreateForm(LoggingForm<1>::instance);
    app.CreateForm(LoggingForm<2>::instance);
    app.CreateForm(Module::instance);
    app.CreateForm(LoggingForm<3>::instance);
    EXPECT_EQ(g_log, (std::vector<QString>{QStringLiteral("create 1 ref=1"), QStringLiteral("create 2 ref=1"),
                                           QStringLiteral("module ref=1"), QStringLiteral("create 3 ref=1")}));
    EXPECT_EQ(app.MainForm(), LoggingForm<1>::instance);
    EXPECT_EQ(dialogs->texts(forms::ScriptedDialogs::Kind::Error), QStringList{QStringLiteral("picture missing")});
    EXPECT_FALSE(LoggingForm<2>::instance->isVisible());
}

TEST(Application, ADataModuleErrorEndsStartUp)
{
    forms::Application app;
    LoggingForm<1> *main = nullptr;
    FailingModule *module = nullptr;
    g_log.clear();
    app.CreateForm(main);
    EXPECT_THROW(app.CreateForm(module), db::Error);
}

TEST(Form, ActivationRunsOncePerModalShowingBeforeTheLoop)
{
    forms::ScopedScriptedDialogs dialogs;
    g_log.clear();
    LoggingForm<5> outer;
    LoggingForm<6> inner;
    int shown = 0;
    QObject::connect(&outer, &forms::Form::activated, &outer, [&] {
        QTimer::singleShot(0, &outer, [&] {
            // A child window opened and closed again: no second activation of the outer one.
            QObject::connect(&inner, &forms::Form::activated, &inner, [&] {
                QTimer::singleShot(0, &inner, [&] { inner.Close(); });
            }, Qt::SingleShotConnection);
            inner.ShowModal();
            ++shown;
            outer.Close();
        });
    });
    outer.ShowModal();
    outer.ShowModal();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(g_log, (std::vector<QString>{QStringLiteral("activate 5"), QStringLiteral("activate 6"),
                                           QStringLiteral("activate 5"), QStringLiteral("activate 6")}));
    EXPECT_FALSE(outer.isVisible());
}

TEST(Form, TagsSurviveBetweenShowings)
{
    forms::Form f;
    QPushButton button(&f);
    f.Tag = 17;
    forms::setTag(&button, 1);
    QTimer::singleShot(0, &f, [&] { f.Close(); });
    f.ShowModal();
    EXPECT_EQ(f.Tag, 17);
    EXPECT_EQ(forms::tag(&button), 1);
}

TEST(Handlers, AnErrorStopsTheHandlerAtThatStepAndIsShown)
{
    forms::ScopedScriptedDialogs dialogs;
    forms::Form f;
    QPushButton button(&f);
    int steps = 0;
    forms::on(&button, &QPushButton::clicked, &f, [&] {
        ++steps;
        throw db::Error(QStringLiteral("Record locked by another user."));
        ++steps; // never reached
    });
    button.click();
    button.click();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(dialogs->texts(forms::ScriptedDialogs::Kind::Error),
              (QStringList{QStringLiteral("Record locked by another user."), QStringLiteral("Record locked by another user.")}));
}

TEST(Dialogs, ScriptedAnswersInOrderAndDefaultsWhenUnscripted)
{
    forms::ScopedScriptedDialogs dialogs;
    dialogs->answer(QMessageBox::No);
    dialogs->input(QStringLiteral("120"));
    auto &d = forms::Dialogs::instance();
    EXPECT_EQ(d.messageBox(QStringLiteral("q1"), QStringLiteral("dikkat"), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes),
              QMessageBox::No);
    EXPECT_EQ(d.messageBox(QStringLiteral("q2"), QStringLiteral("dikkat"), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes),
              QMessageBox::Yes);
    EXPECT_EQ(d.inputBox(QStringLiteral("t"), QStringLiteral("p"), QString()), std::optional<QString>(QStringLiteral("120")));
    EXPECT_EQ(d.inputBox(QStringLiteral("t"), QStringLiteral("p"), QString()), std::nullopt);
    ASSERT_EQ(dialogs->shown.size(), 4u);
    EXPECT_EQ(dialogs->shown[0].title, QStringLiteral("dikkat"));
}

TEST(Dialogs, ScriptedRecordsButtonsDefaultAndIcon)
{
    forms::ScopedScriptedDialogs dialogs;
    auto &d = forms::Dialogs::instance();
    d.messageBox(QStringLiteral("q"), QStringLiteral("t"), QMessageBox::Ok | QMessageBox::Cancel,
                 QMessageBox::Cancel, QMessageBox::Warning);
    d.showMessage(QStringLiteral("m"));
    const auto questions = dialogs->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(questions[0].defaultButton, QMessageBox::Cancel);
    EXPECT_EQ(questions[0].icon, QMessageBox::Warning);
    EXPECT_EQ(questions[0].text, QStringLiteral("q"));
}

// Enter typed into an edit of a window with two buttons: which button it presses.
static QString pressedByEnter(bool askForDefault)
{
    forms::Form f;
    auto *edit = new QLineEdit(&f);
    auto *first = new QPushButton(QStringLiteral("first"), &f);
    auto *second = new QPushButton(QStringLiteral("second"), &f);
    QString pressed;
    QObject::connect(first, &QPushButton::clicked, &f, [&] { pressed += QStringLiteral("first"); });
    QObject::connect(second, &QPushButton::clicked, &f, [&] { pressed += QStringLiteral("second"); });
    if (askForDefault)
        f.setDefaultButton(second);
    QTimer::singleShot(0, &f, [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        // A focused button takes Space, not Enter.
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        f.Close();
    });
    f.ShowModal();
    return pressed;
}

TEST(Form, EnterPressesNoButtonUnlessTheWindowAsksForADefault)
{
    EXPECT_EQ(pressedByEnter(false), QString());
    EXPECT_EQ(pressedByEnter(true), QStringLiteral("secondsecondsecond"));
}

TEST(Form, EscapeClosesOnlyWhereTheWindowSaysSo)
{
    forms::Form plain;
    forms::Form closing;
    closing.setEscapeCloses(true);
    for (forms::Form *f : {&plain, &closing}) {
        bool stillOpen = false;
        QTimer::singleShot(0, f, [&, f] {
            QTest::keyClick(f, Qt::Key_Escape);
            stillOpen = f->isVisible();
            f->Close();
        });
        f->ShowModal();
        EXPECT_EQ(stillOpen, f == &plain);
    }
}

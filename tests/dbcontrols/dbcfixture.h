#pragma once

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/dbcontrols/datasource.h"
#include "platform/forms/dialogs.h"

#include "helpers/printers.h"
#include "helpers/tempstore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace dbctest {

// A fresh store with a small table "t" of three towns, a table open on it, a data source
// and a shown window to put controls in.
class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.db().createTable(QStringLiteral("t"),
                               {{QStringLiteral("Name"), db::FieldType::String, 20, {}},
                                {QStringLiteral("Num"), db::FieldType::Integer, 0, {}},
                                {QStringLiteral("Price"), db::FieldType::Float, 0, {}},
                                {QStringLiteral("Day"), db::FieldType::Date, 0, {}}});
        store.exec({R"(INSERT INTO t VALUES ('Ankara', 6, 1.5, '2024-01-31'))",
                    R"(INSERT INTO t VALUES ('Bursa', 16, 2.25, '2024-02-29'))",
                    R"(INSERT INTO t VALUES ('Corum', 19, NULL, NULL))"});
        table = std::make_unique<db::Table>();
        table->setTableName(QStringLiteral("t.DB"));
        table->Open();
        source.setDataSet(table.get());
        layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
    }

    void TearDown() override
    {
        // Controls go before the dataset they show, and both before the store.
        window.hide();
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        source.setDataSet(nullptr);
        table.reset();
    }

    // Shows the window and makes it the active one, so focus moves as a user's would.
    void showWindow()
    {
        window.resize(640, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template<typename W>
    W *add(W *widget)
    {
        layout->addWidget(widget);
        widget->show(); // the window may be up already
        return widget;
    }

    // One column of the stored table in stored order, read past the dataset.
    QStringList stored(const QString &column)
    {
        QSqlQuery q = store.db().exec(QStringLiteral("SELECT %1 FROM t ORDER BY rowid")
                                          .arg(store.db().dialect().quote(column)));
        QStringList values;
        while (q.next())
            values << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return values;
    }

    QStringList errors() { return dialogs->texts(forms::ScriptedDialogs::Kind::Error); }

    testing_support::TempStore store;
    forms::ScopedScriptedDialogs dialogs;
    std::unique_ptr<db::Table> table;
    dbc::DataSource source;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    QLineEdit *other = nullptr; // somewhere for the focus to go
};

// Types text one character at a time (works for characters outside ASCII too).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Waits, bounded, for something the event loop delivers later (queued commits).
template<typename Predicate>
bool eventually(Predicate predicate)
{
    return QTest::qWaitFor(predicate, 2000);
}

} // namespace dbctest

#pragma once

#include "tirvana/tirvanafixture.h"

#include "helpers/printers.h"

#include "platform/forms/form.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

using Kind = forms::ScriptedDialogs::Kind;

// Runs work once the form's next showing is activated; a form that work leaves open is
// closed afterwards. Returns through *leftOpen whether it had to be closed.
void onNextShow(forms::Form *form, std::function<void()> work, bool *leftOpen = nullptr);
// Shows the form modally with work run inside; returns whether work left it open.
bool showAndDo(forms::Form *form, std::function<void()> work);

// The schedule tables filled row by row, and a picture of every table to compare.
class ScheduleTest : public TirvanaTest
{
protected:
    void addBranch(const QString &name);
    void addBus(const QString &name);
    void addLine(const QString &from, int hat, const QString &to, const QVariant &trips = 0,
                 int price = 100, const QString &day = QStringLiteral("pazartesi"));
    void addTrip(int no, int hat, const QString &day = QStringLiteral("pazartesi"),
                 const QString &time = QStringLiteral("08:00:00"), const QString &from = QString(),
                 const QString &to = QString());
    // Fills numbers 0 to 4999 but the one skipped (-1: none) into a table's number column.
    void fillNumbers(const QString &table, int skip);

    QStringList rows(const QString &table);
    std::map<QString, QStringList> snapshot();
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // An expression's values over a table in stored order, joined with commas.
    QString joined(const QString &expression, const QString &table);
    // Makes every statement of the event ("DELETE", "UPDATE") on the table fail with "locked",
    // where the condition on the old record holds; unlock() takes it away.
    void lock(const QString &table, const QString &event, const QString &condition = {});
    void unlock(const QString &table);
    // The seat records left, as "hat/sefer/koltuk", in stored order.
    QStringList seats();
};

/*
 * Fills, reads and locks the tables the schedule tests work on, and runs scripted work inside
 * modal windows. The work is attached to a form's activated signal before the form is shown, so it
 * runs while ShowModal is still waiting. Rows go in as plain SQL and are read back by fresh
 * queries, not through the application's datasets, so a test compares what was really stored.
 */
#include "schedulefixture.h"

#include <QSqlQuery>
#include <QSqlRecord>

void onNextShow(forms::Form *form, std::function<void()> work, bool *leftOpen)
{
    // Single-shot matters because a form can be activated again, for instance when a message box
    // or nested dialog closes, and the work would then run twice.
    QObject::connect(
        form, &forms::Form::activated, form,
        [form, work, leftOpen] {
            work();
            // Read before the closing below, after which the form would no longer be visible.
            if (leftOpen)
                *leftOpen = form->isVisible();
            // If work presses nothing that closes the form, this is what lets ShowModal return;
            // otherwise the test would hang.
            if (form->isVisible())
                form->Close();
        },
        Qt::SingleShotConnection);
}

bool showAndDo(forms::Form *form, std::function<void()> work)
{
    bool leftOpen = false;
    onNextShow(form, std::move(work), &leftOpen);
    form->ShowModal();
    return leftOpen;
}

void ScheduleTest::addBranch(const QString &name)
{
    store.db().exec(QStringLiteral("INSERT INTO sube VALUES (?, NULL, '', '', '')"), {name}).finish();
}

void ScheduleTest::addBus(const QString &name)
{
    store.db()
        .exec(QStringLiteral("INSERT INTO oto VALUES (?, 'Ali', 'Veli', 'O403', 1, 1, 1)"), {name})
        .finish();
}

void ScheduleTest::addLine(const QString &from, int hat, const QString &to, const QVariant &trips,
                           int price, const QString &day)
{
    store.db()
        .exec(QStringLiteral("INSERT INTO hatlar VALUES (?,?,?,?,?,?,?)"),
              {from, hat, to, day, trips, QStringLiteral("Zile"), price})
        .finish();
}

void ScheduleTest::addTrip(int no, int hat, const QString &day, const QString &time,
                           const QString &from, const QString &to)
{
    store.db()
        .exec(QStringLiteral("INSERT INTO sefer VALUES (?,?,?,?,?,?,?,?)"),
              {no, day, QStringLiteral("Kelkit"), hat, QStringLiteral("6 saat"), time, from, to})
        .finish();
}

void ScheduleTest::fillNumbers(const QString &table, int skip)
{
    const QString insert = table == QLatin1String("hatlar")
                               ? QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no, Nereye) SELECT 'A', x, 'B' FROM n")
                               : QStringLiteral("INSERT INTO sefer (Sefer_no, Hat, Gun) SELECT x, 9999, 'cuma' FROM n");
    // The query yields x from 0 to 4999, the last step being 4998 + 1. Skipping 4321 leaves 4999
    // rows; -1 matches no x, so all 5000 go in.
    store.db()
        .exec(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 4999) ")
                  + insert + QStringLiteral(" WHERE x <> ?"),
              {skip})
        .finish();
}

QStringList ScheduleTest::rows(const QString &table)
{
    return store.rows(table);
}

std::map<QString, QStringList> ScheduleTest::snapshot()
{
    std::map<QString, QStringList> all;
    for (const char *table : {"hatlar", "sefer", "durum", "sube", "calisan", "oto"})
        all[QLatin1String(table)] = rows(QLatin1String(table));
    return all;
}

QVariant ScheduleTest::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = store.db().exec(sql, values);
    // No row gives an invalid QVariant, which toInt() turns into 0, just like a stored 0 or null.
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

QStringList ScheduleTest::seats()
{
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT Hat, Sefer, Koltuk FROM durum ORDER BY rowid"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1/%2/%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
    q.finish();
    return out;
}

QString ScheduleTest::joined(const QString &expression, const QString &table)
{
    // Both parts are pasted in as SQL text, since column expressions and table names cannot be
    // bound as values.
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(expression, table));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    q.finish();
    return out.join(QLatin1Char(','));
}

void ScheduleTest::lock(const QString &table, const QString &event, const QString &condition)
{
    // PostgreSQL triggers must call a function and need parentheses round WHEN; SQLite keeps the
    // body in the trigger.
    if (store.isPostgres()) {
        store.exec({QStringLiteral("CREATE OR REPLACE FUNCTION kilit() RETURNS trigger LANGUAGE plpgsql "
                                   "AS $$ BEGIN RAISE EXCEPTION 'locked'; END $$"),
                    QStringLiteral("CREATE TRIGGER kilit BEFORE %1 ON %2 FOR EACH ROW %3 EXECUTE FUNCTION kilit()")
                        .arg(event, table, condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(condition))});
    } else {
        // ABORT undoes only the failing statement and leaves an open transaction open, so rolling
        // back earlier statements is up to the code under test.
        store.exec({QStringLiteral("CREATE TRIGGER kilit BEFORE %1 ON %2 %3 BEGIN SELECT RAISE(ABORT, 'locked'); END")
                        .arg(event, table, condition.isEmpty() ? QString() : QStringLiteral("WHEN %1").arg(condition))});
    }
}

void ScheduleTest::unlock(const QString &table)
{
    // SQLite trigger names are unique in the whole database, so only one lock can stand at a time
    // there.
    store.exec({store.isPostgres() ? QStringLiteral("DROP TRIGGER kilit ON %1").arg(table)
                                   : QStringLiteral("DROP TRIGGER kilit")});
}

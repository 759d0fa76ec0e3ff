/*
 * Runs the real start-up inside a test and reads seats back in two ways: from the store and from
 * the grid. Form1 is the program's own global, so the helpers that use it work only while its
 * window exists.
 */
#include "belvikafixture.h"

#include "Belvika/Belvika.h"
#include "Belvika/Unit1.h"

#include "platform/db/table.h"
#include "platform/dbcontrols/dbgrid.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

BelvikaTest::BelvikaTest()
{
    store.createSeatTable();
    app = std::make_unique<forms::Application>();
}

BelvikaTest::~BelvikaTest()
{
    app.reset(); // the window and its table go before the store
}

int BelvikaTest::start(const std::function<void()> &work)
{
    // A start-up that fails never runs the loop; the pending work dies with the context.
    QObject context;
    QTimer::singleShot(0, &context, [work] {
        work();
        // Closing the window ends the event loop, so start() can return; work may have closed it
        // already.
        if (Form1 && Form1->isVisible())
            Form1->close();
    });
    return startBelvika(*app);
}

void BelvikaTest::activate()
{
    QApplication::setActiveWindow(Form1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
}

QStringList BelvikaTest::storedSeats()
{
    // An edit still open in the window is not seen here, as it has not been posted.
    db::Table seats;
    seats.setTableName(QStringLiteral("durum.DB"));
    seats.Open();
    QStringList out;
    for (seats.First(); !seats.Eof(); seats.Next())
        out << seats.FieldByName(QStringLiteral("Koltuk"))->AsString() + QLatin1Char('/')
                   + seats.FieldByName(QStringLiteral("Alindigi_yer"))->AsString();
    return out;
}

QStringList BelvikaTest::gridSeats()
{
    QStringList out;
    // Unlike storedSeats(), this shows an unsaved record too: a new blank one reads "/".
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
        out << cell(row, kKoltuk) + QLatin1Char('/') + cell(row, kAlindigiYer);
    return out;
}

QPushButton *BelvikaTest::button(const char *name)
{
    return Form1->findChild<QPushButton *>(QString::fromLatin1(name));
}

dbc::DBGrid *BelvikaTest::grid()
{
    return Form1->findChild<dbc::DBGrid *>(QStringLiteral("DBGrid1"));
}

QString BelvikaTest::cell(int row, int column)
{
    return grid()->model()->index(row, column).data().toString();
}

/*
 * Drives the program's window through clicks and keys and checks the table's state, the grid and
 * the stored records. What happens while the window is up is checked inside the lambda given to
 * start(); what must hold once it has closed, such as the stored records, is checked after start()
 * returns. An ASSERT inside the lambda leaves only the lambda, so start() still closes the window
 * and the later checks still run. The last tests break the store first and expect start-up to end
 * without a window.
 */
#include "belvikafixture.h"

#include "helpers/windowcheck.h"

#include "Belvika/Belvika.h"
#include "Belvika/Unit1.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/dbcontrols/datasource.h"
#include "platform/dbcontrols/dbgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using State = db::DataSetState;

namespace {

// Types text one character at a time into whatever has the focus, as a keyboard does.
void typeText(const QString &text)
{
    // Focus is looked up afresh for each character: the first key can open a cell editor that
    // takes the focus, and the rest must go there.
    for (const QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void click(const char *name)
{
    QPushButton *b = Form1->findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Moves the grid's cell cursor to the seat column of the current row and types a seat.
void typeSeatIntoGrid(dbc::DBGrid *grid, const QString &seat)
{
    grid->setFocus();
    // From column 0 five presses reach column 5. The bound of 10 makes a cursor that does not move
    // fail the check below instead of looping forever.
    for (int i = 0; i < 10 && grid->currentIndex().column() < kKoltuk; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->currentIndex().column(), kKoltuk);
    typeText(seat);
}

} // namespace

TEST_F(BelvikaTest, WindowAndControlsStandWhereTheyWereDesigned)
{
    const int code = start([&] {
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Form1"));
        EXPECT_EQ(Form1->pos(), QPoint(192, 120));
        // The outer 544 x 375 less the frame of the sizeable border.
        EXPECT_EQ(Form1->size(), QSize(536, 348));
        const Qt::WindowFlags flags = Form1->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
        EXPECT_NE(Form1->minimumSize(), Form1->maximumSize()); // sizeable

        const struct
        {
            const char *name;
            QString text;
            QRect geometry;
        } buttons[] = {{"Button2", QStringLiteral("Button2"), QRect(264, 48, 75, 25)},
                       {"Button1", QStringLiteral("Button1"), QRect(264, 72, 75, 25)}};
        for (const auto &b : buttons) {
            ASSERT_NE(button(b.name), nullptr) << b.name;
            EXPECT_EQ(button(b.name)->text(), b.text);
            EXPECT_EQ(button(b.name)->geometry(), b.geometry) << b.name;
            EXPECT_TRUE(button(b.name)->isVisible());
        }
        ASSERT_NE(grid(), nullptr);
        EXPECT_EQ(grid()->geometry(), QRect(96, 144, 320, 120));
        EXPECT_EQ(testing_support::layoutFaults(Form1), QStringList());

        // Tab order: Button1, the grid, Button2; the window opens with the first.
        QStringList chain;
        QWidget *w = Form1;
        // The focus chain is a ring that leads back to Form1; the bound of 100 keeps a broken
        // chain from hanging the test.
        for (int i = 0; i < 100; ++i) {
            w = w->nextInFocusChain();
            if (w == Form1)
                break;
            // Direct children only: widgets inside the grid may be in the chain as well, but are
            // no stops of the window's own.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->parentWidget() == Form1)
                chain << w->objectName();
        }
        EXPECT_EQ(chain, QStringList({"Button1", "DBGrid1", "Button2"}));
        // Without an active window QApplication::focusWidget() is null, so this comes before the
        // focus checks.
        activate();
        EXPECT_EQ(QApplication::focusWidget(), button("Button1"));
        QTest::keyClick(button("Button1"), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), grid());
        // Focus is set by hand here, so the step from the grid to Button2 rests on the chain
        // above; this Tab shows the wrap from last to first.
        button("Button2")->setFocus();
        QTest::keyClick(button("Button2"), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button("Button1"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(app->terminated()); // closing the window ends the program
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(BelvikaTest, GridShowsTheTablesOwnFieldsInTableOrder)
{
    store.addSeat(kDay, kHat, kSefer, 12);
    store.addSeat(kDay, kHat, kSefer, 30, QStringLiteral("satildi"), QStringLiteral("erkek"),
                  QStringLiteral("Amasya"));
    start([&] {
        ASSERT_TRUE(Form1->Table1->Active());
        EXPECT_EQ(Form1->Table1->TableName(), QStringLiteral("durum.DB"));
        EXPECT_EQ(Form1->Table1->DatabaseName(), QStringLiteral("yol"));
        EXPECT_FALSE(Form1->Table1->hasPersistentFields());
        EXPECT_EQ(Form1->DataSource1->DataSet(), Form1->Table1);
        EXPECT_TRUE(Form1->DataSource1->AutoEdit());
        EXPECT_EQ(grid()->dataSource(), Form1->DataSource1);

        const QStringList fields{"Tarih", "Hat",    "Sefer",       "Durum",
                                 "Cins",  "Koltuk", "Alindigi_yer"};
        QStringList titles;
        ASSERT_EQ(grid()->model()->columnCount(), 7);
        const QFontMetrics header = grid()->horizontalHeader()->fontMetrics();
        for (int c = 0; c < 7; ++c) {
            titles << grid()->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(grid()->columnWidth(c), header.horizontalAdvance(titles.last())) << c;
        }
        EXPECT_EQ(titles, fields);
        QStringList row;
        // Row 1 is the second record, the one whose status, kind and place were given explicitly
        // above.
        for (int c = 0; c < 7; ++c)
            row << cell(1, c);
        // The date in the tests' Turkish short format.
        EXPECT_EQ(row, QStringList({"1.05.2024", "7", "3", "satildi", "erkek", "30", "Amasya"}));
        EXPECT_EQ(gridSeats(), QStringList({"12/Tokat", "30/Amasya"}));
        EXPECT_EQ(Form1->Table1->State(), State::Browse);
    });
}

// Enter in the grid presses no button: "Button1" would re-read the table and save the edit.
TEST_F(BelvikaTest, EnterInTheGridPressesNoButton)
{
    store.addSeat(kDay, kHat, kSefer, 12);
    start([&] {
        activate();
        click("Button2");
        ASSERT_EQ(Form1->Table1->State(), State::Edit);
        // keyClick() sends to the grid whatever has the focus, but the last check needs the focus
        // to start there.
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_Return);
        QTest::keyClick(grid(), Qt::Key_Enter);
        EXPECT_EQ(Form1->Table1->State(), State::Edit);
        EXPECT_EQ(QApplication::focusWidget(), grid());
    });
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(BelvikaTest, Button2OnAnEmptyTableStartsANewRecord)
{
    start([&] {
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        click("Button2");
        EXPECT_EQ(Form1->Table1->State(), State::Insert);
        ASSERT_EQ(grid()->model()->rowCount(), 1);
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(cell(0, c), QString()) << c;
        EXPECT_EQ(grid()->currentIndex().row(), 0);
    });
    EXPECT_TRUE(storedSeats().isEmpty()); // nothing typed, nothing stored
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(BelvikaTest, Button2ThenASeatTypedIntoTheGridThenButton1SavesIt)
{
    // On an empty table only the seat is typed into a new record, so the place stays blank: "41/".
    // With seats 3 and 9, Button2 edits the first record, so 3 becomes 41 and keeps its place in
    // the order.
    const struct
    {
        QList<int> seats;
        State afterButton2;
        QStringList stored;
    } cases[] = {
        {{}, State::Insert, {"41/"}},
        {{3, 9}, State::Edit, {"41/Tokat", "9/Tokat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seats.size());
        store.exec({QStringLiteral("DELETE FROM durum")});
        for (int seat : c.seats)
            store.addSeat(kDay, kHat, kSefer, seat);
        // Closing the window terminates the Application, so a second round needs a new one.
        app = std::make_unique<forms::Application>();
        start([&] {
            activate();
            click("Button2");
            EXPECT_EQ(Form1->Table1->State(), c.afterButton2);
            typeSeatIntoGrid(grid(), QStringLiteral("41"));
            click("Button1");
            EXPECT_EQ(Form1->Table1->State(), State::Browse);
            EXPECT_EQ(gridSeats(), c.stored); // the grid shows the table re-read
            EXPECT_EQ(Form1->Table1->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 41);
        });
        // The grid could show what was never written; the store is asked too, after the window has
        // gone.
        EXPECT_EQ(storedSeats(), c.stored);
        EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(BelvikaTest, Button2TwiceLeavesTheRecordInEditAndDoesNothingElse)
{
    // The blank record of the first case shows as "/"; in the second, Down moves from seat 5 to
    // seat 6, so a jump back to the first record would be noticed.
    const struct
    {
        QList<int> seats;
        State state;
        QString seat;     // of the record being edited
        QStringList rows; // what the grid shows while editing
    } cases[] = {
        {{}, State::Insert, QString(), {"/"}},
        {{5, 6, 7}, State::Edit, QStringLiteral("6"), {"5/Tokat", "6/Tokat", "7/Tokat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seats.size());
        store.exec({QStringLiteral("DELETE FROM durum")});
        for (int seat : c.seats)
            store.addSeat(kDay, kHat, kSefer, seat);
        const QStringList before = storedSeats();
        app = std::make_unique<forms::Application>();
        start([&] {
            activate();
            if (!c.seats.isEmpty()) { // the second record
                grid()->setFocus();
                QTest::keyClick(grid(), Qt::Key_Down);
            }
            ASSERT_EQ(Form1->Table1->State(), State::Browse);
            const int recNo = Form1->Table1->RecNo();
            click("Button2");
            click("Button2");
            EXPECT_EQ(Form1->Table1->State(), c.state);
            EXPECT_FALSE(Form1->Table1->Modified());
            EXPECT_EQ(Form1->Table1->RecNo(), recNo);
            EXPECT_EQ(Form1->Table1->FieldByName(QStringLiteral("Koltuk"))->AsString(), c.seat);
            EXPECT_EQ(gridSeats(), c.rows);
        });
        EXPECT_EQ(storedSeats(), before);
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_F(BelvikaTest, Button1DropsAnEditNothingWasTypedInto)
{
    store.addSeat(kDay, kHat, kSefer, 5);
    start([&] {
        click("Button2");
        ASSERT_EQ(Form1->Table1->State(), State::Edit);
        // Button1 saves an open edit; with nothing typed the record has to come back unchanged,
        // with no dialog.
        click("Button1");
        EXPECT_EQ(Form1->Table1->State(), State::Browse);
        EXPECT_EQ(gridSeats(), QStringList({"5/Tokat"}));
    });
    EXPECT_EQ(storedSeats(), QStringList({"5/Tokat"}));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(BelvikaTest, Button1ShowsWhatAnotherConnectionAddedAndDeleted)
{
    for (int seat : {1, 2, 3})
        store.addSeat(kDay, kHat, kSefer, seat);
    start([&] {
        activate();
        grid()->setFocus();
        // Two steps down from seat 1 put the cursor on seat 3, the last row, which the deletion
        // below will shift.
        QTest::keyClick(grid(), Qt::Key_Down);
        QTest::keyClick(grid(), Qt::Key_Down);
        ASSERT_EQ(gridSeats(), QStringList({"1/Tokat", "2/Tokat", "3/Tokat"}));

        // Another program on the same store file.
        db::Database other(QStringLiteral("other"), db::resolveAlias(QStringLiteral("yol")));
        // The values follow the table's column order, so the 4 after "kadin" is the seat and
        // "Sivas" the place of sale.
        other
            .exec(QStringLiteral("INSERT INTO durum VALUES (?,?,?,?,?,?,?)"),
                  {QStringLiteral("2024-05-02"), 8, 4, QStringLiteral("siparis"),
                   QStringLiteral("kadin"), 4, QStringLiteral("Sivas")})
            .finish();
        other.exec(QStringLiteral(R"(DELETE FROM durum WHERE Koltuk = ?)"), {2}).finish();
        EXPECT_EQ(Form1->Table1->RecordCount(), 3); // unseen until re-read

        click("Button1");
        // One record added and one deleted leave the count at 3 as before, so the rows themselves
        // are what proves the re-read.
        EXPECT_EQ(gridSeats(), QStringList({"1/Tokat", "3/Tokat", "4/Sivas"}));
        EXPECT_EQ(Form1->Table1->RecordCount(), 3);
        // The current record stays the one the user was on.
        EXPECT_EQ(Form1->Table1->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 3);
        // Seat 3 was in row 2 and moves up to row 1 as seat 2 is gone; the grid's cursor has to
        // follow the record, not the row.
        EXPECT_EQ(grid()->currentIndex().row(), 1);

        other.exec(QStringLiteral("DELETE FROM durum")).finish();
        click("Button1");
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        EXPECT_TRUE(Form1->Table1->IsEmpty());
    });
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(BelvikaTest, AFailedSaveIsShownAndTheProgramGoesOn)
{
    store.addSeat(kDay, kHat, kSefer, 1);
    store.addSeat(kDay, kHat, kSefer, 2);
    bool stillUp = false;
    const int code = start([&] {
        activate();
        click("Button2");
        typeSeatIntoGrid(grid(), QStringLiteral("41"));
        // The edit under way is of the first record, seat 1. Deleting that record through a second
        // connection leaves Button1 nothing to save to.
        db::Database other(QStringLiteral("other"), db::resolveAlias(QStringLiteral("yol")));
        other.exec(QStringLiteral(R"(DELETE FROM durum WHERE Koltuk = ?)"), {1}).finish();
        click("Button1");
        EXPECT_EQ(errors(), QStringList({"Record/Key deleted."}));
        EXPECT_EQ(Form1->Table1->State(), State::Edit); // the handler stopped at the save
        // Must be noted while the lambda runs, as start() closes the window right after it.
        stillUp = Form1->isVisible() && !app->terminated();
        // Without Cancel() the next Button1 would try the same save again; with it, Button1 only
        // re-reads, and seat 2 is left.
        Form1->Table1->Cancel();
        click("Button1");
        EXPECT_EQ(gridSeats(), QStringList({"2/Tokat"}));
    });
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(storedSeats(), QStringList({"2/Tokat"}));
}

// Tests that break the store before start-up; they share one check of how the program must then
// end.
class BelvikaStartUpTest : public BelvikaTest
{
protected:
    // Expects exit code 1, text as the one dialog shown, and no window left; the work given to
    // start() must not run, as the event loop is not reached.
    void expectStartUpFails(const QString &text)
    {
        // Form1 is global and may still hold a pointer from an earlier test, which would upset the
        // check for null below.
        Form1 = nullptr;
        bool ran = false;
        EXPECT_EQ(start([&] { ran = true; }), 1);
        EXPECT_FALSE(ran);
        EXPECT_EQ(Form1, nullptr);
        EXPECT_EQ(app->MainForm(), nullptr);
        EXPECT_EQ(errors(), QStringList({text}));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }
};

TEST_F(BelvikaStartUpTest, AMissingSeatTableEndsStartUp)
{
    store.exec({QStringLiteral("DROP TABLE durum")});
    expectStartUpFails(QStringLiteral("Table does not exist.\nTable: durum.DB\nAlias: yol"));
}

TEST_F(BelvikaStartUpTest, AMissingStoreEndsStartUp)
{
    QTemporaryDir empty;
    // Connections are closed first, so that the start-up cannot go on with one already open to the
    // fixture's store.
    db::Database::closeAll();
    qputenv("TIRVANA_YOL", empty.path().toUtf8());
    // Resolved after the variable has changed, so the expected message names a file in the empty
    // directory.
    const QString file = db::resolveAlias(QStringLiteral("yol")).target;
    expectStartUpFails(QStringLiteral("Store not found: %1").arg(file));
}

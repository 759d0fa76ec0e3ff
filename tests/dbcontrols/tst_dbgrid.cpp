#include "dbcfixture.h"

#include "platform/dbcontrols/dbgrid.h"

#include <QHeaderView>
#include <QSignalSpy>

using dbc::DBGrid;
using State = db::DataSetState;

namespace {

class DBGridTest : public dbctest::ControlsTest
{
protected:
    DBGrid *makeGrid(dbc::DataSource *from = nullptr)
    {
        auto *g = add(new DBGrid(&window));
        g->setDataSource(from ? from : &source);
        return g;
    }

    static QString cell(const DBGrid *g, int row, int column)
    {
        return g->model()->index(row, column).data().toString();
    }

    static QStringList titles(const DBGrid *g)
    {
        QStringList out;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            out << g->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }

    void clickCell(DBGrid *g, int row, int column)
    {
        const QRect r = g->visualRect(g->model()->index(row, column));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Opens the cell editor of the current cell and types into it.
    QWidget *typeIntoCell(DBGrid *g, const QString &text)
    {
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F2);
        QWidget *editor = g->indexWidget(g->currentIndex());
        if (!editor)
            return nullptr;
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line)
            line->selectAll();
        dbctest::typeText(editor, text);
        return editor;
    }
};

TEST_F(DBGridTest, ShowsEveryFieldUnderItsName)
{
    DBGrid *g = makeGrid();
    ASSERT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(titles(g), QStringList({"Name", "Num", "Price", "Day"}));
    EXPECT_EQ(cell(g, 0, 0), QStringLiteral("Ankara"));
    EXPECT_EQ(cell(g, 1, 1), QStringLiteral("16"));
    EXPECT_EQ(cell(g, 1, 2), QStringLiteral("2.25"));
    EXPECT_EQ(cell(g, 1, 3), QStringLiteral("29.02.2024"));
    EXPECT_EQ(cell(g, 2, 3), QString());
    EXPECT_EQ(g->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              int(Qt::AlignRight));

    table->Close();
    EXPECT_EQ(g->model()->rowCount(), 0);
    EXPECT_EQ(g->model()->columnCount(), 0);
    table->Open();
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->model()->columnCount(), 4);
}

TEST_F(DBGridTest, AColumnListChoosesFieldsAndTitles)
{
    DBGrid *g = makeGrid();
    g->setColumns({{"day", "Tarih"}, {"NAME", "Şehir"}, {"Missing", "Yok"}});
    EXPECT_EQ(titles(g), QStringList({"Tarih", "Şehir", "Yok"}));
    EXPECT_EQ(cell(g, 0, 0), QStringLiteral("31.01.2024"));
    EXPECT_EQ(cell(g, 1, 1), QStringLiteral("Bursa"));
    EXPECT_EQ(cell(g, 1, 2), QString());
    EXPECT_EQ(g->columnField(1)->FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(g->columnField(2), nullptr);
}

TEST_F(DBGridTest, RowsAreCompactAndColumnsSizedByTheField)
{
    store.db().createTable(QStringLiteral("w"),
                           {{QStringLiteral("Long"), db::FieldType::String, 200, {}},
                            {QStringLiteral("Short"), db::FieldType::String, 3, {}},
                            {QStringLiteral("N"), db::FieldType::Integer, 0, {}}});
    db::Table wide;
    wide.setTableName(QStringLiteral("w"));
    wide.Open();
    dbc::DataSource wideSource;
    wideSource.setDataSet(&wide);
    DBGrid *g = makeGrid(&wideSource);
    EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), DBGrid::kRowHeight);
    EXPECT_FALSE(g->wordWrap());
    const int avg = g->fontMetrics().averageCharWidth();
    EXPECT_EQ(g->columnWidth(0), 400); // clamped
    EXPECT_GE(g->columnWidth(1), 3 * avg);
    EXPECT_LT(g->columnWidth(1), g->columnWidth(2) + 3 * avg);
    EXPECT_GE(g->columnWidth(2), 8 * avg);
    // An integer column shows seven digits whole and not much more.
    const QFontMetrics metrics = g->fontMetrics();
    EXPECT_GE(g->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("-999999")));
    EXPECT_LE(g->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("0000000000")));

    g->setColumns({{"Short", "A much longer title than the field"}});
    const int title = g->horizontalHeader()->fontMetrics().horizontalAdvance(
        QStringLiteral("A much longer title than the field"));
    EXPECT_GE(g->columnWidth(0), title);
    g->setColumns({{"Short", "S", 77}});
    EXPECT_EQ(g->columnWidth(0), 77);
    g->setDataSource(nullptr);
}

TEST_F(DBGridTest, TheCurrentRowFollowsTheCursor)
{
    DBGrid *g = makeGrid();
    EXPECT_EQ(g->currentIndex().row(), 0);
    table->Last();
    EXPECT_EQ(g->currentIndex().row(), 2);
    table->Prior();
    EXPECT_EQ(g->currentIndex().row(), 1);
    table->First();
    EXPECT_EQ(g->currentIndex().row(), 0);
    EXPECT_TRUE(g->selectionModel()->isSelected(g->currentIndex()));
    table->Close();
    EXPECT_FALSE(g->currentIndex().isValid());
}

TEST_F(DBGridTest, ClickingARowMovesTheDataset)
{
    showWindow();
    DBGrid *g = makeGrid();
    QSignalSpy clicked(g, &DBGrid::cellClicked);
    clickCell(g, 2, 1);
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_EQ(g->currentIndex(), g->model()->index(2, 1));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    QTest::keyClick(g, Qt::Key_Up);
    EXPECT_EQ(table->RecNo(), 2);
    g->setCurrentIndex(g->model()->index(0, 0));
    EXPECT_EQ(table->RecNo(), 1);
}

// How the user leaves a row whose cell was edited.
struct LeaveCase
{
    const char *name;
    void (*leave)(DBGrid *, QWidget *editor);
};

void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class DBGridLeaveTest : public DBGridTest, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(DBGridLeaveTest, AnEditedCellIsStoredWhenTheRowIsLeft)
{
    showWindow();
    DBGrid *g = makeGrid();
    g->setCurrentIndex(g->model()->index(1, 0));
    ASSERT_EQ(table->RecNo(), 2);
    QWidget *editor = typeIntoCell(g, QStringLiteral("Balıkesir"));
    ASSERT_NE(editor, nullptr);
    GetParam().leave(g, editor);
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_NE(table->RecNo(), 2);
    EXPECT_EQ(cell(g, 1, 0), QStringLiteral("Balıkesir"));
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();

    table->Close();
    table->Open();
    EXPECT_EQ(stored(QStringLiteral("Name")), QStringList({"Ankara", "Balıkesir", "Corum"}));
}

void clickThirdRow(DBGrid *g, QWidget *)
{
    const QRect r = g->visualRect(g->model()->index(2, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

void pressDown(DBGrid *, QWidget *editor)
{
    QTest::keyClick(editor, Qt::Key_Down);
}

void enterThenUp(DBGrid *g, QWidget *editor)
{
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(g, Qt::Key_Up);
}

// A navigator's Next while the editor is open: the editor's text goes with the post.
void datasetNext(DBGrid *g, QWidget *)
{
    g->dataSource()->DataSet()->Next();
}

INSTANTIATE_TEST_SUITE_P(Leaves, DBGridLeaveTest,
                         ::testing::Values(LeaveCase{"ClickAnotherRow", clickThirdRow},
                                           LeaveCase{"DownKey", pressDown},
                                           LeaveCase{"EnterThenUp", enterThenUp},
                                           LeaveCase{"DatasetMoves", datasetNext}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBGridTest, AWrongValueInACellIsReportedAndNotStored)
{
    showWindow();
    DBGrid *g = makeGrid();
    g->setCurrentIndex(g->model()->index(0, 3));
    QWidget *editor = typeIntoCell(g, QStringLiteral("31.02.2024"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(dbctest::eventually([&] { return !errors().isEmpty(); }));
    EXPECT_EQ(errors(), QStringList{QStringLiteral("'31.02.2024' is not a valid date")});
    EXPECT_EQ(table->FieldByName(QStringLiteral("Day"))->AsString(), QStringLiteral("31.01.2024"));
    table->Post();
    EXPECT_EQ(stored(QStringLiteral("Day"))[0], QStringLiteral("2024-01-31"));
}

TEST_F(DBGridTest, CellEditorsFilterNumbersAndLimitText)
{
    showWindow();
    DBGrid *g = makeGrid();
    g->setCurrentIndex(g->model()->index(0, 1));
    auto *num = qobject_cast<QLineEdit *>(typeIntoCell(g, QStringLiteral("4x2")));
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->text(), QStringLiteral("42"));
    EXPECT_EQ(dialogs->beeps, 1);
    QTest::keyClick(num, Qt::Key_Escape);
    ASSERT_TRUE(dbctest::eventually([&] { return !g->indexWidget(g->model()->index(0, 1)); }));

    g->setCurrentIndex(g->model()->index(0, 0));
    auto *name = qobject_cast<QLineEdit *>(typeIntoCell(g, QStringLiteral("x")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->maxLength(), 20);
    EXPECT_EQ(dialogs->beeps, 1);
}

TEST_F(DBGridTest, InsertStartsARecordAndEscapeCancelsIt)
{
    showWindow();
    DBGrid *g = makeGrid();
    table->Next();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    EXPECT_EQ(table->State(), State::Insert);
    EXPECT_EQ(g->model()->rowCount(), 4);
    EXPECT_EQ(g->currentIndex().row(), 1);
    EXPECT_EQ(cell(g, 1, 0), QString());
    EXPECT_EQ(cell(g, 2, 0), QStringLiteral("Bursa"));
    EXPECT_EQ(g->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));

    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->currentIndex().row(), 1);
    EXPECT_EQ(table->RecNo(), 2);
    EXPECT_EQ(stored(QStringLiteral("Name")).size(), 3);
}

TEST_F(DBGridTest, AnInsertedRecordIsPostedWhenLeft)
{
    showWindow();
    DBGrid *g = makeGrid();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    ASSERT_EQ(g->currentIndex().row(), 0);
    QWidget *editor = typeIntoCell(g, QStringLiteral("Düzce"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(stored(QStringLiteral("Name")), QStringList({"Ankara", "Bursa", "Corum", "Düzce"}));
    // the record that stood below the new one is current
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Ankara"));
    EXPECT_EQ(g->currentIndex().row(), table->RecNo() - 1);
}

TEST_F(DBGridTest, DownOnTheLastRowAppends)
{
    showWindow();
    DBGrid *g = makeGrid();
    table->Last();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);
    EXPECT_EQ(table->State(), State::Insert);
    EXPECT_EQ(g->model()->rowCount(), 4);
    EXPECT_EQ(g->currentIndex().row(), 3);

    QTest::keyClick(g, Qt::Key_Down); // nothing typed: no second new record
    EXPECT_EQ(g->model()->rowCount(), 4);
    EXPECT_EQ(g->currentIndex().row(), 3);

    QTest::keyClick(g, Qt::Key_Up); // an empty new record is dropped on leaving
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->currentIndex().row(), 2);
    EXPECT_EQ(stored(QStringLiteral("Name")).size(), 3);
}

struct ReadOnlyCase
{
    const char *name;
    bool query; // a read-only dataset rather than a read-only grid
};

void PrintTo(const ReadOnlyCase &c, std::ostream *os) { *os << c.name; }

class DBGridReadOnlyTest : public DBGridTest, public ::testing::WithParamInterface<ReadOnlyCase>
{};

TEST_P(DBGridReadOnlyTest, NothingIsEditedInserted)
{
    db::Query query;
    query.setSQL({QStringLiteral("SELECT * FROM t")});
    query.Open();
    dbc::DataSource querySource;
    querySource.setDataSet(&query);
    showWindow();
    DBGrid *g = makeGrid(GetParam().query ? &querySource : &source);
    if (!GetParam().query)
        g->setReadOnly(true);
    db::Dataset *ds = g->dataSource()->DataSet();
    EXPECT_FALSE(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable);
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    ds->Last();
    QTest::keyClick(g, Qt::Key_Down);
    QTest::keyClick(g, Qt::Key_F2);
    dbctest::typeText(g, QStringLiteral("x"));
    EXPECT_EQ(ds->State(), State::Browse);
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->indexWidget(g->currentIndex()), nullptr);
    EXPECT_TRUE(errors().isEmpty());
    g->setDataSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, DBGridReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"Grid", false},
                                           ReadOnlyCase{"Query", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBGridTest, FocusAndKeysAreReported)
{
    showWindow();
    DBGrid *g = makeGrid();
    QSignalSpy entered(g, &DBGrid::entered);
    QSignalSpy exited(g, &DBGrid::exited);
    QSignalSpy pressed(g, &DBGrid::keyPressed);
    QSignalSpy released(g, &DBGrid::keyReleased);
    g->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(entered.size(), 1);
    QTest::keyClick(g, Qt::Key_Tab);
    ASSERT_GE(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toInt(), int(Qt::Key_Tab));
    ASSERT_GE(released.size(), 1);
    EXPECT_EQ(released[0][0].toInt(), int(Qt::Key_Tab));

    // the grid's own cell editor is still the grid
    g->setFocus();
    QWidget *editor = typeIntoCell(g, QStringLiteral("a"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(exited.size(), 0);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exited.size(), 1);
    EXPECT_EQ(entered.size(), 1);
    g->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(entered.size(), 2);
}

TEST_F(DBGridTest, AFailedPostKeepsTheRowAndShowsTheError)
{
    showWindow();
    DBGrid *g = makeGrid();
    g->setCurrentIndex(g->model()->index(0, 0));
    QWidget *editor = typeIntoCell(g, QStringLiteral("Aydın"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(table->State(), State::Edit); // typing starts the edit
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(dbctest::eventually([&] { return !g->indexWidget(g->model()->index(0, 0)); }));
    store.exec({QStringLiteral("DROP TABLE t")});
    const QRect r = g->visualRect(g->model()->index(2, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE((errors()[0].contains(QStringLiteral("no such table")) || errors()[0].contains(QStringLiteral("does not exist"))))
        << errors()[0].toStdString();
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_EQ(g->currentIndex().row(), 0);
    EXPECT_EQ(cell(g, 0, 0), QStringLiteral("Aydın"));
    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_EQ(table->State(), State::Browse);
}

} // namespace

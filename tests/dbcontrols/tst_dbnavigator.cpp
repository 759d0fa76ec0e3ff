#include "dbcfixture.h"

#include "platform/dbcontrols/dbedit.h"
#include "platform/dbcontrols/dbnavigator.h"

#include <QSignalSpy>
#include <QToolButton>

using dbc::DBNavigator;
using Button = DBNavigator::NavigateButton;
using State = db::DataSetState;

namespace {

constexpr Button kAll[] = {Button::First, Button::Prior, Button::Next, Button::Last,
                           Button::Insert, Button::Delete, Button::Edit, Button::Post,
                           Button::Cancel, Button::Refresh};

class DBNavigatorTest : public dbctest::ControlsTest
{
protected:
    DBNavigator *makeNavigator(dbc::DataSource *from = nullptr)
    {
        auto *n = add(new DBNavigator(&window));
        n->setDataSource(from ? from : &source);
        return n;
    }

    // The enabled buttons, as a flag set.
    static DBNavigator::NavigateButtons enabled(const DBNavigator *n)
    {
        DBNavigator::NavigateButtons on;
        for (Button b : kAll)
            if (n->button(b)->isEnabled())
                on |= b;
        return on;
    }

    static void click(DBNavigator *n, Button b)
    {
        ASSERT_TRUE(n->button(b)->isEnabled());
        QTest::mouseClick(n->button(b), Qt::LeftButton);
    }
};

// A state to bring the dataset into and the buttons a classic navigator enables there.
struct EnabledCase
{
    const char *name;
    void (*arrange)(db::Table &, db::Query &, dbc::DataSource &);
    DBNavigator::NavigateButtons expected;
};

void PrintTo(const EnabledCase &c, std::ostream *os) { *os << c.name; }

class DBNavigatorEnabledTest : public DBNavigatorTest,
                               public ::testing::WithParamInterface<EnabledCase>
{};

TEST_P(DBNavigatorEnabledTest, ButtonsAreEnabledAsTheDatasetAllows)
{
    db::Query query;
    query.setSQL({QStringLiteral("SELECT * FROM t")});
    DBNavigator *n = makeNavigator();
    GetParam().arrange(*table, query, source);
    EXPECT_EQ(enabled(n), GetParam().expected);
    source.setDataSet(nullptr); // before the query goes
}

constexpr DBNavigator::NavigateButtons kModify{Button::Insert, Button::Delete, Button::Edit};
constexpr DBNavigator::NavigateButtons kDown{Button::Next, Button::Last};
constexpr DBNavigator::NavigateButtons kUp{Button::First, Button::Prior};

INSTANTIATE_TEST_SUITE_P(
    States, DBNavigatorEnabledTest,
    ::testing::Values(
        EnabledCase{"AtFirst", [](db::Table &, db::Query &, dbc::DataSource &) {},
                    kDown | kModify | Button::Refresh},
        EnabledCase{"InTheMiddle", [](db::Table &t, db::Query &, dbc::DataSource &) { t.Next(); },
                    kUp | kDown | kModify | Button::Refresh},
        EnabledCase{"AtLast", [](db::Table &t, db::Query &, dbc::DataSource &) { t.Last(); },
                    kUp | kModify | Button::Refresh},
        EnabledCase{"Editing",
                    [](db::Table &t, db::Query &, dbc::DataSource &) {
                        t.Next();
                        t.Edit();
                    },
                    kUp | kDown | Button::Insert | Button::Delete | Button::Post | Button::Cancel
                        | Button::Refresh},
        EnabledCase{"Closed", [](db::Table &t, db::Query &, dbc::DataSource &) { t.Close(); }, {}},
        EnabledCase{"NoDataset",
                    [](db::Table &, db::Query &, dbc::DataSource &s) { s.setDataSet(nullptr); },
                    {}},
        EnabledCase{"Empty",
                    [](db::Table &t, db::Query &, dbc::DataSource &) {
                        t.deleteWhere(QStringLiteral("Num"), 19);
                        t.deleteWhere(QStringLiteral("Num"), 6);
                        t.deleteWhere(QStringLiteral("Num"), 16);
                    },
                    Button::Insert | Button::Edit | Button::Refresh},
        EnabledCase{"ReadOnlyQuery",
                    [](db::Table &, db::Query &q, dbc::DataSource &s) {
                        q.Open();
                        s.setDataSet(&q);
                        q.Next();
                    },
                    kUp | kDown | Button::Refresh}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBNavigatorTest, ButtonsMoveThroughTheRecords)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    QSignalSpy clicked(n, &DBNavigator::clicked);
    click(n, Button::Next);
    EXPECT_EQ(table->RecNo(), 2);
    click(n, Button::Last);
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_FALSE(n->button(Button::Next)->isEnabled());
    click(n, Button::Prior);
    EXPECT_EQ(table->RecNo(), 2);
    click(n, Button::First);
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_FALSE(n->button(Button::Prior)->isEnabled());
    ASSERT_EQ(clicked.size(), 4);
    EXPECT_EQ(clicked[3][0].value<Button>(), Button::First);
}

TEST_F(DBNavigatorTest, InsertEditPostAndCancelThroughTheButtons)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    auto *edit = add(new dbc::DBEdit(&window));
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("Name"));

    click(n, Button::Insert);
    EXPECT_EQ(table->State(), State::Insert);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Van"));
    click(n, Button::Post); // the edit keeps the focus: the post asks it for its text
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(stored(QStringLiteral("Name")), QStringList({"Ankara", "Bursa", "Corum", "Van"}));

    click(n, Button::Edit);
    EXPECT_EQ(table->State(), State::Edit);
    edit->selectAll();
    dbctest::typeText(edit, QStringLiteral("Muş"));
    click(n, Button::Cancel);
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(edit->text(), QStringLiteral("Van"));
    EXPECT_EQ(stored(QStringLiteral("Name")).last(), QStringLiteral("Van"));
    EXPECT_TRUE(errors().isEmpty());
}

struct DeleteCase
{
    const char *name;
    QMessageBox::StandardButton answer;
    QStringList left;
};

void PrintTo(const DeleteCase &c, std::ostream *os) { *os << c.name; }

class DBNavigatorDeleteTest : public DBNavigatorTest,
                              public ::testing::WithParamInterface<DeleteCase>
{};

TEST_P(DBNavigatorDeleteTest, DeleteAsksFirst)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    table->Next();
    dialogs->answer(GetParam().answer);
    click(n, Button::Delete);
    ASSERT_EQ(dialogs->texts(forms::ScriptedDialogs::Kind::Question),
              QStringList{QStringLiteral("Delete record?")});
    const auto asked = dialogs->questions().front();
    EXPECT_EQ(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(asked.defaultButton, QMessageBox::Ok);
    EXPECT_EQ(asked.icon, QMessageBox::Question);
    EXPECT_EQ(stored(QStringLiteral("Name")), GetParam().left);
    EXPECT_EQ(table->RecordCount(), GetParam().left.size());
    EXPECT_TRUE(errors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DBNavigatorDeleteTest,
    ::testing::Values(DeleteCase{"Cancel", QMessageBox::Cancel, {"Ankara", "Bursa", "Corum"}},
                      DeleteCase{"Ok", QMessageBox::Ok, {"Ankara", "Corum"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBNavigatorTest, DeleteWithoutConfirmation)
{
    DBNavigator *n = makeNavigator();
    n->setConfirmDelete(false);
    n->BtnClick(Button::Delete);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(stored(QStringLiteral("Name")), QStringList({"Bursa", "Corum"}));
}

TEST_F(DBNavigatorTest, AFailingActionIsShownAndTheProgramGoesOn)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    click(n, Button::Edit);
    table->FieldByName(QStringLiteral("Num"))->setAsInteger(99);
    store.exec({QStringLiteral("DROP TABLE t")}); // behind the dataset's back
    click(n, Button::Post);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE((errors()[0].contains(QStringLiteral("no such table")) || errors()[0].contains(QStringLiteral("does not exist")))) << errors()[0].toStdString();
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_TRUE(n->button(Button::Post)->isEnabled());

    click(n, Button::Cancel);
    EXPECT_EQ(table->State(), State::Browse);
    click(n, Button::Refresh);
    EXPECT_EQ(errors().size(), 2);
}

TEST_F(DBNavigatorTest, AConversionErrorStopsThePost)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    auto *day = add(new dbc::DBEdit(&window));
    day->setDataSource(&source);
    day->setDataField(QStringLiteral("Day"));
    day->setFocus();
    day->selectAll();
    QTest::keyClicks(day, QStringLiteral("2024-13-01"));
    click(n, Button::Post);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("'2024-13-01' is not a valid date")});
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_EQ(day->text(), QStringLiteral("2024-13-01"));
    EXPECT_EQ(stored(QStringLiteral("Day"))[0], QStringLiteral("2024-01-31"));
}

TEST_F(DBNavigatorTest, OnlyTheChosenButtonsAreShown)
{
    showWindow();
    DBNavigator *n = makeNavigator();
    for (Button b : kAll)
        EXPECT_TRUE(n->button(b)->isVisible());
    EXPECT_EQ(n->button(Button::First)->toolTip(), QStringLiteral("First record"));
    EXPECT_EQ(n->button(Button::Refresh)->toolTip(), QStringLiteral("Refresh data"));

    const DBNavigator::NavigateButtons some{Button::Prior, Button::Next, Button::Post};
    n->setVisibleButtons(some);
    for (Button b : kAll)
        EXPECT_EQ(n->button(b)->isVisible(), some.testFlag(b)) << int(b);
    EXPECT_EQ(n->visibleButtons(), some);
}

} // namespace

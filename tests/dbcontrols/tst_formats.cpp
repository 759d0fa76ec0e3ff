#include "dbcfixture.h"

#include "platform/dbcontrols/dbedit.h"
#include "platform/dbcontrols/dbgrid.h"

#include <QLocale>

using dbc::DBEdit;

namespace {

// Dates and times as the user's system writes them: the short date and the long time.
struct LocaleCase
{
    const char *locale; // what LC_ALL or LC_TIME starts with
    QString date;       // 2026-12-14
    QString time;       // 09:05:07
    QString typedDate;  // what an operator types for 2027-01-03
};

const LocaleCase kCases[] = {
    {"tr_TR", QStringLiteral("14.12.2026"), QStringLiteral("09:05:07"), QStringLiteral("3.01.2027")},
    {"en_US", QStringLiteral("12/14/26"), QStringLiteral("9:05:07 AM"), QStringLiteral("1/3/27")},
};

const LocaleCase *currentCase()
{
    QByteArray locale = qgetenv("LC_ALL");
    if (locale.isEmpty())
        locale = qgetenv("LC_TIME");
    for (const LocaleCase &c : kCases)
        if (locale.startsWith(c.locale))
            return &c;
    return nullptr;
}

class SystemFormatsTest : public dbctest::ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        store.db().createTable(QStringLiteral("d"),
                               {{QStringLiteral("Day"), db::FieldType::Date, 0, {}},
                                {QStringLiteral("At"), db::FieldType::Time, 0, {}}});
        store.exec({R"(INSERT INTO d VALUES ('2026-12-14', '09:05:07'))"});
        days.setTableName(QStringLiteral("d.DB"));
        days.Open();
        daySource.setDataSet(&days);
    }
    void TearDown() override
    {
        ControlsTest::TearDown();
        daySource.setDataSet(nullptr);
        days.Close();
    }

    DBEdit *bound(const QString &field)
    {
        auto *edit = add(new DBEdit(&window));
        edit->setDataSource(&daySource);
        edit->setDataField(field);
        return edit;
    }

    db::Table days;
    dbc::DataSource daySource;
};

TEST_F(SystemFormatsTest, EditsAndGridsShowAndReadTheSystemsFormats)
{
    const LocaleCase *c = currentCase();
    if (!c)
        GTEST_SKIP() << "runs under tr_TR and en_US";
    showWindow();
    DBEdit *day = bound(QStringLiteral("Day"));
    DBEdit *at = bound(QStringLiteral("At"));
    auto *grid = add(new dbc::DBGrid(&window));
    grid->setDataSource(&daySource);
    EXPECT_EQ(day->text(), c->date);
    EXPECT_EQ(at->text(), c->time);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), c->date);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), c->time);
    // A date column has room for the date it shows.
    EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(c->date));

    day->setFocus();
    day->selectAll();
    dbctest::typeText(day, c->typedDate);
    other->setFocus();
    days.Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('|')).toStdString();
    QSqlQuery q = store.db().exec(
        QStringLiteral("SELECT %1 FROM d").arg(store.db().dialect().quote(QStringLiteral("Day"))));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2027, 1, 3));
}

} // namespace

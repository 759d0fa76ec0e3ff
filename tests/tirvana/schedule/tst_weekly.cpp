#include "schedulefixture.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/schedule/K_ekle.h"
#include "Tirvana/schedule/hafunit.h"
#include "Tirvana/schedule/hat_isle.h"
#include "Tirvana/schedule/no_unit.h"
#include "Tirvana/schedule/seferunit.h"
#include "Tirvana/schedule/sefkayit.h"
#include "Tirvana/Tirvana.h"
#include "ui_K_ekle.h"
#include "ui_hafunit.h"
#include "ui_no_unit.h"
#include "ui_seferunit.h"

#include <QDir>
#include <QTest>

namespace {

struct Day
{
    const char *button;
    const char *caption;
    int top;
    const char *word;
};
const Day kDays[] = {
    {"S1", "Pazartesi", 8, "pazartesi"}, {"S2", "Salı", 32, "sali"},
    {"S3", "Çarşamba", 56, "carsamba"},  {"S4", "Perşembe", 80, "persembe"},
    {"S5", "Cuma", 104, "cuma"},         {"S6", "Cumartesi", 128, "cumartesi"},
    {"S7", "Pazar", 152, "pazar"},
};

QToolButton *dayButton(const char *name)
{
    auto *b = hafprg->findChild<QToolButton *>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

QStringList downButtons()
{
    QStringList out;
    for (const Day &d : kDays)
        if (dayButton(d.button)->isChecked())
            out << QLatin1String(d.button);
    return out;
}

// The grid's rows as "Saat Nereden Nereye".
QStringList grid()
{
    QStringList out;
    auto *model = hafprg->ui->DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

class WeeklyTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        addTrip(1, 10, QStringLiteral("pazartesi"), QStringLiteral("08:00:00"), QStringLiteral("Tokat"),
                QStringLiteral("Ankara"));
        addTrip(2, 10, QStringLiteral("sali"), QStringLiteral("09:30:00"), QStringLiteral("Tokat"),
                QStringLiteral("Sivas"));
        addTrip(3, 20, QStringLiteral("Salı"), QStringLiteral("10:00:00"), QStringLiteral("Ankara"),
                QStringLiteral("İzmir"));
        addTrip(4, 20, QStringLiteral("pazar"), QStringLiteral("23:45:00"), QStringLiteral("Sivas"),
                QStringLiteral("Tokat"));
        addTrip(5, 30, QStringLiteral("pazartesi"), QStringLiteral("13:15:00"), QStringLiteral("Ankara"),
                QStringLiteral("Tokat"));
        addTrip(6, 30, QStringLiteral("Pazar"), QStringLiteral("07:00:00"), QStringLiteral("Ankara"),
                QStringLiteral("Tokat"));
        createForms();
    }
};

TEST_F(WeeklyTest, SevenDayButtonsOnTheLeftAndTheGridBeside)
{
    EXPECT_EQ(hafprg->size(), QSize(419, 181));
    EXPECT_EQ(hafprg->minimumSize(), hafprg->maximumSize());
    EXPECT_EQ(hafprg->pos(), QPoint(275, 188));
    for (const Day &d : kDays) {
        SCOPED_TRACE(d.button);
        EXPECT_EQ(dayButton(d.button)->text(), QString::fromUtf8(d.caption));
        EXPECT_EQ(dayButton(d.button)->geometry(), QRect(0, d.top, 89, 25));
    }
    EXPECT_EQ(hafprg->findChildren<QToolButton *>().size(), 7);
    EXPECT_EQ(hafprg->ui->DBGrid1->geometry(), QRect(96, 8, 321, 169));
    EXPECT_FALSE(Datamod->haftasor->Active()); // nothing shown before the first opening
}

TEST_F(WeeklyTest, EachDayShowsItsTripsAndExactlyOneButtonIsDown)
{
    const std::map<QString, QStringList> expected = {
        {"S1", {"08:00:00 Tokat Ankara", "13:15:00 Ankara Tokat"}},
        {"S2", {"09:30:00 Tokat Sivas"}}, // never the trip stored as "Salı"
        {"S3", {}},
        {"S4", {}},
        {"S5", {}},
        {"S6", {}},
        {"S7", {"23:45:00 Sivas Tokat"}},
    };
    showAndDo(hafprg, [&] {
        QStringList titles;
        for (int c = 0; c < hafprg->ui->DBGrid1->model()->columnCount(); ++c)
            titles << hafprg->ui->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList{"Saat", "Nereden", "Nereye"}));
        // Each twice, the second press of a button that is already down included.
        for (int round = 0; round < 2; ++round) {
            for (const Day &d : kDays) {
                SCOPED_TRACE(d.button);
                QTest::mouseClick(dayButton(d.button), Qt::LeftButton);
                EXPECT_EQ(downButtons(), QStringList{QLatin1String(d.button)});
                EXPECT_EQ(grid(), expected.at(QLatin1String(d.button)));
                EXPECT_EQ(Datamod->haftasor->Params()[0].value, QVariant(QString::fromLatin1(d.word)));
                QTest::mouseClick(dayButton(d.button), Qt::LeftButton);
                EXPECT_EQ(downButtons(), QStringList{QLatin1String(d.button)});
                EXPECT_EQ(grid(), expected.at(QLatin1String(d.button)));
            }
        }
        // normal() cannot put the button that is down up.
        hafprg->normal();
        EXPECT_EQ(downButtons(), QStringList{"S7"});
    });
}

TEST_F(WeeklyTest, EveryOpeningStartsOnMonday)
{
    for (const char *closedOn : {"S5", "S7", "S2"}) {
        SCOPED_TRACE(closedOn);
        showAndDo(hafprg, [&] {
            EXPECT_EQ(downButtons(), QStringList{"S1"});
            EXPECT_EQ(grid(), (QStringList{"08:00:00 Tokat Ankara", "13:15:00 Ankara Tokat"}));
            QTest::mouseClick(dayButton(closedOn), Qt::LeftButton);
        });
        EXPECT_TRUE(Datamod->haftasor->Active()); // the query stays open
    }
}

TEST_F(WeeklyTest, ADayWithoutTripsShowsAnEmptyGrid)
{
    store.exec({QStringLiteral("DELETE FROM sefer WHERE Gun = 'pazartesi'")});
    showAndDo(hafprg, [] {
        EXPECT_EQ(downButtons(), QStringList{"S1"});
        EXPECT_EQ(hafprg->ui->DBGrid1->model()->rowCount(), 0);
    });
}

} // namespace

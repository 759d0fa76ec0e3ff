#include "headofficefixture.h"

#include "helpers/windowcheck.h"

#include "Tirvana/reports/raporlar.h"
#include "Tirvana/shell/veri_isle.h"
#include "ui_raporlar.h"
#include "ui_veri_isle.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using Kind = forms::ScriptedDialogs::Kind;

namespace {

QStringList row(QTableWidget *table, int r)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("?"));
    return out;
}

// The rows of a CSV file as Python's csv module reads them, one "a|b|c" line each.
QStringList csvRows(const QString &file)
{
    const QString text = output(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys\n"
                        "for r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
                        "    print('|'.join(r))\n"),
         file});
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class ReportsWindowTest : public HeadOfficeTest
{
protected:
    void SetUp() override
    {
        addTrip(9, 120, QStringLiteral("13:30:00"));
        addTrip(4, 300, QStringLiteral("08:00:00"));
        // Sold today for tomorrow: Tokat two on line 120 (one at a changed fare), Sivas one
        // on 120 and two on 300, one of which it cancels; Amasya only reserves.
        sell({.date = tomorrow, .seat = 1, .name = QStringLiteral("Ayşe Yılmaz"), .id = kAyseId});
        sell({.date = tomorrow, .seat = 2, .name = QStringLiteral("Çağrı Öztürk"), .id = kCanId,
              .fare = 400});
        sell({.date = tomorrow, .seat = 3, .name = QStringLiteral("Işıl Şen"), .id = kAyseId,
              .branch = QStringLiteral("Sivas")});
        sell({.date = tomorrow, .line = 300, .trip = 4, .seat = 10,
              .name = QStringLiteral("Ümit Gök"), .id = kCanId, .branch = QStringLiteral("Sivas")});
        const tickets::Ticket gone
            = sell({.date = tomorrow, .line = 300, .trip = 4, .seat = 11,
                    .name = QStringLiteral("Ece Su"), .id = kAyseId,
                    .branch = QStringLiteral("Sivas")});
        tickets::Office(store.db(), {}, {}).cancel(gone.pnr, QStringLiteral("Sivas"));
        sell({.date = tomorrow.addDays(1), .seat = 5, .name = QStringLiteral("Oya Ak"),
              .phone = QStringLiteral("05321112233"), .branch = QStringLiteral("Amasya"),
              .reserve = true});
        // Taken without passengers.
        store.addSeat(tomorrow.addDays(2), 120, 9, 7);
        store.addSeat(tomorrow.addDays(2), 120, 9, 8);
        createForms();
        window = std::make_unique<Traporlar>();
    }

    void showAndDo(const std::function<void()> &work)
    {
        QObject::connect(
            window.get(), &forms::Form::activated, window.get(),
            [this, work] {
                work();
                window->Close();
            },
            Qt::SingleShotConnection);
        window->ShowModal();
    }

    std::unique_ptr<Traporlar> window;
};

TEST_F(ReportsWindowTest, TheSalesTableAddsUpByBranchAndByLine)
{
    showAndDo([&] {
        window->ui->Sayfalar->setCurrentWidget(window->ui->GunlukSatis);
        QTest::mouseClick(window->ui->SatisGoster, Qt::LeftButton);
    });
    QTableWidget *branches = window->ui->SubeTablosu;
    ASSERT_EQ(branches->rowCount(), 3);
    EXPECT_EQ(row(branches, 0), (QStringList{"Sivas", "3", "1850 TL", "1", "700 TL"}));
    EXPECT_EQ(row(branches, 1), (QStringList{"Tokat", "2", "850 TL", "0", "0 TL"}));
    EXPECT_EQ(row(branches, 2), (QStringList{"Toplam", "5", "2700 TL", "1", "700 TL"}));
    QTableWidget *lines = window->ui->HatTablosu;
    ASSERT_EQ(lines->rowCount(), 3);
    EXPECT_EQ(row(lines, 0), (QStringList{"120", "Tokat - Ankara", "3", "1300 TL", "0", "0 TL"}));
    EXPECT_EQ(row(lines, 1), (QStringList{"300", "Sivas - İzmir", "2", "1400 TL", "1", "700 TL"}));
    EXPECT_EQ(row(lines, 2), (QStringList{"Toplam", "", "5", "2700 TL", "1", "700 TL"}));
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(ReportsWindowTest, ADayWithoutSalesShowsOnlyZeroTotalsAndAWrongRangeIsRefused)
{
    showAndDo([&] {
        window->ui->Sayfalar->setCurrentWidget(window->ui->GunlukSatis);
        window->ui->SatisBaslangic->setDate(tomorrow);
        window->ui->SatisBitis->setDate(tomorrow);
        QTest::mouseClick(window->ui->SatisGoster, Qt::LeftButton);
        EXPECT_EQ(window->ui->SubeTablosu->rowCount(), 1);
        EXPECT_EQ(row(window->ui->SubeTablosu, 0),
                  (QStringList{"Toplam", "0", "0 TL", "0", "0 TL"}));
        window->ui->SatisBitis->setDate(QDate::currentDate());
        QTest::mouseClick(window->ui->SatisGoster, Qt::LeftButton);
    });
    EXPECT_EQ(dialogs->texts(Kind::Error).size(), 1);
}

TEST_F(ReportsWindowTest, TheSalesAreSavedAsCsvForASpreadsheet)
{
    const QString file = scratchFile(QStringLiteral("satislar.csv"));
    dialogs->saveAs(file);
    showAndDo([&] {
        window->ui->Sayfalar->setCurrentWidget(window->ui->GunlukSatis);
        EXPECT_FALSE(window->ui->SatisCsv->isEnabled()); // nothing shown yet
        QTest::mouseClick(window->ui->SatisGoster, Qt::LeftButton);
        QTest::mouseClick(window->ui->SatisCsv, Qt::LeftButton);
    });
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(dialogs->texts(Kind::Save),
              QStringList{QStringLiteral("satislar-%1-%1.csv").arg(today)});
    const QStringList rows = csvRows(file);
    ASSERT_FALSE(rows.isEmpty()) << qPrintable(file);
    const QStringList total = rows.last().split(QLatin1Char('|'));
    ASSERT_GE(total.size(), 8) << qPrintable(rows.last());
    EXPECT_EQ(total.mid(4, 4), (QStringList{"5", "2700", "1", "700"}));
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(ReportsWindowTest, TheOccupancyReportIsPrintedWithItsFigures)
{
    const QString printed = scratchFile(QStringLiteral("doluluk.pdf"));
    dialogs->printTo(printed);
    showAndDo([&] {
        window->ui->Sayfalar->setCurrentWidget(window->ui->Doluluk);
        window->ui->DolulukHat->setCurrentIndex(window->ui->DolulukHat->findData(120));
        window->ui->DolulukBaslangic->setDate(tomorrow);
        window->ui->DolulukBitis->setDate(tomorrow.addDays(3));
        EXPECT_FALSE(window->ui->DolulukYazdir->isEnabled()); // nothing shown yet
        QTest::mouseClick(window->ui->DolulukGoster, Qt::LeftButton);
        QTest::mouseClick(window->ui->DolulukYazdir, Qt::LeftButton);
    });
    ASSERT_EQ(dialogs->texts(Kind::Error), QStringList());
    EXPECT_EQ(dialogs->texts(Kind::Print).size(), 1);
    // The printer got pictures of the report's pages.
    const QString info = output(QStringLiteral("pdfinfo"), {printed});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+[1-9]"))))
        << qPrintable(info);
}

TEST_F(ReportsWindowTest, TheOccupancyChartHasABarPerTripDayInOrder)
{
    showAndDo([&] {
        window->ui->Sayfalar->setCurrentWidget(window->ui->Doluluk);
        window->ui->DolulukHat->setCurrentIndex(window->ui->DolulukHat->findData(120));
        window->ui->DolulukBaslangic->setDate(tomorrow);
        window->ui->DolulukBitis->setDate(tomorrow.addDays(3));
        QTest::mouseClick(window->ui->DolulukGoster, Qt::LeftButton);
    });
    ASSERT_EQ(dialogs->texts(Kind::Error), QStringList());
    QChart *chart = window->ui->Grafik->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto *series = qobject_cast<QBarSeries *>(chart->series().first());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 1);
    QList<qreal> values;
    for (int i = 0; i < series->barSets().first()->count(); ++i)
        values << series->barSets().first()->at(i);
    // Tomorrow three sold, then a reservation, then two seats without passengers, then none.
    EXPECT_EQ(values, (QList<qreal>{3, 1, 2, 0}));
    const auto axes = chart->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    const QStringList days = qobject_cast<QBarCategoryAxis *>(axes.first())->categories();
    ASSERT_EQ(days.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(days.at(i).startsWith(tomorrow.addDays(i).toString(QStringLiteral("dd.MM"))))
            << qPrintable(days.at(i));
}

TEST_F(ReportsWindowTest, TheTripsElectronicPassengerListIsSavedWithIdsInFull)
{
    const QString file = scratchFile(QStringLiteral("liste.csv"));
    dialogs->saveAs(file);
    showAndDo([&] {
        window->ui->SeferTarihi->setDate(tomorrow);
        window->ui->SeferHat->setCurrentIndex(window->ui->SeferHat->findData(120));
        ASSERT_EQ(window->ui->SeferNo->currentData().toInt(), 9);
        window->ui->Belge->setCurrentIndex(1);
        QTest::mouseClick(window->ui->BelgeKaydet, Qt::LeftButton);
    });
    ASSERT_EQ(dialogs->texts(Kind::Error), QStringList());
    const QString rows = csvRows(file).join(QLatin1Char('\n'));
    for (const char *expected : {"Ayşe Yılmaz", "Çağrı Öztürk", "Işıl Şen", "10000000146",
                                 "12345678950"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(expected)))
            << expected << "\n" << qPrintable(rows);
    EXPECT_FALSE(rows.contains(QStringLiteral("Ümit Gök"))); // another line
}

TEST_F(ReportsWindowTest, TheTripsPassengerListAndAccountSlipAreSavedAsPdf)
{
    const QString list = scratchFile(QStringLiteral("liste.pdf"));
    const QString slip = scratchFile(QStringLiteral("fis.pdf"));
    dialogs->saveAs(list);
    dialogs->saveAs(slip);
    showAndDo([&] {
        window->ui->SeferTarihi->setDate(tomorrow);
        window->ui->SeferHat->setCurrentIndex(window->ui->SeferHat->findData(120));
        window->ui->Belge->setCurrentIndex(0);
        QTest::mouseClick(window->ui->BelgeKaydet, Qt::LeftButton);
        window->ui->Belge->setCurrentIndex(2);
        QTest::mouseClick(window->ui->BelgeKaydet, Qt::LeftButton);
    });
    ASSERT_EQ(dialogs->texts(Kind::Error), QStringList());
    const QString listText = pdfText(list);
    for (const char *expected : {"Ayşe Yılmaz", "Çağrı Öztürk", "10000000146"})
        EXPECT_TRUE(listText.contains(QString::fromUtf8(expected))) << expected;
    const QString slipText = pdfText(slip);
    for (const char *expected : {"Tokat", "Sivas", "850"})
        EXPECT_TRUE(slipText.contains(QString::fromUtf8(expected))) << expected;
    const QString name = QStringLiteral("%1-hat120-sefer9").arg(tomorrow.toString(Qt::ISODate));
    EXPECT_EQ(dialogs->texts(Kind::Save),
              (QStringList{"yolcu-listesi-" + name + ".pdf", "hesap-fisi-" + name + ".pdf"}));
}

TEST_F(ReportsWindowTest, TheDataOperationsMenuOpensTheReports)
{
    bool opened = false;
    QObject::connect(
        veri, &forms::Form::activated, veri,
        [&] {
            QTimer poll;
            int tries = 0;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                Traporlar *found = veri->findChild<Traporlar *>();
                if (found && found->isVisible()) {
                    opened = found->ui->SeferHat->count() == 2;
                    found->Close();
                }
                if ((found && found->isVisible()) || ++tries > 500)
                    poll.stop();
            });
            poll.start(10);
            QTest::mouseClick(veri->ui->Button8, Qt::LeftButton);
            veri->Close();
        },
        Qt::SingleShotConnection);
    veri->ShowModal();
    EXPECT_TRUE(opened);
    EXPECT_EQ(veri->ui->Button8->text(), QStringLiteral("&Raporlar"));
}

TEST_F(ReportsWindowTest, NothingOnTheReportsPagesCoversOrCutsAnother)
{
    QStringList faults;
    showAndDo([&] {
        for (QWidget *page :
             {window->ui->SeferBelgeleri, window->ui->GunlukSatis, window->ui->Doluluk}) {
            window->ui->Sayfalar->setCurrentWidget(page);
            faults << testing_support::layoutFaults(window.get());
        }
    });
    EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), "");
}

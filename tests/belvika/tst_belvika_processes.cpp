// Belvika beside other programs writing the same store: real processes, not connections.

#include "belvikafixture.h"

#include "Belvika/Unit1.h"

#include "platform/db/table.h"
#include "platform/dbcontrols/dbgrid.h"
#include "platform/forms/handler.h"

#include <QDate>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 60000;

std::unique_ptr<QProcess> startWriter(const QStringList &args)
{
    auto writer = std::make_unique<QProcess>();
    writer->start(QStringLiteral(SEAT_WRITER), args);
    return writer;
}

// Waits for the writer to end and checks that it ended well.
void expectFinishedWell(QProcess &writer)
{
    QSignalSpy finished(&writer, &QProcess::finished);
    ASSERT_TRUE(writer.state() == QProcess::NotRunning || finished.wait(kWaitMs));
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
}

void clickButton1()
{
    QTest::mouseClick(Form1->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

struct WriterCase
{
    const char *name;
    QStringList args;
    QStringList after;
};

void PrintTo(const WriterCase &c, std::ostream *os)
{
    *os << "seat_writer " << c.args.join(QLatin1Char(' ')).toStdString();
}

class BelvikaWriterTest : public BelvikaTest, public ::testing::WithParamInterface<WriterCase>
{};

} // namespace

TEST_P(BelvikaWriterTest, WhatAnotherProcessWroteIsShownAfterButton1)
{
    store.addSeat(kDay, kHat, kSefer, 1);
    store.addSeat(kDay, kHat, kSefer, 2);
    start([&] {
        const QStringList before = gridSeats();
        ASSERT_EQ(before, QStringList({"1/Tokat", "2/Tokat"}));
        auto writer = startWriter(GetParam().args);
        expectFinishedWell(*writer);
        EXPECT_EQ(gridSeats(), before); // seen only when the table is re-read
        clickButton1();
        EXPECT_EQ(gridSeats(), GetParam().after);
    });
    EXPECT_TRUE(dialogs->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, BelvikaWriterTest,
    ::testing::Values(WriterCase{"Appends",
                                 {"append", "Sivas", "100", "3"},
                                 {"1/Tokat", "2/Tokat", "100/Sivas", "101/Sivas", "102/Sivas"}},
                      WriterCase{"Changes", {"change", "2", "22"}, {"1/Tokat", "22/Tokat"}}),
    [](const ::testing::TestParamInfo<WriterCase> &info) { return std::string(info.param.name); });

TEST_F(BelvikaTest, WritersInThreeProcessesAndTheWindowLoseNoWrite)
{
    constexpr int kWriters = 3;
    constexpr int kPerWriter = 200;
    constexpr int kWindowRecords = 100; // each appended, then changed: 200 writes

    QStringList expected;
    for (int k = 0; k < kWriters; ++k)
        for (int i = 0; i < kPerWriter; ++i)
            expected << QStringLiteral("%1/w%2").arg(1000 * (k + 1) + i).arg(k);
    for (int i = 0; i < kWindowRecords; ++i)
        expected << QStringLiteral("%1/Form1").arg(5000 + i);

    start([&] {
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int k = 0; k < kWriters; ++k)
            writers.push_back(startWriter({QStringLiteral("append"), QStringLiteral("w%1").arg(k),
                                           QString::number(1000 * (k + 1)),
                                           QString::number(kPerWriter), QStringLiteral("--wait")}));
        // Every writer has the table open; then all of them and the window go at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(writers.begin(), writers.end(), [](const auto &w) {
                    return w->canReadLine() || w->state() == QProcess::NotRunning;
                });
            },
            kWaitMs));
        for (const auto &w : writers) {
            ASSERT_EQ(w->readLine(), QByteArray("ready\n"))
                << w->readAllStandardError().toStdString();
            w->write("go\n");
            ASSERT_TRUE(w->waitForBytesWritten(kWaitMs));
        }

        db::Table *t = Form1->Table1;
        const auto field = [t](const char *name) {
            return t->FieldByName(QString::fromLatin1(name));
        };
        const bool wrote = forms::guard([&] {
            for (int i = 0; i < kWindowRecords; ++i) {
                t->Append();
                field("Tarih")->setValue(QDate(2024, 5, 1));
                field("Hat")->setAsInteger(7);
                field("Sefer")->setAsInteger(3);
                field("Durum")->setAsString(QStringLiteral("siparis"));
                field("Cins")->setAsString(QStringLiteral("erkek"));
                field("Koltuk")->setAsInteger(4000 + i);
                field("Alindigi_yer")->setAsString(QStringLiteral("Form1-new"));
                t->Post();
                t->Edit();
                field("Koltuk")->setAsInteger(5000 + i);
                field("Alindigi_yer")->setAsString(QStringLiteral("Form1"));
                t->Post();
            }
        });
        EXPECT_TRUE(wrote) << errors().join(QLatin1Char('\n')).toStdString();

        for (const auto &w : writers)
            expectFinishedWell(*w);
        clickButton1();

        const QStringList shown = gridSeats();
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(Form1->Table1->RecordCount(), expected.size());
        EXPECT_EQ(sorted(shown), sorted(expected));
        // Each program's records stand in the order it wrote them.
        for (const QString marker : {"w0", "w1", "w2", "Form1"}) {
            QStringList own, wanted;
            for (const QString &s : shown)
                if (s.endsWith(QLatin1Char('/') + marker))
                    own << s;
            for (const QString &s : expected)
                if (s.endsWith(QLatin1Char('/') + marker))
                    wanted << s;
            EXPECT_EQ(own, wanted) << marker.toStdString();
        }
    });
    EXPECT_EQ(sorted(storedSeats()), sorted(expected));
    EXPECT_TRUE(dialogs->shown.empty()) << errors().join(QLatin1Char('\n')).toStdString();
}

/*
 * Tests the trip window together with the line chooser and trip finder it opens, which hand back
 * results through widget tags and shared datasets. Ekle opens the chooser, which raises the line's
 * trip count and draws a number for the trip. Sil and Degistir open the finder, where the current
 * record of Datamod->Stable is the choice. As the windows are nested, the inner window's work is
 * queued before the outer button is clicked. Afterwards the tests check the tables, the datasets'
 * state and the dialogs shown.
 */
#include "schedulefixture.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/schedule/no_unit.h"
#include "Tirvana/schedule/seferunit.h"
#include "Tirvana/schedule/sefkayit.h"
#include "ui_no_unit.h"
#include "ui_seferunit.h"
#include "ui_sefkayit.h"

#include <QTest>

namespace {

// The chooser's result: 1 once a line was accepted and a trip number drawn, 0 after a cancel, an
// unknown line or an error.
int flag() { return forms::tag(Formno->ui->Button2); }
// The trip number is kept as a tag on the field whose text is the line number, so the two must not
// be mixed up.
int drawn() { return forms::tag(Formno->ui->no); }

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Puts Datamod->Stable on the trip of that line with that number.
void moveToTrip(int hat, int sefer)
{
    db::Table *trips = Datamod->Stable;
    // A trip is known only by line and number together, as two lines may both have a trip 17.
    // Returning from inside the loop leaves the dataset on the match.
    for (trips->First(); !trips->Eof(); trips->Next())
        if (Datamod->StableHat->AsInteger() == hat && Datamod->StableSefer_no->AsInteger() == sefer)
            return;
    // Records the failure without stopping, so the caller carries on with the dataset at its end.
    ADD_FAILURE() << "no trip " << hat << "/" << sefer;
}

class LineChooserTest : public ScheduleTest
{
protected:
    // The forms are left to each test, so that it can change the tables before they are opened.
    // The three lines have the counts 2, 0 and null.
    void SetUp() override
    {
        addBranch(QStringLiteral("Tokat"));
        addLine(QStringLiteral("Tokat"), 10, QStringLiteral("Ankara"), 2);
        addLine(QStringLiteral("Ankara"), 20, QStringLiteral("Tokat"), 0);
        addLine(QStringLiteral("Sivas"), 30, QStringLiteral("İzmir"), QVariant()); // count never set
        addTrip(10, 10);
        addTrip(20, 10);
    }

    // Shows the chooser, does work, presses Tamam; returns whether it stayed open.
    static bool choose(std::function<void()> work)
    {
        // The click comes after the work, so a true result means that Tamam itself left the
        // chooser open.
        return showAndDo(Formno, [work] {
            work();
            Formno->ui->tamam->click();
        });
    }
};

TEST_F(LineChooserTest, ListsEachLineOnceAndStartsOnTheFirst)
{
    createForms();
    EXPECT_EQ(Formno->size(), QSize(320, 96));
    EXPECT_EQ(Formno->ui->hat->geometry(), QRect(64, 16, 145, 21));
    // The second showing would list six items if the list were not cleared first.
    for (int showing = 0; showing < 2; ++showing) {
        // A flag left over from an earlier success; opening the chooser has to set it back to 0.
        forms::setTag(Formno->ui->Button2, 1);
        showAndDo(Formno, [] {
            EXPECT_EQ(items(Formno->ui->hat), (QStringList{"Tokat--Ankara", "Ankara--Tokat", "Sivas--İzmir"}));
            EXPECT_EQ(Formno->ui->hat->currentIndex(), 0);
            EXPECT_EQ(Formno->ui->no->text(), QStringLiteral("10"));
            EXPECT_EQ(flag(), 0);
            // The branches are open while the chooser is showing, unlike with the line window,
            // which closes them.
            EXPECT_TRUE(Datamod->sube->Active());
        });
    }
}

TEST_F(LineChooserTest, TheListItemOrATypedTextDecidesTheNumberShown)
{
    createForms();
    showAndDo(Formno, [] {
        Formno->ui->hat->setCurrentIndex(2);
        EXPECT_EQ(Formno->ui->no->text(), QStringLiteral("30"));
        Formno->ui->hat->setCurrentIndex(1);
        EXPECT_EQ(Formno->ui->no->text(), QStringLiteral("20"));
        // Typing leaves no item chosen: the first line's number.
        QTest::keyClicks(Formno->ui->hat->lineEdit(), QStringLiteral("x"));
        EXPECT_EQ(Formno->ui->no->text(), QStringLiteral("10"));
    });
}

TEST_F(LineChooserTest, ATypedNumberDecidesTheLineAndItsCountRisesByOne)
{
    createForms();
    const bool open = choose([] {
        Formno->ui->hat->setCurrentIndex(0);
        Formno->ui->no->setText(QStringLiteral("30"));
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(flag(), 1);
    // 10 and 20 are the numbers of stored trips, so neither may be drawn.
    EXPECT_NE(drawn(), 10);
    EXPECT_NE(drawn(), 20);
    EXPECT_GE(drawn(), 0);
    EXPECT_LT(drawn(), 5000);
    // The count that was never set is taken as 0 and becomes 1; the other two lines keep 2 and 0.
    EXPECT_EQ(joined(QStringLiteral("Sefer_adet"), QStringLiteral("hatlar")),
              QStringLiteral("2,0,1"));
    EXPECT_EQ(Datamod->hatHat_no->AsInteger(), 30);
    EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
    EXPECT_TRUE(Datamod->sube->Active());
    EXPECT_TRUE(dialogs->shown.empty());

    // Iptal after a success leaves the flag at 0.
    showAndDo(Formno, [] { Formno->ui->Button2->click(); });
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(joined(QStringLiteral("Sefer_adet"), QStringLiteral("hatlar")),
              QStringLiteral("2,0,1"));
}

TEST_F(LineChooserTest, WithNoLinesTheNumberIsZeroAndThereIsNoSuchLine)
{
    store.exec({QStringLiteral("DELETE FROM hatlar")});
    createForms();
    const bool open = choose([] {
        // With nothing in the list the number falls back to 0. No line has that number, so Tamam
        // ends in the message and not in a count.
        EXPECT_EQ(Formno->ui->no->text(), QStringLiteral("0"));
        EXPECT_EQ(Formno->ui->hat->count(), 0);
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(dialogs->texts(), QStringList{"böyle bir hat yok"});
    EXPECT_EQ(flag(), 0);
    EXPECT_TRUE(Datamod->sube->Active());
}

TEST_F(LineChooserTest, AWrongNumberChangesNothingAndKeepsBranchesOpen)
{
    createForms();
    const auto before = snapshot();
    // Tamam still carries its modal result: the chooser closes after the error.
    EXPECT_FALSE(choose([] { Formno->ui->no->setText(QStringLiteral("abc")); }));
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList{"'abc' is not a valid integer value"});
    EXPECT_EQ(flag(), 0);
    EXPECT_TRUE(Datamod->sube->Active());
    // After "böyle bir hat yok" Tamam no longer closes by itself: a wrong number keeps it open.
    EXPECT_FALSE(choose([] { Formno->ui->no->setText(QStringLiteral("999")); }));
    EXPECT_TRUE(choose([] { Formno->ui->no->setText(QStringLiteral("x1")); }));
    // The list of dialogs is not cleared between the showings, so it holds all three texts in
    // order.
    EXPECT_EQ(dialogs->texts(), (QStringList{"'abc' is not a valid integer value", "böyle bir hat yok",
                                             "'x1' is not a valid integer value"}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(LineChooserTest, TheDrawnTripNumberIsTheOneLeftFree)
{
    // The trips from SetUp go first, or numbers 10 and 20 would be in the table twice.
    store.exec({QStringLiteral("DELETE FROM sefer")});
    fillNumbers(QStringLiteral("sefer"), 4321);
    createForms();
    choose([] { Formno->ui->no->setText(QStringLiteral("20")); });
    EXPECT_EQ(flag(), 1);
    // With 4999 of the 5000 numbers taken, the draw can end in one way only.
    EXPECT_EQ(drawn(), 4321);
}

TEST_F(LineChooserTest, WithEveryTripNumberTakenNothingIsCountedOrStored)
{
    store.exec({QStringLiteral("DELETE FROM sefer")});
    fillNumbers(QStringLiteral("sefer"), -1);
    addBus(QStringLiteral("Kelkit"));
    createForms();
    const auto before = snapshot();
    showAndDo(formsefer, [] {
        // Three levels deep: the trip window is showing, its Ekle opens the chooser, and the
        // chooser's Tamam finds no number.
        onNextShow(Formno, [] {
            Formno->ui->no->setText(QStringLiteral("20"));
            Formno->ui->tamam->click();
        });
        formsefer->ui->ekle->click();
    });
    // The first text comes from the chooser, the second from the trip window once it sees that the
    // flag is 0.
    EXPECT_EQ(dialogs->texts(), (QStringList{"Boş sefer numarası kalmadı", "kaydedilemedi"}));
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(Datamod->sube->Active());
    EXPECT_EQ(Datamod->Stable->State(), db::DataSetState::Browse);
}

// Trip number 17 exists under both lines with the same seat numbers, so a delete that ignored the
// line would show at once in the trips and in the seats.
class TripsTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        addBranch(QStringLiteral("Tokat"));
        addBus(QStringLiteral("Kelkit"));
        addBus(QStringLiteral("Ilgaz"));
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 2);
        addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 1);
        addTrip(17, 120, QStringLiteral("pazartesi"), QStringLiteral("08:00:00"), QStringLiteral("Tokat"),
                QStringLiteral("Ankara"));
        addTrip(4999, 120);
        addTrip(17, 300);
        // Three seats for each trip 17 and one for trip 4999 make seven in all.
        for (int koltuk : {1, 2, 46}) {
            store.addSeat(today, 120, 17, koltuk);
            store.addSeat(today, 300, 17, koltuk);
        }
        store.addSeat(today, 120, 4999, 5);
    }

    // In the trip window: press a button whose finder is left on the trip with Tamam.
    static void inFinder(QPushButton *button, int hat, int sefer, std::function<void()> alsoInFinder = {})
    {
        // The lambdas copy what they need. The finder's work is queued first, because the click on
        // the button returns only when the finder has closed.
        showAndDo(formsefer, [=] {
            onNextShow(sefergos, [=] {
                // Done once the finder is showing, so that nothing done while it opens can move
                // the record away again.
                moveToTrip(hat, sefer);
                // An empty std::function must not be called: it would throw.
                if (alsoInFinder)
                    alsoInFinder();
                sefergos->ui->tamam->click();
            });
            button->click();
        });
    }
};

TEST_F(TripsTest, WindowsStandAsTheOperatorKnowsThem)
{
    createForms();
    EXPECT_EQ(formsefer->size(), QSize(351, 149));
    EXPECT_NE(formsefer->minimumSize(), formsefer->maximumSize()); // sizeable
    EXPECT_EQ(formsefer->ui->saat->time(), QTime(0, 0));
    EXPECT_EQ(formsefer->ui->otoad->geometry(), QRect(192, 48, 137, 21));
    EXPECT_EQ(sefergos->size(), QSize(407, 255));
    EXPECT_EQ(sefergos->minimumSize(), sefergos->maximumSize());
    EXPECT_EQ(sefergos->ui->DBNavigator1->geometry(), QRect(8, 224, 312, 25));
    QStringList titles;
    auto *model = sefergos->ui->DBGrid1->model();
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Sefer_no", "Gun", "Otobus_adi", "Hat", "Süre", "Saat", "Nereden", "Nereye"}));
}

TEST_F(TripsTest, OpeningThreeTimesListsEachBusOnceAndReopensTheTrips)
{
    createForms();
    for (int i = 0; i < 3; ++i)
        showAndDo(formsefer, [] {
            EXPECT_EQ(items(formsefer->ui->otoad), (QStringList{"Kelkit", "Ilgaz"}));
            EXPECT_EQ(formsefer->ui->otoad->currentText(), QStringLiteral("Kelkit"));
            EXPECT_EQ(formsefer->ui->gun->currentText(), QStringLiteral("pazartesi"));
            EXPECT_EQ(Datamod->Stable->RecNo(), 1);
            // Day, bus and current trip are all moved away from their first entries, so that the
            // next round proves they are set back on opening.
            formsefer->ui->gun->setCurrentIndex(3);
            formsefer->ui->otoad->setCurrentIndex(1);
            Datamod->Stable->Last();
        });
}

TEST_F(TripsTest, EkleStoresTheTripOfTheChosenLine)
{
    createForms();
    int given = -1;
    showAndDo(formsefer, [&] {
        formsefer->ui->gun->setCurrentIndex(4);
        formsefer->ui->saat->setTime(QTime(21, 15, 30));
        formsefer->ui->Edit1->setText(QStringLiteral("6 saat"));
        formsefer->ui->otoad->setCurrentIndex(1);
        // The chooser appears while Ekle is still running, so its work has to be waiting by then.
        onNextShow(Formno, [&] {
            Formno->ui->no->setText(QStringLiteral("300"));
            Formno->ui->tamam->click();
            // Tamam does its work within the click, so the drawn number can be read on the next
            // line.
            given = drawn();
        });
        formsefer->ui->ekle->click();
    });
    ASSERT_EQ(flag(), 1);
    EXPECT_NE(given, 17);
    EXPECT_NE(given, 4999);
    EXPECT_EQ(rows(QStringLiteral("sefer")).last(),
              QStringLiteral("%1|cuma|Ilgaz|300|6 saat|21:15:30|Ankara|Tokat").arg(given));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sefer_adet FROM hatlar WHERE Hat_no = 300")).toInt(), 2);
    EXPECT_EQ(dialogs->texts(), QStringList{"Kaydedildi"});
    EXPECT_EQ(Datamod->Stable->State(), db::DataSetState::Browse);

    // A second Ekle with the chooser cancelled stores nothing.
    const auto before = snapshot();
    showAndDo(formsefer, [] {
        onNextShow(Formno, [] { Formno->ui->Button2->click(); });
        formsefer->ui->ekle->click();
    });
    // "kaydedilemedi" is also the answer to a plain cancel, not only to a failure.
    EXPECT_EQ(dialogs->texts(), (QStringList{"Kaydedildi", "kaydedilemedi"}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TripsTest, SilTakesTheTripItsSeatsAndOneFromItsLine)
{
    createForms();
    dialogs->answer(QMessageBox::Yes);
    inFinder(formsefer->ui->sil, 120, 17);
    EXPECT_EQ(dialogs->texts(), (QStringList{"Bu sefer ile ilgili tüm koltuk kayıtları silinecektir",
                                             "Bu kaydı silmek istediğinize eminmisiniz?"}));
    EXPECT_EQ(dialogs->shown[1].title, QStringLiteral("dikkat"));
    EXPECT_EQ(dialogs->shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(dialogs->shown[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs->shown[1].icon, QMessageBox::NoIcon);
    EXPECT_EQ(joined(QStringLiteral("Hat || '/' || Sefer_no"), QStringLiteral("sefer")),
              QStringLiteral("120/4999,300/17"));
    EXPECT_EQ(seats(), (QStringList{"300/17/1", "300/17/2", "300/17/46", "120/4999/5"}));
    EXPECT_EQ(joined(QStringLiteral("Sefer_adet"), QStringLiteral("hatlar")),
              QStringLiteral("1,1"));
}

TEST_F(TripsTest, SilRefusedOrCancelledChangesNothing)
{
    createForms();
    const auto before = snapshot();
    dialogs->answer(QMessageBox::No);
    inFinder(formsefer->ui->sil, 120, 17);
    // Both dialogs came up, so it was the answer No that stopped the delete.
    EXPECT_EQ(dialogs->texts().size(), 2);
    EXPECT_EQ(snapshot(), before);

    dialogs->shown.clear();
    showAndDo(formsefer, [] {
        // Cancelling in the finder ends it earlier, before either dialog is shown.
        onNextShow(sefergos, [] { sefergos->ui->Button2->click(); });
        formsefer->ui->sil->click();
    });
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TripsTest, SilOfATripWhoseLineIsGoneChangesNoCount)
{
    store.exec({QStringLiteral("DELETE FROM hatlar WHERE Hat_no = 120")});
    createForms();
    dialogs->answer(QMessageBox::Yes);
    inFinder(formsefer->ui->sil, 120, 4999);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sefer WHERE Sefer_no = 4999")).toInt(), 0);
    // Seven seats less the single one of trip 4999.
    EXPECT_EQ(seats().size(), 6);
    // The only line left is 300. Its count of 1 must not be lowered in place of the missing
    // line's.
    EXPECT_EQ(joined(QStringLiteral("Sefer_adet"), QStringLiteral("hatlar")), QStringLiteral("1"));
}

TEST_F(TripsTest, SilFailingHalfWayLeavesTheStoreAsItWas)
{
    // One lock refuses the change of the line's count, the other the delete of the trip. Whichever
    // comes first in Sil, the statements before the refused one have to be undone.
    const std::pair<QString, QString> locks[] = {
        {QStringLiteral("hatlar"), QStringLiteral("UPDATE")},
        {QStringLiteral("sefer"), QStringLiteral("DELETE")},
    };
    for (const auto &[table, event] : locks) {
        SCOPED_TRACE((event + QLatin1Char(' ') + table).toStdString());
        lock(table, event);
        createForms();
        const auto before = snapshot();
        dialogs->shown.clear();
        dialogs->answer(QMessageBox::Yes);
        inFinder(formsefer->ui->sil, 120, 17);
        EXPECT_EQ(snapshot(), before);
        const QStringList errors = dialogs->texts(Kind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("locked"))) << errors[0].toStdString();
        EXPECT_EQ(Datamod->Stable->RecordCount(), 3);
        // After the failure the dataset is back on the trip that was chosen, so trying again would
        // act on the same record.
        EXPECT_EQ(Datamod->StableHat->AsInteger(), 120);
        EXPECT_EQ(Datamod->StableSefer_no->AsInteger(), 17);
        EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
        EXPECT_EQ(Datamod->Stable->State(), db::DataSetState::Browse);
        // The application is dropped before the trigger, and the next round makes new forms. The
        // rows need no refill, because the failed delete left them all in place.
        app.reset();
        unlock(table);
    }
}

TEST_F(TripsTest, SilUsesTheStoredTripNotWhatIsBeingTyped)
{
    createForms();
    dialogs->answer(QMessageBox::Yes);
    inFinder(formsefer->ui->sil, 120, 17, [] {
        Datamod->Stable->Edit();
        Datamod->StableHat->setAsInteger(300); // typed into the grid, not stored
    });
    EXPECT_EQ(joined(QStringLiteral("Hat || '/' || Sefer_no"), QStringLiteral("sefer")),
              QStringLiteral("120/4999,300/17"));
    EXPECT_EQ(seats(), (QStringList{"300/17/1", "300/17/2", "300/17/46", "120/4999/5"}));
    EXPECT_EQ(joined(QStringLiteral("Sefer_adet"), QStringLiteral("hatlar")),
              QStringLiteral("1,1"));
}

TEST_F(TripsTest, SilWithNoTripsDoesNothing)
{
    store.exec({QStringLiteral("DELETE FROM sefer")});
    createForms();
    const auto before = snapshot();
    showAndDo(formsefer, [] {
        // Confirms the finder although it has no record to offer.
        onNextShow(sefergos, [] { sefergos->ui->tamam->click(); });
        formsefer->ui->sil->click();
    });
    // The finder does report a confirmed choice, so it is the missing trip that keeps the
    // questions from being asked.
    EXPECT_EQ(forms::tag(sefergos->ui->tamam), 1);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TripsTest, DegistirStoresWhatWasTypedOnlyOnYes)
{
    createForms();
    // Key events are sent instead of setting the text, so the field handles them as it would real
    // typing. Selecting everything first makes the new name replace the old one.
    auto typeBus = [] {
        sefergos->ui->DBEdit4->setFocus();
        sefergos->ui->DBEdit4->selectAll();
        QTest::keyClicks(sefergos->ui->DBEdit4, QStringLiteral("Yeni"));
    };
    dialogs->answer(QMessageBox::No);
    inFinder(formsefer->ui->degis, 120, 17, typeBus);
    EXPECT_EQ(dialogs->texts(), QStringList{"Değişikliler kaydedilsinmi?"});
    EXPECT_EQ(dialogs->shown[0].title, QStringLiteral("dikkat"));
    EXPECT_EQ(dialogs->shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes is the default here, while the delete question defaults to No.
    EXPECT_EQ(dialogs->shown[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(dialogs->shown[0].icon, QMessageBox::NoIcon);
    // After No the typed name must not be found on any trip.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sefer WHERE Otobus_adi = 'Yeni'")).toInt(), 0);

    dialogs->answer(QMessageBox::Yes);
    inFinder(formsefer->ui->degis, 120, 17, typeBus);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Hat || '/' || Sefer_no FROM sefer WHERE Otobus_adi = 'Yeni'")).toString(),
              QStringLiteral("120/17"));
}

TEST_F(TripsTest, FinderFlagIsZeroAfterIptalFollowingTamam)
{
    createForms();
    showAndDo(sefergos, [] { sefergos->ui->tamam->click(); });
    EXPECT_EQ(forms::tag(sefergos->ui->tamam), 1);
    showAndDo(sefergos, [] {
        // The flag is cleared when the finder opens, not only when it is cancelled.
        EXPECT_EQ(forms::tag(sefergos->ui->tamam), 0);
        sefergos->ui->Button2->click();
    });
    EXPECT_EQ(forms::tag(sefergos->ui->tamam), 0);
    // Closing from the title bar must count as a cancel as well.
    showAndDo(sefergos, [] { sefergos->close(); });
    EXPECT_EQ(forms::tag(sefergos->ui->tamam), 0);
}

} // namespace

/*
 * Presses the buttons of the line window and the new line dialog, then compares the tables, the
 * dialogs shown and the shared dataset Datamod->hat. Answers for message boxes are queued before
 * the click, because the boxes appear while the click is still running. The same holds for work in
 * the new line dialog, which Ekle opens from inside the line window. Some tests with several cases
 * drop the application with app.reset() and empty the tables, so that the next round's forms start
 * on fresh rows.
 */
#include "schedulefixture.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/schedule/K_ekle.h"
#include "Tirvana/schedule/hat_isle.h"
#include "ui_K_ekle.h"
#include "ui_hat_isle.h"

#include <QTest>

#include <optional>

namespace {

class LinesTest : public ScheduleTest
{
protected:
    // Shows the line window and presses a button inside it.
    void pressIn(QPushButton *button)
    {
        // A button that leaves the window open is fine here: showAndDo closes it after the click,
        // and the result is not looked at.
        showAndDo(hat_is, [button] { button->click(); });
    }

    // The number the new line dialog was given by Ekle; none when it was not shown.
    std::optional<int> numberGivenByEkle()
    {
        std::optional<int> given;
        // Hooked up before the click, because Ekle shows the dialog from inside its own click. The
        // work presses nothing, so the dialog is closed by the hook and no line is stored.
        onNextShow(kayitekle, [&] { given = kayitekle->Tag; });
        pressIn(hat_is->ui->ekle);
        // When Ekle shows no dialog, the single-shot connection is still waiting. It holds a
        // reference to the local above, so it must go before this function returns, or a later
        // showing would write to a dead variable.
        QObject::disconnect(kayitekle, &forms::Form::activated, kayitekle, nullptr);
        return given;
    }
};

TEST_F(LinesTest, WindowStandsAsTheOperatorKnowsIt)
{
    createForms();
    EXPECT_EQ(hat_is->size(), QSize(336, 326));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(hat_is->minimumSize(), hat_is->maximumSize());
    EXPECT_FALSE(hat_is->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(hat_is->pos(), QPoint(389, 192));
    EXPECT_EQ(hat_is->ui->DBGrid1->geometry(), QRect(8, 168, 320, 120));
    EXPECT_EQ(hat_is->ui->degis->text(), QStringLiteral("Fiyat_değiştir"));
    EXPECT_EQ(hat_is->ui->DBEdit7->geometry(), QRect(64, 120, 241, 21));
    // A geometry is relative to the parent widget, so the rectangle above places the field only
    // together with this check.
    EXPECT_EQ(hat_is->ui->DBEdit7->parentWidget(), hat_is->ui->GroupBox1);
    EXPECT_EQ(kayitekle->size(), QSize(456, 136));
    EXPECT_EQ(kayitekle->ui->nereye->geometry(), QRect(56, 24, 113, 21));
    EXPECT_EQ(kayitekle->ui->Button2->text(), QStringLiteral("İptal"));
}

TEST_F(LinesTest, GridShowsEveryFieldInTheModulesOrder)
{
    addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 3, 450);
    createForms();
    QStringList titles;
    auto *model = hat_is->ui->DBGrid1->model();
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Nereden", "Hat_no", "Nereye", "Gun", "Sefer_adet", "Sehirler", "Fiyat"}));
    // The window has not been shown yet: the fields must follow the dataset's current record, here
    // the only row, as soon as the forms exist.
    EXPECT_EQ(hat_is->ui->DBEdit1->text(), QStringLiteral("120"));
    EXPECT_EQ(hat_is->ui->DBEdit2->text(), QStringLiteral("3"));
    EXPECT_EQ(hat_is->ui->DBEdit5->text(), QStringLiteral("450"));
}

TEST_F(LinesTest, BranchesStayClosedWhileTheWindowIsOpen)
{
    addBranch(QStringLiteral("Tokat"));
    createForms();
    // Starts as true so that the check fails if the work inside never ran.
    bool openInside = true;
    showAndDo(hat_is, [&] {
        openInside = Datamod->sube->Active();
        hat_is->ui->Button1->click();
    });
    EXPECT_FALSE(openInside);
    // Closing must open the branches again, whichever way the window is closed, since other
    // windows use the same dataset.
    EXPECT_TRUE(Datamod->sube->Active());
    // Closed from the title bar: the same.
    showAndDo(hat_is, [&] {
        openInside = Datamod->sube->Active();
        hat_is->close();
    });
    EXPECT_FALSE(openInside);
    EXPECT_TRUE(Datamod->sube->Active());
}

TEST_F(LinesTest, SilTakesTheLineItsTripsAndExactlyTheirSeats)
{
    addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 3);
    addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 3);
    for (int trip : {17, 2480, 4999}) {
        addTrip(trip, 120);
        addTrip(trip, 300);
    }
    addTrip(5, 300);
    for (int trip : {17, 2480, 4999}) {
        store.addSeat(today, 120, trip, 1);
        store.addSeat(today, 300, trip, 2);
        // A seat on another day belongs to the same trip and has to go as well.
        store.addSeat(today.addDays(3), 120, trip, 3);
    }
    store.addSeat(today, 120, 5, 4); // trip 5 belongs to the other line
    createForms();
    dialogs->answer(QMessageBox::Yes);
    showAndDo(hat_is, [] {
        // A failing ASSERT inside a lambda leaves only the lambda: the click is skipped, and the
        // checks after the window still run.
        ASSERT_TRUE(Datamod->hat->Locate(QStringLiteral("Hat_no"), 120));
        hat_is->ui->sil->click();
    });

    // ASSERT rather than EXPECT, because the lines below index the first two entries.
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].kind, Kind::Message);
    EXPECT_EQ(dialogs->shown[0].text,
              QStringLiteral("Bu hattı silmek için bu hat ile ilişkili bütün kayıtları silmeniz gerekir"));
    EXPECT_EQ(dialogs->shown[1].kind, Kind::Question);
    EXPECT_EQ(dialogs->shown[1].text, QStringLiteral("eminmisiniz ? "));
    EXPECT_EQ(dialogs->shown[1].title, QStringLiteral("dikkat"));
    EXPECT_EQ(dialogs->shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter by habit does not delete.
    EXPECT_EQ(dialogs->shown[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs->shown[1].icon, QMessageBox::NoIcon);

    EXPECT_EQ(rows(QStringLiteral("hatlar")).size(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Hat_no FROM hatlar")).toInt(), 300);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sefer WHERE Hat = 120")).toInt(), 0);
    // Three trips with shared numbers plus trip 5.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sefer WHERE Hat = 300")).toInt(), 4);
    EXPECT_EQ(seats(), (QStringList{"300/17/2", "300/2480/2", "300/4999/2", "120/5/4"}));
    // The open datasets are checked besides the tables, since the windows would otherwise go on
    // showing deleted rows.
    EXPECT_EQ(Datamod->hat->RecordCount(), 1);
    EXPECT_EQ(Datamod->Stable->RecordCount(), 4);
}

TEST_F(LinesTest, SilOfALineWithoutTripsTakesOnlyItsRecord)
{
    // Zero is a valid line number and must not be taken for "no line". This row was stored first,
    // so it is the current one when Sil is pressed without a Locate.
    addLine(QStringLiteral("Tokat"), 0, QStringLiteral("Ankara"), 0);
    addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 1);
    // Trip 0 of the other line shares its zero with the deleted line's number, so mixing up the
    // two columns would show.
    addTrip(0, 300);
    store.addSeat(today, 300, 0, 1);
    store.addSeat(today, 0, 7, 1); // no trip of line 0 names it
    createForms();
    dialogs->answer(QMessageBox::Yes);
    pressIn(hat_is->ui->sil);
    EXPECT_EQ(joined(QStringLiteral("Hat_no"), QStringLiteral("hatlar")), QStringLiteral("300"));
    EXPECT_EQ(rows(QStringLiteral("sefer")).size(), 1);
    EXPECT_EQ(seats(), (QStringList{"300/0/1", "0/7/1"}));
}

TEST_F(LinesTest, SilNotAnsweredYesDeletesNothing)
{
    // Cancel is tried as well, so that only a Yes deletes and not just any answer other than No.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        SCOPED_TRACE(answer);
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 1);
        addTrip(17, 120);
        store.addSeat(today, 120, 17, 1);
        createForms();
        // Taken after createForms(), so that the comparison covers just what the button does.
        const auto before = snapshot();
        dialogs->shown.clear();
        dialogs->answer(answer);
        pressIn(hat_is->ui->sil);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(dialogs->texts(),
                  (QStringList{"Bu hattı silmek için bu hat ile ilişkili bütün kayıtları silmeniz gerekir",
                               "eminmisiniz ? "}));
        app.reset();
        store.exec({QStringLiteral("DELETE FROM hatlar"), QStringLiteral("DELETE FROM sefer"),
                    QStringLiteral("DELETE FROM durum")});
    }
}

TEST_F(LinesTest, SilOnAnEmptyTableAsksBothAndDeletesNothing)
{
    // With no line there is no number to delete by. If the missing number were read as 0, this
    // trip and its seat would be taken.
    addTrip(17, 0);
    store.addSeat(today, 0, 17, 1);
    createForms();
    const auto before = snapshot();
    dialogs->answer(QMessageBox::Yes);
    pressIn(hat_is->ui->sil);
    EXPECT_EQ(dialogs->texts().size(), 2);
    EXPECT_TRUE(dialogs->texts(Kind::Error).isEmpty());
    EXPECT_EQ(snapshot(), before);
}

// A failure half-way through must leave the line, its trips and their seats all in place.
TEST_F(LinesTest, SilFailingHalfWayLeavesTheStoreAsItWas)
{
    // Each case refuses one kind of DELETE through a trigger. With "old.Sefer = 4999" the seats of
    // trips 17 and 2480 pass and only the last is refused, so there can already be deleted rows to
    // bring back when the error comes.
    struct Case
    {
        const char *name;
        QString table;
        QString condition;
    };
    const Case cases[] = {
        {"trips refused", QStringLiteral("sefer"), QString()},
        {"last seat refused", QStringLiteral("durum"), QStringLiteral("old.Sefer = 4999")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 3);
        addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 0);
        for (int trip : {17, 2480, 4999}) {
            addTrip(trip, 120);
            store.addSeat(today, 120, trip, 1);
        }
        lock(c.table, QStringLiteral("DELETE"), c.condition);
        createForms();
        // The trigger is in place by now and stays until after the comparison, so both pictures
        // are taken under the same conditions.
        const auto before = snapshot();
        dialogs->shown.clear();
        dialogs->answer(QMessageBox::Yes);
        showAndDo(hat_is, [] {
            ASSERT_TRUE(Datamod->hat->Locate(QStringLiteral("Hat_no"), 120));
            hat_is->ui->sil->click();
        });
        EXPECT_EQ(snapshot(), before);
        const QStringList errors = dialogs->texts(Kind::Error);
        // The failure must be reported once, and with the database's own text, which is where
        // "locked" comes from.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("locked"))) << errors[0].toStdString();
        // The windows show the store as it is, on the line that stayed.
        EXPECT_EQ(Datamod->hat->RecordCount(), 2);
        EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
        EXPECT_EQ(Datamod->hatHat_no->AsInteger(), 120);
        EXPECT_EQ(hat_is->ui->DBEdit1->text(), QStringLiteral("120"));
        EXPECT_EQ(Datamod->Stable->RecordCount(), 3);
        app.reset();
        // Has to come before the clean-up, whose own DELETE statements the trigger would refuse.
        unlock(c.table);
        store.exec({QStringLiteral("DELETE FROM hatlar"),
                    QStringLiteral("DELETE FROM sefer"), QStringLiteral("DELETE FROM durum")});
    }
}

TEST_F(LinesTest, SilUsesTheStoredNumberNotOneBeingTyped)
{
    addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 1);
    addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 1);
    addTrip(17, 120);
    addTrip(18, 300);
    store.addSeat(today, 120, 17, 1);
    store.addSeat(today, 300, 18, 1);
    createForms();
    dialogs->answer(QMessageBox::Yes);
    showAndDo(hat_is, [] {
        Datamod->hat->First();
        Datamod->hat->Edit();
        Datamod->hatHat_no->setAsInteger(300); // typed, not stored
        hat_is->ui->sil->click();
    });
    EXPECT_EQ(joined(QStringLiteral("Hat_no"), QStringLiteral("hatlar")), QStringLiteral("300"));
    EXPECT_EQ(joined(QStringLiteral("Sefer_no"), QStringLiteral("sefer")), QStringLiteral("18"));
    EXPECT_EQ(seats(), QStringList{"300/18/1"});
}

TEST_F(LinesTest, SilOfALineNotYetStoredOnlyDropsIt)
{
    addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 1);
    addTrip(18, 300);
    store.addSeat(today, 300, 18, 1);
    createForms();
    const auto before = snapshot();
    dialogs->answer(QMessageBox::Yes);
    showAndDo(hat_is, [] {
        Datamod->hat->Append();
        Datamod->hatHat_no->setAsInteger(300); // the number of a stored line, typed
        hat_is->ui->sil->click();
    });
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
    // The pending row must leave the grid too, not only the edit state.
    EXPECT_EQ(Datamod->hat->displayRowCount(), 1);
}

TEST_F(LinesTest, FiyatDegistir)
{
    struct Case
    {
        const char *name;
        // No value stands for pressing cancel, an empty text for confirming with nothing typed.
        // Both end in the same message and keep the price.
        std::optional<QString> answer;
        int stored;
        QStringList messages;
        QStringList errors;
    };
    // A minus sign and zero are accepted as prices, so only the conversion to a whole number can
    // refuse a text. That refusal comes as an error, while a cancelled or empty input gives a
    // plain message.
    const Case cases[] = {
        {"cancelled", std::nullopt, 450, {"Değiştirilemedi"}, {}},
        {"empty", QString(), 450, {"Değiştirilemedi"}, {}},
        {"minus five", QStringLiteral("-5"), -5, {}, {}},
        {"zero", QStringLiteral("0"), 0, {}, {}},
        {"letters", QStringLiteral("abc"), 450, {}, {"'abc' is not a valid integer value"}},
        {"fraction", QStringLiteral("12.5"), 450, {}, {"'12.5' is not a valid integer value"}},
    };
    addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 1, 300);
    addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 1, 450);
    createForms();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the price back, since the case "minus five" leaves -5 behind and the cases share
        // one application.
        store.exec({QStringLiteral("UPDATE hatlar SET Fiyat = 450 WHERE Hat_no = 300")});
        dialogs->shown.clear();
        dialogs->input(c.answer);
        showAndDo(hat_is, [] {
            // The UPDATE above went past the dataset, which would otherwise still hold the price
            // of the previous case.
            Datamod->hat->Refresh();
            ASSERT_TRUE(Datamod->hat->Locate(QStringLiteral("Hat_no"), 300));
            hat_is->ui->degis->click();
        });
        ASSERT_FALSE(dialogs->shown.empty());
        EXPECT_EQ(dialogs->shown[0].kind, Kind::Input);
        EXPECT_EQ(dialogs->shown[0].title, QStringLiteral("fiyat_değiştir"));
        EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("yeni fiyat"));
        EXPECT_EQ(dialogs->texts(Kind::Message), c.messages);
        EXPECT_EQ(dialogs->texts(Kind::Error), c.errors);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Fiyat FROM hatlar WHERE Hat_no = 300")).toInt(), c.stored);
        // The other line keeps its 300, so the change reached the current line only.
        EXPECT_EQ(scalar(QStringLiteral("SELECT Fiyat FROM hatlar WHERE Hat_no = 120")).toInt(), 300);
        // Nothing is left half-changed in the shared dataset.
        EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
        EXPECT_EQ(Datamod->hatFiyat->AsInteger(), c.stored);
    }
}

TEST_F(LinesTest, FiyatDegistirWithNoLineMakesNone)
{
    createForms();
    // A valid price, so the refusal can only come from there being no line to change.
    dialogs->input(QStringLiteral("75"));
    pressIn(hat_is->ui->degis);
    EXPECT_EQ(dialogs->texts(Kind::Message), QStringList{"Değiştirilemedi"});
    // Shows that the price was not put into a newly made record.
    EXPECT_EQ(count(QStringLiteral("hatlar")), 0);
    EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
}

TEST_F(LinesTest, EkleGivesTheDialogAFreeNumber)
{
    createForms();
    // An empty table takes the first number drawn.
    const std::optional<int> first = numberGivenByEkle();
    ASSERT_TRUE(first);
    // Numbers run from 0 to 4999, and with no lines stored any of them may come.
    EXPECT_GE(*first, 0);
    EXPECT_LT(*first, 5000);
    app.reset();

    // With all numbers but one taken, that one is drawn.
    for (int free : {2480, 0, 4999}) {
        // The free numbers tried are one in the middle and both ends of the range, so a draw that
        // could not reach 0 or 4999 would fail.
        SCOPED_TRACE(free);
        store.exec({QStringLiteral("DELETE FROM hatlar")});
        fillNumbers(QStringLiteral("hatlar"), free);
        createForms();
        EXPECT_EQ(numberGivenByEkle(), free);
        // Looking for a free number must not leave the dataset on some other line.
        EXPECT_EQ(Datamod->hat->RecNo(), 1);
        app.reset();
    }
}

TEST_F(LinesTest, EkleWithEveryNumberTakenSaysSoAndStoresNothing)
{
    fillNumbers(QStringLiteral("hatlar"), -1);
    createForms();
    // No value means the dialog was never opened: Ekle stops at the message.
    EXPECT_EQ(numberGivenByEkle(), std::nullopt);
    EXPECT_EQ(dialogs->texts(), QStringList{"Boş hat numarası kalmadı"});
    EXPECT_EQ(count(QStringLiteral("hatlar")), 5000);
    EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
}

// Works on the new line dialog alone, without the line window that normally opens it, so each test
// hands over the line number through the form's Tag itself.
class NewLineTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        // The city lists are expected in this stored order, which is why it is not alphabetical.
        for (const char *b : {"Tokat", "Ankara", "İzmir"})
            addBranch(QString::fromUtf8(b));
        addLine(QStringLiteral("Sivas"), 7, QStringLiteral("Tokat"), 2);
        createForms();
        Datamod->sube->Close(); // as the line window leaves it
    }

    // Shows the dialog with the number n, does work inside, and presses a button.
    void showWith(int n, std::function<void()> work, QPushButton *button)
    {
        // Set before the showing, as Ekle does; the dialog stores the line under this number and
        // draws none itself.
        kayitekle->Tag = n;
        showAndDo(kayitekle, [&] {
            work();
            button->click();
        });
    }

    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};

TEST_F(NewLineTest, TamamStoresTheLineUnderTheGivenNumber)
{
    // Read inside the work, right after the click, because showAndDo closes a form that was left
    // open and the difference would be lost afterwards.
    bool openAfterTamam = true;
    // Zero is the lowest number that can be drawn and has to be stored like any other.
    kayitekle->Tag = 0;
    showAndDo(kayitekle, [&] {
        EXPECT_EQ(items(kayitekle->ui->nereden), (QStringList{"Tokat", "Ankara", "İzmir"}));
        EXPECT_EQ(items(kayitekle->ui->nereye), (QStringList{"Tokat", "Ankara", "İzmir"}));
        EXPECT_EQ(items(kayitekle->ui->Gun),
                  (QStringList{"pazartesi", "sali", "carsamba", "persembe", "cuma", "cumartesi", "pazar"}));
        EXPECT_EQ(kayitekle->ui->Gun->currentText(), QStringLiteral("pazartesi"));
        // The dialog has filled both lists although SetUp closed the branches, and the dataset is
        // closed again by the time the work runs.
        EXPECT_FALSE(Datamod->sube->Active());
        kayitekle->ui->nereden->setCurrentIndex(2);
        kayitekle->ui->nereye->setCurrentIndex(1);
        kayitekle->ui->Gun->setEditText(QStringLiteral("cuma"));
        kayitekle->ui->fiyat->setText(QStringLiteral("-5"));
        kayitekle->ui->sehir->setText(QStringLiteral("Zile, Çorum, Kırıkkale"));
        kayitekle->ui->Tamam->click();
        openAfterTamam = kayitekle->isVisible();
    });
    EXPECT_FALSE(openAfterTamam);
    // Index 2 is İzmir and index 1 is Ankara. The second 0 is the trip count a new line starts
    // with, and the price -5 is stored as typed.
    EXPECT_EQ(rows(QStringLiteral("hatlar")).last(),
              QStringLiteral("İzmir|0|Ankara|cuma|0|Zile, Çorum, Kırıkkale|-5"));
    // The shared dataset is left on the new line, not on the one that was current before.
    EXPECT_EQ(Datamod->hatHat_no->AsInteger(), 0);
    EXPECT_EQ(Datamod->hatNereden->AsString(), QStringLiteral("İzmir"));
    EXPECT_EQ(Datamod->hat->RecordCount(), 2);
    EXPECT_FALSE(Datamod->sube->Active());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(NewLineTest, ShowingTwiceListsEachBranchOnceAndKeepsWhatWasTyped)
{
    // Fills the fields and leaves by Button2, so the second showing can tell what is kept from
    // what is reset.
    showWith(4000, [] {
        kayitekle->ui->fiyat->setText(QStringLiteral("75"));
        kayitekle->ui->sehir->setText(QStringLiteral("Niksar"));
        kayitekle->ui->nereden->setEditText(QStringLiteral("Elsewhere"));
    }, kayitekle->ui->Button2);
    EXPECT_EQ(count(QStringLiteral("hatlar")), 1);
    showAndDo(kayitekle, [] {
        EXPECT_EQ(items(kayitekle->ui->nereden).size(), 3);
        EXPECT_EQ(items(kayitekle->ui->nereye).size(), 3);
        // The city goes back to the first branch because the list is filled anew, while price and
        // cities passed through keep their text.
        EXPECT_EQ(kayitekle->ui->nereden->currentText(), QStringLiteral("Tokat"));
        EXPECT_EQ(kayitekle->ui->fiyat->text(), QStringLiteral("75"));
        EXPECT_EQ(kayitekle->ui->sehir->text(), QStringLiteral("Niksar"));
    });
}

TEST_F(NewLineTest, AWrongPriceIsReportedAndNothingIsLeftPending)
{
    // Empty text is an error here, quoted as '', unlike in the price change of the line window,
    // where it counts as a cancel.
    for (const QString &price : {QStringLiteral("abc"), QString()}) {
        SCOPED_TRACE(price.toStdString());
        dialogs->shown.clear();
        bool open = true;
        kayitekle->Tag = 4001;
        showAndDo(kayitekle, [&] {
            kayitekle->ui->fiyat->setText(price);
            kayitekle->ui->Tamam->click();
            open = kayitekle->isVisible();
        });
        // The dialog closes in spite of the error.
        EXPECT_FALSE(open);
        EXPECT_EQ(dialogs->texts(Kind::Error),
                  QStringList{QStringLiteral("'%1' is not a valid integer value").arg(price)});
        EXPECT_EQ(count(QStringLiteral("hatlar")), 1);
        EXPECT_EQ(Datamod->hat->State(), db::DataSetState::Browse);
        // A record begun before the price was read must not stay behind in the grid.
        EXPECT_EQ(Datamod->hat->displayRowCount(), 1);
    }
}

TEST_F(NewLineTest, AnEmptyDayOrCityStoresNothingAndSaysNothing)
{
    const std::pair<const char *, std::function<void()>> clears[] = {
        {"day", [] { kayitekle->ui->Gun->setEditText(QString()); }},
        {"origin", [] { kayitekle->ui->nereden->setEditText(QString()); }},
        {"destination", [] { kayitekle->ui->nereye->setEditText(QStringLiteral("  ")); }},
    };
    for (const auto &[name, clear] : clears) {
        SCOPED_TRACE(name);
        bool open = true;
        showAndDo(kayitekle, [&] {
            // A valid price, so that it cannot be the reason why nothing is stored.
            kayitekle->ui->fiyat->setText(QStringLiteral("10"));
            clear();
            kayitekle->ui->Tamam->click();
            open = kayitekle->isVisible();
        });
        EXPECT_FALSE(open);
        EXPECT_EQ(count(QStringLiteral("hatlar")), 1);
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_F(NewLineTest, WithoutBranchesTheCityListsAreEmptyAndCitiesCanBeTyped)
{
    // Deleted after the forms were made, which is early enough because the lists are filled at
    // each showing.
    store.exec({QStringLiteral("DELETE FROM sube")});
    kayitekle->Tag = 12;
    showAndDo(kayitekle, [] {
        EXPECT_EQ(kayitekle->ui->nereden->count(), 0);
        EXPECT_EQ(kayitekle->ui->nereye->count(), 0);
        EXPECT_EQ(kayitekle->ui->nereden->currentText(), QString());
        // These 28 characters are longer than the field: the first 20, "Erbaa ve çevresindek", are
        // stored.
        kayitekle->ui->nereden->setEditText(QStringLiteral("Erbaa ve çevresindeki köyler"));
        kayitekle->ui->nereye->setEditText(QStringLiteral("Niksar"));
        kayitekle->ui->fiyat->setText(QStringLiteral("90"));
        kayitekle->ui->Tamam->click();
    });
    // Texts are cut to their fields' sizes.
    EXPECT_EQ(rows(QStringLiteral("hatlar")).last().section(QLatin1Char('|'), 0, 3),
              QStringLiteral("Erbaa ve çevresindek|12|Niksar|pazartesi"));
}

TEST_F(LinesTest, EkleThenTamamAddsTheLineUnderTheDrawnNumber)
{
    addBranch(QStringLiteral("Tokat"));
    addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 1);
    createForms();
    int given = -1;
    // The inner dialog's work is queued first, then the line window is opened: the click on Ekle
    // does not return until the dialog has closed.
    onNextShow(kayitekle, [&] {
        given = kayitekle->Tag;
        kayitekle->ui->fiyat->setText(QStringLiteral("250"));
        kayitekle->ui->Tamam->click();
    });
    pressIn(hat_is->ui->ekle);
    // Still -1 if the dialog was never shown, and the query below would then look for a line that
    // cannot exist.
    ASSERT_NE(given, -1);
    EXPECT_NE(given, 120);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Fiyat FROM hatlar WHERE Hat_no = ?"), {given}).toInt(), 250);
    EXPECT_EQ(count(QStringLiteral("hatlar")), 2);
    EXPECT_TRUE(Datamod->sube->Active()); // the line window opened it again on closing
}

} // namespace

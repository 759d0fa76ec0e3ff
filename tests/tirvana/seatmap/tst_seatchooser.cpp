// The grids and the trip chooser of the seat map, and a seat picture gone missing.

#include "seatmapfixture.h"

namespace {

TEST_F(SeatMapTest, OriginGridRefreshesTheDestinationsAndKeysMoveBetweenGrids)
{
    // The handler closes the chooser as soon as it is activated, so it does not stay open over the
    // grids, and the counter tells how often it came up.
    int chooserOpened = 0;
    auto spy = QObject::connect(sefer, &forms::Form::activated, sefer, [&] {
        ++chooserOpened;
        sefer->Close();
    });
    showAndDo(formgor, [&] {
        // A failed ASSERT in here leaves only the lambda, not the test, so the checks after
        // showAndDo still run.
        ASSERT_TRUE(waitActive(formgor));
        // The focus goes to the origin grid, and the destinations follow its branch.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == originGrid(); }));
        // The focus alone does not show that the destinations are loaded, so their query must be
        // open before the grid is read.
        ASSERT_TRUE(QTest::qWaitFor([] { return Datamod->nere->Active(); }));
        EXPECT_EQ(gridColumn(originGrid()), (QStringList{"Tokat", "Ankara", "Sivas"}));
        EXPECT_EQ(gridColumn(destinationGrid()), (QStringList{"Ankara", "İzmir", "Sivas"}));

        // A click on another branch.
        dbc::DBGrid *origin = originGrid();
        // Item views take mouse events in their viewport, and visualRect() gives viewport
        // coordinates, so the click goes there and not to the grid itself.
        QTest::mouseClick(origin->viewport(), Qt::LeftButton, {},
                          origin->visualRect(origin->model()->index(1, 0)).center());
        EXPECT_EQ(gridColumn(destinationGrid()), QStringList{"Tokat"});
        // A key moving to the next branch: released, it refreshes.
        QTest::keyClick(origin, Qt::Key_Down);
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Sivas"));
        // Sivas, in row 2, has no lines, so the grid must become empty and not keep the Tokat it
        // listed for Ankara.
        EXPECT_EQ(gridColumn(destinationGrid()), QStringList());
        // The first key goes from row 2 to Ankara and the second to Tokat in row 0, so the three
        // destinations read at the start must be back.
        QTest::keyClick(origin, Qt::Key_Up);
        QTest::keyClick(origin, Qt::Key_Up);
        EXPECT_EQ(gridColumn(destinationGrid()), (QStringList{"Ankara", "İzmir", "Sivas"}));

        // Enter in the origin grid opens nothing.
        QTest::keyClick(origin, Qt::Key_Return);
        EXPECT_EQ(chooserOpened, 0);

        // Tab goes to the destinations without moving the branch, and back again.
        QTest::keyClick(origin, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), destinationGrid());
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Tokat"));
        EXPECT_EQ(gridColumn(destinationGrid()), (QStringList{"Ankara", "İzmir", "Sivas"}));
        QTest::keyClick(destinationGrid(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), originGrid());
        // Leaves the focus in the destination grid for the Enter that follows; the Tab before it
        // had taken it back to the origin grid.
        QTest::keyClick(origin, Qt::Key_Tab);

        // Enter or a click in the destination grid opens the chooser.
        QTest::keyClick(destinationGrid(), Qt::Key_Return);
        EXPECT_EQ(chooserOpened, 1);
        dbc::DBGrid *destination = destinationGrid();
        QTest::mouseClick(destination->viewport(), Qt::LeftButton, {},
                          destination->visualRect(destination->model()->index(0, 0)).center());
        // The count runs on from the Enter above: one opening by key and one by click make 2.
        EXPECT_EQ(chooserOpened, 2);
    });
    // The handler holds a reference to the local counter while sefer lives on, so it must be gone
    // before the test returns.
    QObject::disconnect(spy);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, TabWhileACellIsEditedGoesToTheDestinationGrid)
{
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == originGrid(); }));
        dbc::DBGrid *origin = originGrid();
        // F2 opens an editor in the cell, and the editor takes the focus from the grid. The Tab
        // below therefore goes to a line edit and not to the grid, unlike in the test above.
        QTest::keyClick(origin, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(origin->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), destinationGrid());
        // Qt's item views by default let Tab in an editor move on to the next cell. Here the
        // branch must stay on Tokat, or the destinations would follow another one.
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Tokat"));
        EXPECT_EQ(gridColumn(destinationGrid()), (QStringList{"Ankara", "İzmir", "Sivas"}));
    });
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, AClickOnARowIndicatorRefreshesTheDestinations)
{
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        ASSERT_TRUE(QTest::qWaitFor([] { return Datamod->nere->Active(); }));
        QHeaderView *indicators = originGrid()->verticalHeader();
        // Row 0, Tokat, is left out: it is current from the start, so a click on it would change
        // nothing that could be checked.
        for (const auto &[row, branch, lines] :
             {std::tuple{1, "Ankara", QStringList{"Tokat"}}, std::tuple{2, "Sivas", QStringList()}}) {
            // The point is the middle of the row's indicator. sectionViewportPosition() already
            // allows for scrolling, so half the section's size is all that is added.
            const QPoint at(indicators->width() / 2,
                            indicators->sectionViewportPosition(row)
                                + indicators->sectionSize(row) / 2);
            QTest::mouseClick(indicators->viewport(), Qt::LeftButton, {}, at);
            EXPECT_EQ(Datamod->subeSube_adi->AsString(), QString::fromLatin1(branch));
            EXPECT_EQ(gridColumn(destinationGrid()), lines) << branch;
        }
    });
}

TEST_F(SeatMapTest, ATypedTripNumberIsReadAsTyped)
{
    // Gives trip 55 a seat to paint, so that a typed 5 taken for 55 would show in the picture of
    // seat 4 and in the count.
    store.addSeat(today, 300, 55, 4);
    chooseLine(QStringLiteral("Ankara"), 300);
    QString typed;
    showAndDo(sefer, [&] {
        ASSERT_EQ(tripBox()->count(), 2);
        QLineEdit *edit = tripBox()->lineEdit();
        edit->setFocus();
        // With the whole text selected, the key replaces the number of the current item instead of
        // being added to it.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_5);
        // An editable combo box completes typed text in place by default, which would turn 5 into
        // 55. The text is read before Return, which could change it as well.
        typed = tripBox()->currentText();
        QTest::keyClick(edit, Qt::Key_Return); // neither a new item nor a button
        EXPECT_EQ(tripBox()->count(), 2);
        EXPECT_TRUE(sefer->isVisible());
        press(sefer, "tamam");
    });
    EXPECT_EQ(typed, QStringLiteral("5"));
    EXPECT_EQ(forms::tag(seat(4)), 0); // trip 55 is not painted
    // The number 5 was accepted and searched for, but no record has it, hence a count of 0 and not
    // a label left unwritten.
    EXPECT_EQ(labelText("Label3"), QStringLiteral("0"));
}

// The seat map finds records in queries with Locate: exact, and case-sensitive in the value
// (not in the field's name), as on a table.
TEST_F(SeatMapTest, LocateOnAQueryIsExactAndCaseSensitive)
{
    chooseLine(QStringLiteral("Tokat"), 122);
    db::Query *lines = Datamod->nere;
    // The cases share one open query and build on each other: a search that fails must leave the
    // record where the last successful one put it. After Sivas is found, three failures in a row
    // still stand on Sivas. The number 12 must not match 121, just as Ank must not match Ankara.
    const struct
    {
        const char *field;
        QVariant value;
        bool found;
        const char *nereye; // where the query stands afterwards
    } cases[] = {
        {"Nereye", QStringLiteral("Ankara"), true, "Ankara"},
        {"nereye", QStringLiteral("Sivas"), true, "Sivas"},
        {"Nereye", QStringLiteral("ankara"), false, "Sivas"},
        {"Nereye", QStringLiteral("Ank"), false, "Sivas"},
        {"Nereye", QStringLiteral("İZMİR"), false, "Sivas"},
        {"Nereye", QStringLiteral("İzmir"), true, "İzmir"},
        {"hat_no", 121, true, "İzmir"},
        {"Hat_no", 12, false, "İzmir"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lines->Locate(QString::fromLatin1(c.field), c.value), c.found)
            << c.field << " " << c.value.toString().toStdString();
        // The expected names are read as UTF-8 because the İ of İzmir is not in Latin-1; the field
        // names above are plain ASCII.
        EXPECT_EQ(Datamod->nereNereye->AsString(), QString::fromUtf8(c.nereye));
    }
}

TEST_F(SeatMapTest, EveryCaptionIsWholeAndNothingSitsOnAFrameLine)
{
    // One painted trip fills the counts and gives the record view a record, so the layout is
    // measured with real texts in it.
    store.addSeat(today, 120, 7, 3);
    chooseLine(QStringLiteral("Tokat"), 120);
    paint(QStringLiteral("7"));
    // The three pointers have different types, and a braced list in a range loop needs a single
    // one, hence the casts to the common base.
    for (forms::Form *window : {static_cast<forms::Form *>(formgor),
                                static_cast<forms::Form *>(sefer),
                                static_cast<forms::Form *>(koltuk)}) {
        QStringList faults;
        showAndDo(window, [&] { faults = testing_support::layoutFaults(window); });
        EXPECT_EQ(faults, QStringList()) << window->objectName().toStdString();
    }
}

TEST_F(SeatMapTest, OperatorPaintsATripFromTheGrids)
{
    store.addSeat(today, 120, 9, 3, QStringLiteral("satildi"), QStringLiteral("kadin"));
    store.addSeat(today, 120, 9, 14, QStringLiteral("siparis"), QStringLiteral("erkek"));
    store.addSeat(today, 300, 7, 15, QStringLiteral("satildi"), QStringLiteral("erkek"));
    QStringList items;
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        ASSERT_TRUE(QTest::qWaitFor([] { return Datamod->nere->Active(); }));
        // Must be set up before the Enter below, since that key is what opens the chooser.
        onNextShow(sefer, [&] {
            for (int i = 0; i < tripBox()->count(); ++i)
                items << tripBox()->itemText(i);
            // Index 1 is trip 9, the one with seats 3 and 14. Index 0 is trip 7, which has no
            // records on this line.
            tripBox()->setCurrentIndex(1);
            press(sefer, "tamam");
        });
        QTest::keyClick(destinationGrid(), Qt::Key_Return);
    });
    EXPECT_EQ(items, (QStringList{"7", "9"}));
    EXPECT_EQ(forms::tag(seat(3)), 2);
    EXPECT_EQ(forms::tag(seat(14)), 3);
    EXPECT_EQ(forms::tag(seat(15)), 0);
    EXPECT_EQ(labelText("Label3"), QStringLiteral("2"));
    // 46 seats less the 2 records of the trip make 44.
    EXPECT_EQ(labelText("Label5"), QStringLiteral("44"));
}

TEST_F(SeatMapTest, ABranchWithoutLinesStillOpensTheChooserWhichHasNoTrips)
{
    QStringList textsInChooser;
    // Starts at -1 so that an action that never ran cannot pass for a chooser with 0 items.
    int comboItems = -1;
    int chooserLeftOpen = 0;
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        ASSERT_TRUE(QTest::qWaitFor([] { return Datamod->nere->Active(); }));
        dbc::DBGrid *origin = originGrid();
        QTest::mouseClick(origin->viewport(), Qt::LeftButton, {},
                          origin->visualRect(origin->model()->index(2, 0)).center());
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Sivas"));
        EXPECT_EQ(destinationGrid()->model()->rowCount(), 0);
        onNextShow(
            sefer,
            [&] {
                comboItems = tripBox()->count();
                // Taken before the button is pressed, so it holds only what opening the chooser
                // brought up and not the conversion error that follows.
                textsInChooser = dialogs->texts();
                press(sefer, "tamam");
            },
            &chooserLeftOpen);
        // The focus is still in the origin grid after the click, where Enter opens nothing. The
        // destination grid takes the key even without a row.
        destinationGrid()->setFocus();
        QTest::keyClick(destinationGrid(), Qt::Key_Return);
    });
    EXPECT_EQ(comboItems, 0);
    EXPECT_EQ(textsInChooser, QStringList{"Bu hattın seferi yoktur"});
    EXPECT_EQ(chooserLeftOpen, 1); // the conversion error keeps it open
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList{"'' is not a valid integer value"});
}

TEST_F(SeatMapTest, ChooserListsTheTripsOfTheCurrentLineOnly)
{
    struct Case
    {
        const char *branch;
        int hat;
        QStringList items;
        QStringList messages;
    };
    // Trip 55 stands before 7, so the list is not in numeric order. The last line gets neither
    // items nor a message, so an empty list alone does not bring the message up.
    const Case cases[] = {
        {"Tokat", 120, {"7", "9"}, {}},
        {"Ankara", 300, {"55", "7"}, {}},
        {"Tokat", 121, {}, {"Bu hattın seferi yoktur"}},
        {"Tokat", 122, {}, {}}, // counted but not stored
    };
    for (const Case &c : cases) {
        chooseLine(QString::fromLatin1(c.branch), c.hat);
        // Clears the record of the cases before, so that each case is compared with its own
        // messages only.
        dialogs->shown.clear();
        QStringList items;
        QString text;
        showAndDo(sefer, [&] {
            for (int i = 0; i < tripBox()->count(); ++i)
                items << tripBox()->itemText(i);
            text = tripBox()->currentText();
        });
        EXPECT_EQ(items, c.items) << c.hat;
        // The first item is preselected. For a list without items value(0) gives a default string,
        // where indexing would be out of range.
        EXPECT_EQ(text, c.items.value(0)) << c.hat;
        EXPECT_EQ(dialogs->texts(), c.messages) << c.hat;
        // Filling the list leaves this table at its end in each case, also when no trip of the
        // line was found. Code that uses the table afterwards must position it again.
        EXPECT_TRUE(Datamod->Stable->Eof());
    }
}

TEST_F(SeatMapTest, SaatGunTellsWhenTheTripLeaves)
{
    struct Case
    {
        int hat;
        const char *typed;
        QStringList messages;
        QStringList errors;
    };
    const Case cases[] = {
        {120, "9", {"saat  :13:30:00  pazartesi  günü"}, {}},
        {120, "7", {"saat  :08:00:00  pazartesi  günü"}, {}},
        {300, "7", {"saat  :06:45:00  cuma  günü"}, {}},
        {120, "55", {}, {}},
        {120, "x", {}, {"'x' is not a valid integer value"}},
    };
    for (const Case &c : cases) {
        chooseLine(c.hat == 300 ? QStringLiteral("Ankara") : QStringLiteral("Tokat"), c.hat);
        dialogs->shown.clear();
        // showAndDo tells whether the window was still open after the action; this button must
        // leave it open, even after an error.
        const bool open = showAndDo(sefer, [&] {
            tripBox()->setEditText(QString::fromLatin1(c.typed));
            press(sefer, "BitBtn1");
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(dialogs->texts(Kind::Message), c.messages) << c.typed;
        EXPECT_EQ(dialogs->texts(Kind::Error), c.errors) << c.typed;
    }
}

TEST_F(SeatMapTest, ListeDoesNothingAndIptalClosesWithoutPainting)
{
    store.addSeat(today, 120, 7, 4);
    chooseLine(QStringLiteral("Tokat"), 120);
    EXPECT_TRUE(showAndDo(sefer, [] { press(sefer, "BitBtn2"); }));
    EXPECT_FALSE(showAndDo(sefer, [] { press(sefer, "iptal"); }));
    // Trip 7 has a record for seat 4, so a cancel that painted after all would show here, in the
    // codes and in the count.
    EXPECT_FALSE(Datamod->sefer->Active());
    EXPECT_EQ(codes(), std::vector<int>(46, 0));
    EXPECT_EQ(labelText("Label3"), QString());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(SeatMapTest, ANumberThatIsNoNumberLeavesThePicturesButClosesTheSeats)
{
    store.addSeat(today, 120, 7, 4);
    chooseLine(QStringLiteral("Tokat"), 120);
    int opened = 0;
    auto spy = QObject::connect(koltuk, &forms::Form::activated, koltuk, [&] {
        ++opened;
        koltuk->Close();
    });
    // The painting is done while the window is up, because showing the window empties the seats
    // and the click below needs a painted one.
    showAndDo(formgor, [] {
        paint(QStringLiteral("7"));
        ASSERT_EQ(forms::tag(seat(4)), 1);
        // The chooser stays open, as the number cannot be converted. The query is closed by then,
        // while seat 4 and the count of 1 remain from trip 7.
        EXPECT_TRUE(paint(QStringLiteral("7a")));
        EXPECT_EQ(forms::tag(seat(4)), 1);
        EXPECT_EQ(labelText("Label3"), QStringLiteral("1"));
        EXPECT_FALSE(Datamod->sefer->Active());
        // The painted seat now points at a closed query.
        QTest::mouseClick(seat(4), Qt::LeftButton);
    });
    QObject::disconnect(spy);
    // The click fails on the closed query before the record view comes up.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dialogs->texts(Kind::Error),
              (QStringList{"'7a' is not a valid integer value",
                           "Cannot perform this operation on a closed dataset"}));
}

// A copy of the pictures in a directory of the test's own, the program pointed at it.
class MissingPictureTest : public TirvanaTest
{
protected:
    void SetUp() override
    {
        // Saved before the first ASSERT: when SetUp fails, TearDown still runs and needs the old
        // value to restore.
        m_old = qgetenv("TIRVANA_PICTURES");
        const QDir source(seatPictureDirectory());
        for (const char *name :
             {"bos.png", "erkek.png", "kadin.png", "esiparis.png", "ksiparis.png"})
            ASSERT_TRUE(QFile::copy(source.filePath(QString::fromLatin1(name)),
                                    dir.filePath(QString::fromLatin1(name))))
                << name;
        // The forms are not created here. Each test calls createForms() itself, so it can remove a
        // picture before or after start-up.
        qputenv("TIRVANA_PICTURES", dir.path().toUtf8());
    }
    void TearDown() override
    {
        // The program goes first, while the variable and the directory it was started with still
        // exist.
        app.reset();
        // A null value means that the variable was not set at all, so it is removed again; a
        // variable set to nothing is put back as it was.
        if (m_old.isNull())
            qunsetenv("TIRVANA_PICTURES");
        else
            qputenv("TIRVANA_PICTURES", m_old);
    }

    // Removes itself and the copies with the fixture, so a deleted picture never touches the
    // source directory.
    QTemporaryDir dir;

private:
    QByteArray m_old;
};

TEST_F(MissingPictureTest, AtCreationTheErrorNamesTheFileAndStartUpGoesOn)
{
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("kadin.png"))));
    createForms();
    EXPECT_EQ(dialogs->texts(Kind::Error),
              QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory")
                              .arg(dir.filePath(QStringLiteral("kadin.png")))});
    // The path is set even though the file cannot be opened.
    EXPECT_EQ(resim_kadin, dir.filePath(QStringLiteral("kadin.png")));
    EXPECT_EQ(app->forms().size(), 15u);
    ASSERT_NE(Datamod, nullptr);
    // The seats got theirs; the legend stopped at the missing picture.
    EXPECT_TRUE(shows(seat(46), resim_bos));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g1")), resim_erkek));
    // In a full legend g2 shows the esiparis picture. It is still the empty seat here, so the
    // legend reaches kadin.png before it gets to g2.
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g2")), resim_bos));
}

TEST_F(MissingPictureTest, WhilePaintingTheCountsStayAndTheChooserStaysOpen)
{
    store.exec({QStringLiteral("INSERT INTO sube VALUES ('Tokat', NULL, '', '', '')"),
                QStringLiteral(
                    "INSERT INTO hatlar VALUES ('Tokat', 120, 'Ankara', 'cuma', 1, '', 1)")});
    store.addSeat(today, 120, 7, 4);
    createForms();
    ASSERT_TRUE(dialogs->shown.empty());
    // No grid is shown in this test to choose a branch, so the query is given one by hand. The new
    // parameter takes effect when the query is opened again.
    Datamod->nere->Close();
    Datamod->nere->Params()[0].setAsString(QStringLiteral("Tokat"));
    Datamod->nere->Open();
    // Removed only now, after start-up has loaded the pictures without an error, so that the
    // failure falls on the painting.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("esiparis.png"))));
    const bool open = showAndDo(sefer, [] {
        tripBox()->setEditText(QStringLiteral("7"));
        press(sefer, "tamam");
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(dialogs->texts(Kind::Error),
              QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory")
                              .arg(dir.filePath(QStringLiteral("esiparis.png")))});
    // The record of seat 4 by itself needs only the erkek picture, as the code 1 in the tests
    // above shows. The missing esiparis.png still stops the painting before the seat or the count
    // is set.
    EXPECT_EQ(forms::tag(seat(4)), 0);
    EXPECT_EQ(labelText("Label3"), QString());
}

} // namespace

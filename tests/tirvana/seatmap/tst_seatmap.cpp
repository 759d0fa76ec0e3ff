// The seat map: where seats and legend stand, the pictures and counts a trip paints, a seat's
// record.

#include "seatmapfixture.h"

namespace {

TEST_F(SeatMapTest, SeatsAndLegendStandWhereTheOperatorExpectsThem)
{
    const std::pair<forms::Form *, QSize> windows[] = {
        {formgor, {371, 419}}, {sefer, {287, 95}}, {koltuk, {354, 312}}};
    for (const auto &[window, size] : windows) {
        EXPECT_EQ(window->size(), size);
        // Equal minimum and maximum sizes mean that the window cannot be resized, which keeps the
        // fixed positions below valid.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    }
    EXPECT_EQ(originGrid()->geometry(), QRect(0, 8, 145, 169));
    EXPECT_EQ(destinationGrid()->geometry(), QRect(0, 184, 145, 169));
    // The left edges are 32 apart within a pair and 104 between the pairs, which leaves the gap
    // down the middle.
    const int lefts[] = {16, 48, 152, 184};
    int n = 1;
    for (int row = 1; row <= 12; ++row) {
        // The number runs on across the rows. Six rows of four end at 24, row 7 has only 25 and 26
        // in the left pair, and row 8 starts with 27.
        for (int column = 0; column < (row == 7 ? 2 : 4); ++column, ++n) {
            const QLabel *image = seat(n);
            ASSERT_NE(image, nullptr);
            // Rows are 24 apart from 16 down, so row 7 stands at 16 + 24 * 6 = 160.
            EXPECT_EQ(image->geometry(), QRect(lefts[column], 16 + 24 * (row - 1), 17, 17))
                << "m" << n;
            EXPECT_EQ(image->parentWidget()->objectName(), QStringLiteral("GroupBox1"));
        }
    }
    // Eleven rows of four and one of two make 46 seats, and the counter ends one past the last.
    EXPECT_EQ(n, 47);
    // Other tests use seat numbers outside 1 to 46 as seats without an image, which holds only
    // while these names do not exist.
    EXPECT_EQ(formgor->findChild<QLabel *>(QStringLiteral("m47")), nullptr);
    EXPECT_EQ(formgor->findChild<QLabel *>(QStringLiteral("m0")), nullptr);
    EXPECT_EQ(labelText("Label16"), QStringLiteral("25 26"));
    EXPECT_EQ(labelText("Label10"), QStringLiteral("9  10----11 12"));
    for (const char *g : {"g1", "g2", "g3", "g4", "g5"})
        EXPECT_EQ(child<QLabel>(formgor, QString::fromLatin1(g))->size(), QSize(25, 17));
    const auto title = [](dbc::DBGrid *grid) {
        return grid->model()->headerData(0, Qt::Horizontal).toString();
    };
    EXPECT_EQ(title(originGrid()), QStringLiteral("Nereden"));
    EXPECT_EQ(title(destinationGrid()), QStringLiteral("Nereye"));
}

TEST_F(SeatMapTest, TheFivePicturesAreDistinctSeats)
{
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
    const QStringList paths = {resim_bos, resim_erkek, resim_kadin, resim_esiparis, resim_ksiparis};
    QList<QImage> images;
    for (const QString &path : paths) {
        const QImage image(path);
        // An image that failed to load must stop the test here, or the comparison below would be
        // between missing pictures.
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(17, 17)) << path.toStdString();
        images << argb(image);
    }
    // Compares each pair once, 10 pairs for the five pictures. Two equal ones would make two
    // states look the same to the operator.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    // The legend shows its own pictures, every seat the empty one.
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g1")), resim_erkek));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g2")), resim_esiparis));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g3")), resim_kadin));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g4")), resim_ksiparis));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g5")), resim_bos));
    for (int n = 1; n <= 46; ++n)
        EXPECT_TRUE(shows(seat(n), resim_bos)) << n;
}

// One record and what it must make of its seat: the code kept as the image's tag, and the picture.
// The picture is a pointer to the program's own path variable, read only when it is compared.
struct RuleCase
{
    const char *durum;
    const char *cins;
    int code;
    QString *picture;
};

TEST_F(SeatMapTest, PaintingRuleMapsStateAndPassengerToAPicture)
{
    // Only the exact words count. Under satildi, kadin gives 2 and anything else 1, so Kadin with
    // a capital is painted as erkek; under siparis the codes are 4 and 3 in the same way. Any
    // other state, Satildi included, leaves the seat empty with code 0.
    const RuleCase cases[] = {
        {"satildi", "kadin", 2, &resim_kadin},    {"satildi", "erkek", 1, &resim_erkek},
        {"satildi", "", 1, &resim_erkek},         {"satildi", "Kadin", 1, &resim_erkek},
        {"siparis", "kadin", 4, &resim_ksiparis}, {"siparis", "erkek", 3, &resim_esiparis},
        {"siparis", "KADIN", 3, &resim_esiparis}, {"Satildi", "kadin", 0, &resim_bos},
        {"iptal", "erkek", 0, &resim_bos},
    };
    int n = 0;
    // Each case gets its own seat, 1 to 9 in the order of the table, and the second loop counts
    // the same way to find it again.
    for (const RuleCase &c : cases)
        store.addSeat(today, 120, 7, ++n, QString::fromLatin1(c.durum),
                      QString::fromLatin1(c.cins));
    chooseLine(QStringLiteral("Tokat"), 120);
    EXPECT_FALSE(paint(QStringLiteral("7")));
    n = 0;
    for (const RuleCase &c : cases) {
        ++n;
        EXPECT_EQ(forms::tag(seat(n)), c.code) << c.durum << "/" << c.cins;
        EXPECT_TRUE(shows(seat(n), *c.picture)) << c.durum << "/" << c.cins;
    }
    // Every record counts as filled, whatever it says.
    EXPECT_EQ(labelText("Label3"), QString::number(n));
    // All 9 records count, also the two whose seats stay empty in the picture, so 46 - 9 = 37 are
    // reported as free.
    EXPECT_EQ(labelText("Label5"), QString::number(46 - n));
    EXPECT_TRUE(Datamod->sefer->Active());
    EXPECT_TRUE(dialogs->shown.empty());
}

// The records of one trip, the two counts they must give and the seats that must be painted. The
// counts go by records and the picture by seats, so the two can differ.
struct CountCase
{
    const char *name;
    std::vector<std::pair<int, const char *>> records; // seat, durum
    const char *filled;
    const char *empty;
    std::vector<int> painted;
};

TEST_F(SeatMapTest, CountsFollowTheRecordsOfTheTrip)
{
    std::vector<std::pair<int, const char *>> crowd;
    // The seat numbers wrap round: record 46 takes seat 46, record 47 seat 1 and record 50 seat 4.
    // Every seat is painted, 50 are counted as filled and 46 - 50 = -4 as empty.
    for (int k = 1; k <= 50; ++k)
        crowd.push_back({(k - 1) % 46 + 1, "satildi"});
    std::vector<int> all(46);
    for (int k = 0; k < 46; ++k)
        all[size_t(k)] = k + 1;
    const std::vector<CountCase> cases = {
        {"no records", {}, "0", "46", {}},
        {"sold and reserved",
         {{3, "satildi"}, {4, "siparis"}, {40, "satildi"}}, "3", "43", {3, 4, 40}},
        {"seat numbers without an image",
         {{0, "satildi"}, {47, "siparis"}, {5, "satildi"}}, "3", "43", {5}},
        {"two records for one seat", {{8, "siparis"}, {8, "satildi"}}, "2", "44", {8}},
        {"more than 46 records", crowd, "50", "-4", all},
    };
    chooseLine(QStringLiteral("Tokat"), 120);
    int trip = 1000;
    for (const CountCase &c : cases) {
        // A trip number of its own for each case keeps the records stored for earlier cases out of
        // the counts.
        ++trip;
        // Within this loop koltuk is the seat number and hides the form of the same name.
        for (const auto &[koltuk, durum] : c.records)
            store.addSeat(today, 120, trip, koltuk, QString::fromLatin1(durum));
        // A record of another line with the same trip number is no seat of this trip.
        store.addSeat(today, 300, trip, 20, QStringLiteral("satildi"));
        EXPECT_FALSE(paint(QString::number(trip))) << c.name;
        EXPECT_EQ(labelText("Label3"), QString::fromLatin1(c.filled)) << c.name;
        EXPECT_EQ(labelText("Label5"), QString::fromLatin1(c.empty)) << c.name;
        std::vector<int> painted;
        for (int n = 1; n <= 46; ++n)
            if (forms::tag(seat(n)) != 0)
                painted.push_back(n);
        EXPECT_EQ(painted, c.painted) << c.name;
    }
    // The later record of a seat decides its picture.
    ++trip;
    store.addSeat(today, 120, trip, 8, QStringLiteral("siparis"), QStringLiteral("erkek"));
    store.addSeat(today, 120, trip, 8, QStringLiteral("satildi"), QStringLiteral("kadin"));
    paint(QString::number(trip));
    // Code 2 comes from the second record, satildi and kadin; the siparis stored first would have
    // given 3.
    EXPECT_EQ(forms::tag(seat(8)), 2);
    EXPECT_TRUE(shows(seat(8), resim_kadin));
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, RenkataPaintsOnlyTheNamedImageAndBosKeepsTheCode)
{
    formgor->renkata(QStringLiteral("m5"), resim_ksiparis);
    // The code follows from the picture that is passed: ksiparis gives 4, the same code that a
    // reserved seat of a kadin gets.
    EXPECT_EQ(forms::tag(seat(5)), 4);
    const std::vector<int> before = codes();
    // The name must match an image exactly. There is no m47, m05 is not read as m5, and M6 differs
    // in case, so none of the three calls changes a code.
    formgor->renkata(QStringLiteral("m47"), resim_erkek);
    formgor->renkata(QStringLiteral("m05"), resim_erkek);
    formgor->renkata(QStringLiteral("M6"), resim_erkek);
    EXPECT_EQ(codes(), before);
    EXPECT_TRUE(shows(seat(6), resim_bos));
    formgor->renkata(QStringLiteral("m5"), resim_bos);
    EXPECT_TRUE(shows(seat(5), resim_bos));
    // Painting the empty picture leaves the old code in place, so after it the tag no longer tells
    // what the seat shows.
    EXPECT_EQ(forms::tag(seat(5)), 4);
    // A legend image painted by name gets its own picture back.
    formgor->renkata(QStringLiteral("g1"), resim_kadin);
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g1")), resim_erkek));
}

TEST_F(SeatMapTest, ClickOnAnEmptySeatSaysSoAndOpensNothing)
{
    int opened = 0;
    auto spy = QObject::connect(koltuk, &forms::Form::activated, koltuk, [&] {
        ++opened;
        koltuk->Close();
    });
    showAndDo(formgor, [] {
        QTest::mouseClick(seat(1), Qt::LeftButton);
        QTest::mouseClick(seat(2), Qt::LeftButton);
    });
    QObject::disconnect(spy);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dialogs->texts(Kind::Message),
              (QStringList{"Bu koltuk boştur", "Bu koltuk boştur"}));
    // An empty seat is told from its own state: no query is open here, yet no error about a closed
    // one comes up.
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(SeatMapTest, ClickOnAPaintedSeatShowsItsRecordForEverySeat)
{
    // A day below 10 and a month below 10 show that the date format pads the month but not the
    // day: 9.03.2026.
    const QDate day(2026, 3, 9);
    // The first and the last seat, both seats of the short row 7, and seat 2 as the only kadin
    // among them.
    const int seats[] = {1, 2, 3, 25, 26, 46};
    for (int n : seats)
        store.addSeat(day, 120, 9, n, n % 2 ? QStringLiteral("satildi") : QStringLiteral("siparis"),
                n == 2 ? QStringLiteral("kadin") : QStringLiteral("erkek"));
    chooseLine(QStringLiteral("Tokat"), 120);
    showAndDo(formgor, [&] {
        paint(QStringLiteral("9"));
        for (int n : seats) {
            QStringList shown;
            // Must be set up before the click that opens the record view. The seven fields are
            // read while it is up, in the order of the list below.
            onNextShow(koltuk, [&] {
                for (int e = 1; e <= 7; ++e)
                    shown << editText(e);
            });
            QTest::mouseClick(seat(n), Qt::LeftButton);
            const QStringList expected = {
                day.toString(QStringLiteral("d.MM.yyyy")), // the tests' Turkish short date
                n % 2 ? QStringLiteral("satildi") : QStringLiteral("siparis"),
                QStringLiteral("Tokat"),
                n == 2 ? QStringLiteral("kadin") : QStringLiteral("erkek"), QString::number(n),
                QStringLiteral("120"), QStringLiteral("9")};
            EXPECT_EQ(shown, expected) << "m" << n;
            // The view leaves the query on the clicked seat.
            EXPECT_EQ(Datamod->seferKoltuk->AsInteger(), n);
        }
    });
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, TheRecordViewRefusesTyping)
{
    store.addSeat(today, 120, 7, 12, QStringLiteral("satildi"), QStringLiteral("kadin"));
    chooseLine(QStringLiteral("Tokat"), 120);
    paint(QStringLiteral("7"));
    // Puts the query on the record of seat 12, so that the fields hold texts that typing could
    // change.
    formgor->koltukgoster(QStringLiteral("m12"));
    showAndDo(koltuk, [] {
        ASSERT_TRUE(waitActive(koltuk));
        for (int e = 1; e <= 7; ++e) {
            auto *edit = child<dbc::DBEdit>(koltuk, QStringLiteral("DBEdit%1").arg(e));
            const QString before = edit->text();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_X);
            QTest::keyClick(edit, Qt::Key_Backspace);
            EXPECT_EQ(edit->text(), before) << e;
        }
    });
    // An edit that put the same text back would pass the comparison above, but it would have taken
    // the query out of Browse.
    EXPECT_EQ(Datamod->sefer->State(), db::DataSetState::Browse);
    // Read from the database itself and not through the program's query, to show that nothing was
    // written.
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT Durum, Cins, Koltuk FROM durum"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("satildi"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("kadin"));
    EXPECT_EQ(q.value(2).toInt(), 12);
    // Releases the statement, so that it does not stay active on the test's database.
    q.finish();
}

TEST_F(SeatMapTest, ReopeningEmptiesTheSeatsButKeepsTheCounts)
{
    store.addSeat(today, 120, 7, 4, QStringLiteral("satildi"), QStringLiteral("kadin"));
    store.addSeat(today, 120, 7, 5, QStringLiteral("siparis"));
    chooseLine(QStringLiteral("Tokat"), 120);
    paint(QStringLiteral("7"));
    ASSERT_EQ(forms::tag(seat(4)), 2);
    // Nothing is done in the window: showing it is enough to empty the seats. The legend and both
    // counts must survive.
    showAndDo(formgor, [] {});
    EXPECT_EQ(codes(), std::vector<int>(46, 0));
    EXPECT_TRUE(shows(seat(4), resim_bos));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g3")), resim_kadin));
    EXPECT_EQ(labelText("Label3"), QStringLiteral("2"));
    EXPECT_EQ(labelText("Label5"), QStringLiteral("44"));
}

} // namespace

#include "tirvana/tirvanafixture.h"

#include "helpers/printers.h"
#include "helpers/windowcheck.h"

#include "Tirvana/Tirvana.h"
#include "Tirvana/data/Dataunit.h"
#include "Tirvana/seatmap/gor.h"
#include "Tirvana/seatmap/koltukunit.h"
#include "Tirvana/seatmap/seferno.h"

#include "platform/dbcontrols/dbedit.h"
#include "platform/dbcontrols/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using Kind = forms::ScriptedDialogs::Kind;

namespace {

template<typename T = QWidget>
T *child(QObject *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

QLabel *seat(int n) { return child<QLabel>(formgor, QStringLiteral("m%1").arg(n)); }
dbc::DBGrid *originGrid() { return child<dbc::DBGrid>(formgor, QStringLiteral("DBGrid2")); }
dbc::DBGrid *destinationGrid() { return child<dbc::DBGrid>(formgor, QStringLiteral("DBGrid1")); }
QComboBox *tripBox() { return child<QComboBox>(sefer, QStringLiteral("no")); }
QString labelText(const char *name)
{
    return child<QLabel>(formgor, QString::fromLatin1(name))->text();
}
QString editText(int n)
{
    return child<dbc::DBEdit>(koltuk, QStringLiteral("DBEdit%1").arg(n))->text();
}
void press(forms::Form *form, const char *button)
{
    child<QPushButton>(form, QString::fromLatin1(button))->click();
}

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Whether the image shows the picture of that file as it is on disk now.
bool shows(const QLabel *image, const QString &path)
{
    const QImage file(path);
    return !file.isNull() && argb(image->pixmap().toImage()) == argb(file);
}

QStringList gridColumn(dbc::DBGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 0).data().toString();
    return out;
}

// Runs work once the form's next showing is activated; a form that work leaves open is
// closed, and counted in *leftOpen.
void onNextShow(forms::Form *form, std::function<void()> work, int *leftOpen = nullptr)
{
    QObject::connect(
        form, &forms::Form::activated, form,
        [form, work, leftOpen] {
            work();
            if (form->isVisible()) {
                if (leftOpen)
                    ++*leftOpen;
                form->Close();
            }
        },
        Qt::SingleShotConnection);
}

// Shows the form modally with work run inside; returns whether work left it open.
bool showAndDo(forms::Form *form, std::function<void()> work)
{
    int leftOpen = 0;
    onNextShow(form, std::move(work), &leftOpen);
    form->ShowModal();
    return leftOpen > 0;
}

bool waitActive(QWidget *window)
{
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

class SeatMapTest : public TirvanaTest
{
protected:
    void SetUp() override
    {
        for (const char *branch : {"Tokat", "Ankara", "Sivas"})
            store.db()
                .exec(QStringLiteral("INSERT INTO sube VALUES (?, NULL, '', '', '')"),
                      {QString::fromUtf8(branch)})
                .finish();
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 2);
        addLine(QStringLiteral("Tokat"), 121, QStringLiteral("İzmir"), 0);
        addLine(QStringLiteral("Ankara"), 300, QStringLiteral("Tokat"), 2);
        addLine(QStringLiteral("Tokat"), 122, QStringLiteral("Sivas"), 1); // counted, none stored
        addTrip(7, QStringLiteral("pazartesi"), 120, QStringLiteral("08:00:00"));
        addTrip(55, QStringLiteral("cuma"), 300, QStringLiteral("21:15:00"));
        addTrip(9, QStringLiteral("pazartesi"), 120, QStringLiteral("13:30:00"));
        addTrip(7, QStringLiteral("cuma"), 300, QStringLiteral("06:45:00"));
        createForms();
    }

    void addLine(const QString &from, int hat, const QString &to, int trips)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO hatlar VALUES (?,?,?,?,?,?,?)"),
                  {from, hat, to, QStringLiteral("pazartesi"), trips, QString(), 450})
            .finish();
    }

    void addTrip(int no, const QString &day, int hat, const QString &time)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO sefer VALUES (?,?,?,?,?,?,?,?)"),
                  {no, day, QStringLiteral("Kelkit"), hat, QStringLiteral("6 saat"), time,
                   QString(), QString()})
            .finish();
    }

    // The line the destination grid would stand on.
    static void chooseLine(const QString &branch, int hat)
    {
        ASSERT_TRUE(Datamod->sube->Locate(QStringLiteral("Sube_adi"), branch));
        Datamod->nere->Close();
        Datamod->nere->Params()[0].setAsString(branch);
        Datamod->nere->Open();
        ASSERT_TRUE(Datamod->nere->Locate(QStringLiteral("Hat_no"), hat));
    }

    // The chooser with the trip number typed and "&Tamam" pressed; true when it stayed open.
    static bool paint(const QString &trip)
    {
        return showAndDo(sefer, [trip] {
            tripBox()->setEditText(trip);
            press(sefer, "tamam");
        });
    }

    static std::vector<int> codes()
    {
        std::vector<int> out;
        for (int n = 1; n <= 46; ++n)
            out.push_back(forms::tag(seat(n)));
        return out;
    }
};

TEST_F(SeatMapTest, SeatsAndLegendStandWhereTheOperatorExpectsThem)
{
    const std::pair<forms::Form *, QSize> windows[] = {
        {formgor, {371, 419}}, {sefer, {287, 95}}, {koltuk, {354, 312}}};
    for (const auto &[window, size] : windows) {
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    }
    EXPECT_EQ(originGrid()->geometry(), QRect(0, 8, 145, 169));
    EXPECT_EQ(destinationGrid()->geometry(), QRect(0, 184, 145, 169));
    const int lefts[] = {16, 48, 152, 184};
    int n = 1;
    for (int row = 1; row <= 12; ++row) {
        for (int column = 0; column < (row == 7 ? 2 : 4); ++column, ++n) {
            const QLabel *image = seat(n);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->geometry(), QRect(lefts[column], 16 + 24 * (row - 1), 17, 17))
                << "m" << n;
            EXPECT_EQ(image->parentWidget()->objectName(), QStringLiteral("GroupBox1"));
        }
    }
    EXPECT_EQ(n, 47);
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
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(17, 17)) << path.toStdString();
        images << argb(image);
    }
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

struct RuleCase
{
    const char *durum;
    const char *cins;
    int code;
    QString *picture;
};

TEST_F(SeatMapTest, PaintingRuleMapsStateAndPassengerToAPicture)
{
    const RuleCase cases[] = {
        {"satildi", "kadin", 2, &resim_kadin},    {"satildi", "erkek", 1, &resim_erkek},
        {"satildi", "", 1, &resim_erkek},         {"satildi", "Kadin", 1, &resim_erkek},
        {"siparis", "kadin", 4, &resim_ksiparis}, {"siparis", "erkek", 3, &resim_esiparis},
        {"siparis", "KADIN", 3, &resim_esiparis}, {"Satildi", "kadin", 0, &resim_bos},
        {"iptal", "erkek", 0, &resim_bos},
    };
    int n = 0;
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
    EXPECT_EQ(labelText("Label5"), QString::number(46 - n));
    EXPECT_TRUE(Datamod->sefer->Active());
    EXPECT_TRUE(dialogs->shown.empty());
}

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
        ++trip;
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
    EXPECT_EQ(forms::tag(seat(8)), 2);
    EXPECT_TRUE(shows(seat(8), resim_kadin));
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, RenkataPaintsOnlyTheNamedImageAndBosKeepsTheCode)
{
    formgor->renkata(QStringLiteral("m5"), resim_ksiparis);
    EXPECT_EQ(forms::tag(seat(5)), 4);
    const std::vector<int> before = codes();
    formgor->renkata(QStringLiteral("m47"), resim_erkek);
    formgor->renkata(QStringLiteral("m05"), resim_erkek);
    formgor->renkata(QStringLiteral("M6"), resim_erkek);
    EXPECT_EQ(codes(), before);
    EXPECT_TRUE(shows(seat(6), resim_bos));
    formgor->renkata(QStringLiteral("m5"), resim_bos);
    EXPECT_TRUE(shows(seat(5), resim_bos));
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
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(SeatMapTest, ClickOnAPaintedSeatShowsItsRecordForEverySeat)
{
    const QDate day(2026, 3, 9);
    const int seats[] = {1, 2, 3, 25, 26, 46};
    for (int n : seats)
        store.addSeat(day, 120, 9, n, n % 2 ? QStringLiteral("satildi") : QStringLiteral("siparis"),
                n == 2 ? QStringLiteral("kadin") : QStringLiteral("erkek"));
    chooseLine(QStringLiteral("Tokat"), 120);
    showAndDo(formgor, [&] {
        paint(QStringLiteral("9"));
        for (int n : seats) {
            QStringList shown;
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
    EXPECT_EQ(Datamod->sefer->State(), db::DataSetState::Browse);
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT Durum, Cins, Koltuk FROM durum"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("satildi"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("kadin"));
    EXPECT_EQ(q.value(2).toInt(), 12);
    q.finish();
}

TEST_F(SeatMapTest, ReopeningEmptiesTheSeatsButKeepsTheCounts)
{
    store.addSeat(today, 120, 7, 4, QStringLiteral("satildi"), QStringLiteral("kadin"));
    store.addSeat(today, 120, 7, 5, QStringLiteral("siparis"));
    chooseLine(QStringLiteral("Tokat"), 120);
    paint(QStringLiteral("7"));
    ASSERT_EQ(forms::tag(seat(4)), 2);
    showAndDo(formgor, [] {});
    EXPECT_EQ(codes(), std::vector<int>(46, 0));
    EXPECT_TRUE(shows(seat(4), resim_bos));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g3")), resim_kadin));
    EXPECT_EQ(labelText("Label3"), QStringLiteral("2"));
    EXPECT_EQ(labelText("Label5"), QStringLiteral("44"));
}

TEST_F(SeatMapTest, OriginGridRefreshesTheDestinationsAndKeysMoveBetweenGrids)
{
    int chooserOpened = 0;
    auto spy = QObject::connect(sefer, &forms::Form::activated, sefer, [&] {
        ++chooserOpened;
        sefer->Close();
    });
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        // The focus goes to the origin grid, and the destinations follow its branch.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == originGrid(); }));
        ASSERT_TRUE(QTest::qWaitFor([] { return Datamod->nere->Active(); }));
        EXPECT_EQ(gridColumn(originGrid()), (QStringList{"Tokat", "Ankara", "Sivas"}));
        EXPECT_EQ(gridColumn(destinationGrid()), (QStringList{"Ankara", "İzmir", "Sivas"}));

        // A click on another branch.
        dbc::DBGrid *origin = originGrid();
        QTest::mouseClick(origin->viewport(), Qt::LeftButton, {},
                          origin->visualRect(origin->model()->index(1, 0)).center());
        EXPECT_EQ(gridColumn(destinationGrid()), QStringList{"Tokat"});
        // A key moving to the next branch: released, it refreshes.
        QTest::keyClick(origin, Qt::Key_Down);
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Sivas"));
        EXPECT_EQ(gridColumn(destinationGrid()), QStringList());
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
        QTest::keyClick(origin, Qt::Key_Tab);

        // Enter or a click in the destination grid opens the chooser.
        QTest::keyClick(destinationGrid(), Qt::Key_Return);
        EXPECT_EQ(chooserOpened, 1);
        dbc::DBGrid *destination = destinationGrid();
        QTest::mouseClick(destination->viewport(), Qt::LeftButton, {},
                          destination->visualRect(destination->model()->index(0, 0)).center());
        EXPECT_EQ(chooserOpened, 2);
    });
    QObject::disconnect(spy);
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SeatMapTest, TabWhileACellIsEditedGoesToTheDestinationGrid)
{
    showAndDo(formgor, [&] {
        ASSERT_TRUE(waitActive(formgor));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == originGrid(); }));
        dbc::DBGrid *origin = originGrid();
        QTest::keyClick(origin, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(origin->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), destinationGrid());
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
        for (const auto &[row, branch, lines] :
             {std::tuple{1, "Ankara", QStringList{"Tokat"}}, std::tuple{2, "Sivas", QStringList()}}) {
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
    store.addSeat(today, 300, 55, 4);
    chooseLine(QStringLiteral("Ankara"), 300);
    QString typed;
    showAndDo(sefer, [&] {
        ASSERT_EQ(tripBox()->count(), 2);
        QLineEdit *edit = tripBox()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_5);
        typed = tripBox()->currentText();
        QTest::keyClick(edit, Qt::Key_Return); // neither a new item nor a button
        EXPECT_EQ(tripBox()->count(), 2);
        EXPECT_TRUE(sefer->isVisible());
        press(sefer, "tamam");
    });
    EXPECT_EQ(typed, QStringLiteral("5"));
    EXPECT_EQ(forms::tag(seat(4)), 0); // trip 55 is not painted
    EXPECT_EQ(labelText("Label3"), QStringLiteral("0"));
}

// The seat map finds records in queries with Locate: exact, and case-sensitive in the value
// (not in the field's name), as on a table.
TEST_F(SeatMapTest, LocateOnAQueryIsExactAndCaseSensitive)
{
    chooseLine(QStringLiteral("Tokat"), 122);
    db::Query *lines = Datamod->nere;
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
        EXPECT_EQ(Datamod->nereNereye->AsString(), QString::fromUtf8(c.nereye));
    }
}

TEST_F(SeatMapTest, EveryCaptionIsWholeAndNothingSitsOnAFrameLine)
{
    store.addSeat(today, 120, 7, 3);
    chooseLine(QStringLiteral("Tokat"), 120);
    paint(QStringLiteral("7"));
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
        onNextShow(sefer, [&] {
            for (int i = 0; i < tripBox()->count(); ++i)
                items << tripBox()->itemText(i);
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
    EXPECT_EQ(labelText("Label5"), QStringLiteral("44"));
}

TEST_F(SeatMapTest, ABranchWithoutLinesStillOpensTheChooserWhichHasNoTrips)
{
    QStringList textsInChooser;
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
                textsInChooser = dialogs->texts();
                press(sefer, "tamam");
            },
            &chooserLeftOpen);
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
    const Case cases[] = {
        {"Tokat", 120, {"7", "9"}, {}},
        {"Ankara", 300, {"55", "7"}, {}},
        {"Tokat", 121, {}, {"Bu hattın seferi yoktur"}},
        {"Tokat", 122, {}, {}}, // counted but not stored
    };
    for (const Case &c : cases) {
        chooseLine(QString::fromLatin1(c.branch), c.hat);
        dialogs->shown.clear();
        QStringList items;
        QString text;
        showAndDo(sefer, [&] {
            for (int i = 0; i < tripBox()->count(); ++i)
                items << tripBox()->itemText(i);
            text = tripBox()->currentText();
        });
        EXPECT_EQ(items, c.items) << c.hat;
        EXPECT_EQ(text, c.items.value(0)) << c.hat;
        EXPECT_EQ(dialogs->texts(), c.messages) << c.hat;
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
    showAndDo(formgor, [] {
        paint(QStringLiteral("7"));
        ASSERT_EQ(forms::tag(seat(4)), 1);
        EXPECT_TRUE(paint(QStringLiteral("7a")));
        EXPECT_EQ(forms::tag(seat(4)), 1);
        EXPECT_EQ(labelText("Label3"), QStringLiteral("1"));
        EXPECT_FALSE(Datamod->sefer->Active());
        // The painted seat now points at a closed query.
        QTest::mouseClick(seat(4), Qt::LeftButton);
    });
    QObject::disconnect(spy);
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
        m_old = qgetenv("TIRVANA_PICTURES");
        const QDir source(seatPictureDirectory());
        for (const char *name :
             {"bos.png", "erkek.png", "kadin.png", "esiparis.png", "ksiparis.png"})
            ASSERT_TRUE(QFile::copy(source.filePath(QString::fromLatin1(name)),
                                    dir.filePath(QString::fromLatin1(name))))
                << name;
        qputenv("TIRVANA_PICTURES", dir.path().toUtf8());
    }
    void TearDown() override
    {
        app.reset();
        if (m_old.isNull())
            qunsetenv("TIRVANA_PICTURES");
        else
            qputenv("TIRVANA_PICTURES", m_old);
    }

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
    EXPECT_EQ(resim_kadin, dir.filePath(QStringLiteral("kadin.png")));
    EXPECT_EQ(app->forms().size(), 15u);
    ASSERT_NE(Datamod, nullptr);
    // The seats got theirs; the legend stopped at the missing picture.
    EXPECT_TRUE(shows(seat(46), resim_bos));
    EXPECT_TRUE(shows(child<QLabel>(formgor, QStringLiteral("g1")), resim_erkek));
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
    Datamod->nere->Close();
    Datamod->nere->Params()[0].setAsString(QStringLiteral("Tokat"));
    Datamod->nere->Open();
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("esiparis.png"))));
    const bool open = showAndDo(sefer, [] {
        tripBox()->setEditText(QStringLiteral("7"));
        press(sefer, "tamam");
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(dialogs->texts(Kind::Error),
              QStringList{QStringLiteral("Cannot open file \"%1\". No such file or directory")
                              .arg(dir.filePath(QStringLiteral("esiparis.png")))});
    EXPECT_EQ(forms::tag(seat(4)), 0);
    EXPECT_EQ(labelText("Label3"), QString());
}

} // namespace

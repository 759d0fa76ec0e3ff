/*
 * Drives the seat record view and the ticket finder as a user would, with real key presses and
 * clicks, and compares labels, table cells and produced PDFs with the tickets sold in SetUp. The
 * forms are modal: ShowModal does not return until the form closes, so the work on an open form is
 * hooked to its activated signal beforehand. File, print and error dialogs are scripted; answers
 * are queued before the click and the recorded texts are checked afterwards.
 */
#include "headofficefixture.h"

#include "helpers/windowcheck.h"

#include "Tirvana/Tirvana.h"
#include "Tirvana/data/Dataunit.h"
#include "Tirvana/seatmap/gor.h"
#include "Tirvana/seatmap/koltukunit.h"
#include "Tirvana/seatmap/seferno.h"
#include "Tirvana/shell/veri_isle.h"
#include "Tirvana/tickets/biletbul.h"
#include "ui_biletbul.h"
#include "ui_koltukunit.h"
#include "ui_veri_isle.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using Kind = forms::ScriptedDialogs::Kind;

namespace {

// Runs work once the form's next showing is activated, then closes it if work left it open.
void onNextShow(forms::Form *form, const std::function<void()> &work)
{
    // Single-shot, because a form can be activated again, for example when a dialog over it
    // closes, and the work must not run twice. The closing afterwards lets ShowModal return.
    QObject::connect(
        form, &forms::Form::activated, form,
        [form, work] {
            work();
            if (form->isVisible())
                form->Close();
        },
        Qt::SingleShotConnection);
}

void showAndDo(forms::Form *form, const std::function<void()> &work)
{
    // Must come before ShowModal, which blocks until the form is closed.
    onNextShow(form, work);
    form->ShowModal();
}

QStringList column(QTableWidget *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, c)->text();
    return out;
}

} // namespace

class TicketWindowsTest : public HeadOfficeTest
{
protected:
    // The rows go in before createForms, so the forms find them when they are made. The tickets
    // differ on purpose: Turkish ID, no ID but reserved, the same person again from another
    // branch, and a passport. The phone numbers are written in several ways and must come out in
    // one form.
    void SetUp() override
    {
        addTrip(9, 120, QStringLiteral("13:30:00"));
        ayse = sell({.date = tomorrow, .seat = 5, .name = QStringLiteral("Ayşe Yılmaz"),
                     .id = kAyseId, .phone = QStringLiteral("0532 123 45 67")});
        mehmet = sell({.date = tomorrow, .seat = 6, .name = QStringLiteral("Mehmet Öz"),
                       .phone = QStringLiteral("05329876543"), .branch = QStringLiteral("Sivas"),
                       .reserve = true});
        // The same passenger again, a week later, from another branch.
        ayseLater = sell({.date = tomorrow.addDays(7), .seat = 7,
                          .name = QStringLiteral("Ayşe Yılmaz"), .id = kAyseId, .phone = QStringLiteral("+90 532 123 45 67"),
                          .branch = QStringLiteral("Amasya"), .fare = 400});
        hans = sell({.date = tomorrow, .seat = 8, .name = QStringLiteral("Hans Müller"),
                     .id = QStringLiteral("U1234567"), .nationality = QStringLiteral("DE")});
        // Taken without a passenger, as the seat map's older paths do.
        store.addSeat(tomorrow, 120, 9, 9, QStringLiteral("satildi"), QStringLiteral("erkek"));
        createForms();
        finder = std::make_unique<Tbiletbul>();
    }

    // Types the text into the search box and presses Enter there.
    void search(const QString &text)
    {
        // keyClicks adds to what is in the box, so the text of an earlier search has to go first.
        finder->ui->Aranan->clear();
        QTest::keyClicks(finder->ui->Aranan, text);
        QTest::keyClick(finder->ui->Aranan, Qt::Key_Return);
    }

    tickets::Ticket ayse, mehmet, ayseLater, hans;
    std::unique_ptr<Tbiletbul> finder;
};

TEST_F(TicketWindowsTest, TheSeatRecordViewShowsTheTicketInFullOrSaysThereIsNone)
{
    ASSERT_TRUE(Datamod->sube->Locate(QStringLiteral("Sube_adi"), QStringLiteral("Tokat")));
    Datamod->nere->Close();
    Datamod->nere->Params()[0].setAsString(QStringLiteral("Tokat"));
    Datamod->nere->Open();
    ASSERT_TRUE(Datamod->nere->Locate(QStringLiteral("Hat_no"), 120));
    struct Shown
    {
        bool ticket = false;
        bool none = false;
        QStringList values;
    };
    // Copies what the form shows while it is open. After closing, isVisible would be false for
    // both panels whatever the record was.
    const auto read = [] {
        Shown s{koltuk->ui->BiletBilgi->isVisible(), koltuk->ui->YolcuYok->isVisible(), {}};
        for (QLabel *l : {koltuk->ui->Pnr, koltuk->ui->Yolcu, koltuk->ui->Kimlik,
                          koltuk->ui->Telefon, koltuk->ui->Ucret, koltuk->ui->Sube,
                          koltuk->ui->Basim})
            s.values << l->text();
        return s;
    };
    std::map<int, Shown> shown;
    showAndDo(formgor, [&] {
        // The seat map needs a trip number first, so the trip dialog is answered inside the map's
        // own showing. Just after it returns can the seats be clicked.
        showAndDo(sefer, [] {
            sefer->findChild<QComboBox *>(QStringLiteral("no"))->setEditText(QStringLiteral("9"));
            sefer->findChild<QPushButton *>(QStringLiteral("tamam"))->click();
        });
        for (int seat : {5, 6, 8, 9}) {
            // Hooked before the click, since the click itself brings the seat record up.
            onNextShow(koltuk, [&] { shown[seat] = read(); });
            QTest::mouseClick(formgor->findChild<QLabel *>(QStringLiteral("m%1").arg(seat)),
                              Qt::LeftButton);
        }
    });
    // An entry is missing if a click opened nothing; the dialog texts printed then usually tell
    // why.
    ASSERT_EQ(shown.size(), 4u) << dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[5].ticket);
    EXPECT_FALSE(shown[5].none);
    EXPECT_EQ(shown[5].values,
              (QStringList{ayse.pnr, "Ayşe Yılmaz", "T.C. 10000000146", "+905321234567", "450 TL",
                           "Tokat", "0"}));
    // No ID was given, which is shown as a dash. The branch is the one that sold the ticket, not
    // the one selected above.
    EXPECT_EQ(shown[6].values,
              (QStringList{mehmet.pnr, "Mehmet Öz", "-", "+905329876543", "450 TL", "Sivas", "0"}));
    EXPECT_EQ(shown[8].values.mid(0, 3),
              (QStringList{hans.pnr, "Hans Müller", "Pasaport U1234567 (DE)"}));
    // Seat 9 was written to the seat table without a ticket, so the other panel must be shown.
    EXPECT_FALSE(shown[9].ticket);
    EXPECT_TRUE(shown[9].none);
    EXPECT_EQ(koltuk->ui->YolcuYok->text(), QStringLiteral("Yolcu bilgisi yok"));
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(TicketWindowsTest, TheFinderFindsByPnrIdNumberAndPhone)
{
    // A PNR is found in lower case too, and a phone with a leading 0 and spaces or with 90 and no
    // plus. Where a passenger has two tickets, the earlier journey must be listed first. kCanId
    // belongs to nobody here.
    const struct
    {
        QString typed;
        QStringList pnrs;
    } cases[] = {
        {ayse.pnr, {ayse.pnr}},
        {ayse.pnr.toLower(), {ayse.pnr}},
        {mehmet.pnr, {mehmet.pnr}},
        {kAyseId, {ayse.pnr, ayseLater.pnr}},
        {QStringLiteral("U1234567"), {hans.pnr}},
        {QStringLiteral("0532 123 45 67"), {ayse.pnr, ayseLater.pnr}},
        {QStringLiteral("905329876543"), {mehmet.pnr}},
        {kCanId, {}},
    };
    showAndDo(finder.get(), [&] {
        // The searches share one open form, so the last case also shows that earlier results are
        // cleared when nothing is found.
        for (const auto &c : cases) {
            search(c.typed);
            EXPECT_EQ(column(finder->ui->Biletler, 0), c.pnrs) << c.typed.toStdString();
            EXPECT_EQ(finder->ui->Sonuc->text(),
                      c.pnrs.isEmpty() ? QStringLiteral("Bilet bulunamadı")
                                       : QStringLiteral("%1 bilet bulundu").arg(c.pnrs.size()));
            // Printing needs a ticket to print, so the button follows the result.
            EXPECT_EQ(finder->ui->Yazdir->isEnabled(), !c.pnrs.isEmpty());
        }
    });
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(TicketWindowsTest, TheFinderListsEveryFieldInFullForTheHeadOffice)
{
    showAndDo(finder.get(), [&] { search(QStringLiteral("05321234567")); });
    // Read after the form has closed: closing hides the finder but leaves its rows in place.
    QTableWidget *t = finder->ui->Biletler;
    ASSERT_EQ(t->rowCount(), 2);
    QStringList second;
    for (int c = 0; c < t->columnCount(); ++c)
        second << t->item(1, c)->text();
    // Row 1 is the later journey, sold at 400 instead of the line's 450. The first eleven columns
    // are compared; column 11 is passed over and column 12 holds the print count.
    EXPECT_EQ(second.mid(0, 11),
              (QStringList{ayseLater.pnr, tomorrow.addDays(7).toString("dd.MM.yyyy"), "120", "9",
                           "7", "Satıldı", "Ayşe Yılmaz", "T.C. 10000000146", "+905321234567",
                           "400 TL", "Amasya"}));
    EXPECT_EQ(second.at(12), QStringLiteral("0"));
}

TEST_F(TicketWindowsTest, TheDateRangeNarrowsTheSearchAndAnEmptyTextIsRefused)
{
    showAndDo(finder.get(), [&] {
        QTest::mouseClick(finder->ui->TarihAraligi, Qt::LeftButton);
        // An ASSERT inside a lambda leaves just the lambda; the form is still closed by
        // onNextShow.
        ASSERT_TRUE(finder->ui->Baslangic->isEnabled());
        // From 2 to 30 days after tomorrow: the ticket 7 days later is inside, the one for
        // tomorrow is outside.
        finder->ui->Baslangic->setDate(tomorrow.addDays(2));
        finder->ui->Bitis->setDate(tomorrow.addDays(30));
        search(kAyseId);
        EXPECT_EQ(column(finder->ui->Biletler, 0), QStringList{ayseLater.pnr});
        // A range of a single day between the two journeys finds neither.
        finder->ui->Baslangic->setDate(tomorrow.addDays(1));
        finder->ui->Bitis->setDate(tomorrow.addDays(1));
        search(kAyseId);
        EXPECT_EQ(column(finder->ui->Biletler, 0), QStringList());
        // The start now lies a day after the end, which must give the first of the two errors
        // below.
        finder->ui->Baslangic->setDate(tomorrow.addDays(2));
        search(kAyseId);
        // The range is switched off before the blank search; left on, it would still be the wrong
        // way round and two faults would compete.
        QTest::mouseClick(finder->ui->TarihAraligi, Qt::LeftButton);
        EXPECT_FALSE(finder->ui->Bitis->isEnabled());
        // Spaces alone count as no text.
        search(QStringLiteral("   "));
    });
    EXPECT_EQ(dialogs->texts(Kind::Error),
              (QStringList{"Tarih aralığının başı sonundan sonra olamaz",
                           "Aranacak PNR, kimlik numarası ya da telefonu yazınız"}));
}

TEST_F(TicketWindowsTest, TheFinderSavesTheTicketAsPdfAndCountsEachPrint)
{
    const QString first = scratchFile(QStringLiteral("first.pdf"));
    const QString second = scratchFile(QStringLiteral("second.pdf"));
    // The answers are used in the order queued: save, cancel, save.
    dialogs->saveAs(first);
    dialogs->saveAs(std::nullopt); // cancelled: nothing made, nothing counted
    dialogs->saveAs(second);
    showAndDo(finder.get(), [&] {
        search(ayse.pnr);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(finder->ui->PdfKaydet, Qt::LeftButton);
        // Two after three clicks: the cancelled one is not counted, and the table shows the new
        // number without another search.
        EXPECT_EQ(finder->ui->Biletler->item(0, 12)->text(), QStringLiteral("2"));
    });
    const QString text = pdfText(first);
    EXPECT_TRUE(text.contains(QStringLiteral("PNR: ") + ayse.pnr)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Ayşe Yılmaz"))) << qPrintable(text);
    // The first copy is unmarked; the second, made when one print was already counted, carries the
    // duplicate mark.
    EXPECT_FALSE(text.contains(QStringLiteral("MÜKERRER")));
    EXPECT_TRUE(pdfText(second).contains(QStringLiteral("MÜKERRER")));
    // The suggested name is recorded for the cancelled dialog as well, hence three.
    EXPECT_EQ(dialogs->texts(Kind::Save),
              QStringList(3, QStringLiteral("bilet-%1.pdf").arg(ayse.pnr)));
    // Asked of the store through a new office, so the count is known to be saved and not just
    // shown.
    tickets::Office office(store.db(), {}, {});
    EXPECT_EQ(office.get(ayse.pnr, {})->prints, 2);
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(TicketWindowsTest, TheFinderPrintsThroughThePrintDialogAndTheQrCodeReadsBack)
{
    const QString printed = scratchFile(QStringLiteral("printed.pdf"));
    dialogs->printTo(std::nullopt); // the dialog cancelled
    dialogs->printTo(printed);
    showAndDo(finder.get(), [&] {
        search(hans.pnr);
        QTest::mouseClick(finder->ui->Yazdir, Qt::LeftButton);
        // Checked between the two clicks: the cancelled dialog must have written nothing before
        // the second one does.
        EXPECT_FALSE(QFile::exists(printed));
        QTest::mouseClick(finder->ui->Yazdir, Qt::LeftButton);
    });
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
    ASSERT_EQ(dialogs->questions().size(), 0u);
    EXPECT_EQ(dialogs->shown.size(), 2u);
    ASSERT_TRUE(QFile::exists(printed));
    // A5, as the ticket's own paper.
    EXPECT_TRUE(output(QStringLiteral("pdfinfo"), {printed}).contains(QStringLiteral("(A5)")));
    // pdftoppm adds .png to the name it is given, so the name goes in bare and the suffix is added
    // for zbarimg.
    const QString picture = scratchFile(QStringLiteral("printed"));
    output(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"),
                                        QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                        printed, picture});
    // --raw leaves out the symbol type in front of the data, and trimmed removes the line end, so
    // the bare PNR is left.
    EXPECT_EQ(output(QStringLiteral("zbarimg"),
                     {QStringLiteral("-q"), QStringLiteral("--raw"), picture + ".png"})
                  .trimmed(),
              hans.pnr);
    tickets::Office office(store.db(), {}, {});
    // One, not two: the cancelled dialog did not count.
    EXPECT_EQ(office.get(hans.pnr, {})->prints, 1);
}

TEST_F(TicketWindowsTest, TheDataOperationsMenuOpensTheFinder)
{
    bool opened = false;
    showAndDo(veri, [&] {
        // The button's text is checked as well, since its name does not say what it opens.
        EXPECT_EQ(veri->ui->Button7->text(), QStringLiteral("&Bilet Bul"));
        // The finder is made at its first opening: look for it once its showing runs.
        QTimer poll;
        int tries = 0;
        // onNextShow cannot be used, as there is no finder to hook yet. The timer runs inside the
        // finder's own modal loop: it looks every 10 ms and gives up after 500 tries, about 5
        // seconds.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Tbiletbul *found = veri->findChild<Tbiletbul *>();
            // Existing is not enough: focus is meaningful once the form is on screen.
            if (found && found->isVisible()) {
                // The search box takes the keys from the start.
                opened = found->focusWidget() == found->ui->Aranan;
                // Ends the modal loop, so that the click below can return.
                found->Close();
            }
            if ((found && found->isVisible()) || ++tries > 500)
                poll.stop();
        });
        // Started before the click, which does not return while the finder is open.
        poll.start(10);
        QTest::mouseClick(veri->ui->Button7, Qt::LeftButton);
        poll.stop();
    });
    EXPECT_TRUE(opened);
    // The finder stays a child of the menu form after closing and is not destroyed.
    EXPECT_NE(veri->findChild<Tbiletbul *>(), nullptr);
    EXPECT_EQ(dialogs->texts(Kind::Error), QStringList());
}

TEST_F(TicketWindowsTest, NothingInTheFinderCoversOrCutsAnother)
{
    QStringList faults;
    showAndDo(finder.get(), [&] {
        // Searched first, so that the layout is measured with rows in the table and the result
        // text shown.
        search(kAyseId);
        faults = testing_support::layoutFaults(finder.get());
    });
    // Compared as one text, so a failure prints every fault found.
    EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), "");
}

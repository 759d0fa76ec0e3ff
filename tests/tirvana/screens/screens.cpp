// Draws every window of Tirvana and Belvika, filled from the store $TIRVANA_YOL points to, and
// saves each as a PNG into the directory named on the command line (scripts/screenshot).

#include "Belvika/Belvika.h"
#include "Belvika/Unit1.h"
#include "Tirvana/Tirvana.h"
#include "Tirvana/data/Dataunit.h"
#include "Tirvana/masterdata/calisan.h"
#include "Tirvana/masterdata/oto.h"
#include "Tirvana/masterdata/sube_is.h"
#include "Tirvana/schedule/K_ekle.h"
#include "Tirvana/schedule/hafunit.h"
#include "Tirvana/schedule/hat_isle.h"
#include "Tirvana/schedule/no_unit.h"
#include "Tirvana/schedule/seferunit.h"
#include "Tirvana/schedule/sefkayit.h"
#include "Tirvana/seatmap/gor.h"
#include "Tirvana/seatmap/koltukunit.h"
#include "Tirvana/seatmap/seferno.h"
#include "Tirvana/shell/anamakina.h"
#include "Tirvana/shell/veri_isle.h"
#include "Tirvana/reports/raporlar.h"
#include "Tirvana/tickets/biletbul.h"
#include "Tirvana/tickets/headoffice.h"
#include "company/store.h"
#include "ui_biletbul.h"
#include "ui_raporlar.h"
#include "ui_K_ekle.h"
#include "ui_hafunit.h"
#include "ui_no_unit.h"
#include "ui_seferunit.h"

#include "platform/db/database.h"
#include "platform/dbcontrols/dbgrid.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QDir g_out;
QStringList g_saved;
// The ticket sold for the pictures: the seat record view and the finder show it.
tickets::Ticket g_ticket;

// Sells a ticket on the first free seat of tomorrow's trip, so the seat map paints it.
void sellForThePictures(int line, int trip, const QString &branch)
{
    tickets::Sale sale;
    sale.date = QDate::currentDate().addDays(1);
    sale.line = line;
    sale.trip = trip;
    sale.passenger = {QStringLiteral("Ayşe Yılmaz"), tickets::kTurkishId,
                      QStringLiteral("10000000146"), QStringLiteral("TR"),
                      QStringLiteral("kadin"), QStringLiteral("05321234567")};
    // A seat free on every day: the seat record view shows the seat's first record.
    QSqlQuery taken = company::store().exec(
        QStringLiteral("select koltuk from durum where hat=? and sefer=?"), {line, trip});
    QSet<int> seats;
    while (taken.next())
        seats.insert(taken.value(0).toInt());
    taken.finish();
    sale.seat = 1;
    while (seats.contains(sale.seat))
        ++sale.seat;
    g_ticket = headoffice::office().sell(sale, branch, QDateTime::currentDateTime());
}

void save(QWidget *window, const char *name)
{
    const QString path = g_out.filePath(QLatin1String(name));
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        g_saved << path;
}

// Shows the window modally, runs steps once it is up, then closes it.
void showing(forms::Form *form, const std::function<void()> &steps)
{
    QObject::connect(
        form, &forms::Form::activated, form,
        [form, steps] {
            QTimer::singleShot(0, form, [form, steps] {
                QApplication::setActiveWindow(form);
                (void) QTest::qWaitForWindowActive(form);
                steps();
                if (form->isVisible())
                    form->Close();
            });
        },
        Qt::SingleShotConnection);
    form->ShowModal();
}

void tirvanaWindows()
{
    forms::Application app;
    createFormSet(app);
    Anaform->show();
    (void) QTest::qWaitForWindowExposed(Anaform);
    Anaform->setSubeAdi(QStringLiteral("Tokat"));
    save(Anaform, "anamakina.png");

    showing(veri, [] { save(veri, "veri_isle.png"); });
    showing(subem, [] {
        Datamod->sube->MoveBy(1);
        save(subem, "subem.png");
    });
    showing(Formcalisan, [] { save(Formcalisan, "calisan.png"); });
    showing(otobus, [] { save(otobus, "otobus.png"); });

    showing(formgor, [] {
        (void) QTest::qWaitFor([] { return Datamod->nere->Active(); });
        auto *destinations = formgor->findChild<dbc::DBGrid *>(QStringLiteral("DBGrid1"));
        auto *trips = sefer->findChild<QComboBox *>(QStringLiteral("no"));
        QObject::connect(
            sefer, &forms::Form::activated, sefer,
            [trips] {
                trips->setCurrentIndex(trips->count() - 1);
                sellForThePictures(Datamod->nereHat_no->AsInteger(), trips->currentText().toInt(),
                                   Datamod->subeSube_adi->AsString());
                save(sefer, "seferno.png");
                sefer->findChild<QPushButton *>(QStringLiteral("tamam"))->click();
            },
            Qt::SingleShotConnection);
        destinations->setFocus();
        QTest::keyClick(destinations, Qt::Key_Return);
        save(formgor, "seatmap.png");
        for (const QLabel *image : formgor->images()) {
            if (image->objectName() != QStringLiteral("m%1").arg(g_ticket.seat))
                continue;
            QObject::connect(
                koltuk, &forms::Form::activated, koltuk, [] {
                    save(koltuk, "koltuk.png");
                    koltuk->Close();
                },
                Qt::SingleShotConnection);
            QTest::mouseClick(const_cast<QLabel *>(image), Qt::LeftButton);
            break;
        }
    });

    showing(hat_is, [] {
        Datamod->hat->MoveBy(2);
        save(hat_is, "hat_is.png");
        QObject::connect(
            kayitekle, &forms::Form::activated, kayitekle, [] {
                kayitekle->ui->fiyat->setText(QStringLiteral("450"));
                kayitekle->ui->sehir->setText(QStringLiteral("Turhal, Zile, Çorum"));
                kayitekle->ui->nereye->setCurrentIndex(1);
                save(kayitekle, "kayitekle.png");
                kayitekle->Close();
            },
            Qt::SingleShotConnection);
        kayitekle->Tag = 1;
        kayitekle->ShowModal();
    });
    showing(formsefer, [] {
        formsefer->ui->saat->setTime(QTime(21, 30));
        formsefer->ui->Edit1->setText(QStringLiteral("7 saat"));
        save(formsefer, "formsefer.png");
        showing(Formno, [] {
            Formno->ui->hat->setCurrentIndex(2);
            save(Formno, "formno.png");
        });
        showing(sefergos, [] {
            Datamod->Stable->MoveBy(1);
            save(sefergos, "sefergos.png");
        });
    });
    showing(hafprg, [] {
        QTest::mouseClick(hafprg->ui->S5, Qt::LeftButton);
        save(hafprg, "hafprg.png");
    });
    Tbiletbul finder;
    showing(&finder, [&finder] {
        finder.ui->Aranan->setText(QStringLiteral("05321234567"));
        finder.ui->Bul->click();
        save(&finder, "biletbul.png");
    });
    Traporlar reports;
    showing(&reports, [&reports] {
        reports.ui->Sayfalar->setCurrentWidget(reports.ui->GunlukSatis);
        reports.ui->SatisGoster->click();
        save(&reports, "raporlar-satis.png");
        reports.ui->Sayfalar->setCurrentWidget(reports.ui->Doluluk);
        reports.ui->DolulukHat->setCurrentIndex(
            qMax(0, reports.ui->DolulukHat->findData(g_ticket.line)));
        reports.ui->DolulukBitis->setDate(QDate::currentDate().addDays(2));
        reports.ui->DolulukBaslangic->setDate(QDate::currentDate().addDays(-1));
        reports.ui->DolulukGoster->click();
        save(&reports, "raporlar-doluluk.png");
    });
    Anaform->hide();
}

void belvikaWindow()
{
    forms::Application app;
    QTimer::singleShot(0, [] {
        QApplication::setActiveWindow(Form1);
        (void) QTest::qWaitForWindowExposed(Form1);
        save(Form1, "belvika.png");
        Form1->close();
    });
    startBelvika(app);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tirvana"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: screens OUTPUT-DIRECTORY\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    // Questions are answered by their default; none is expected.
    forms::Dialogs::install(std::make_unique<forms::ConsoleDialogs>());
    tirvanaWindows();
    belvikaWindow();
    db::Database::closeAll();
    for (const QString &path : std::as_const(g_saved))
        std::printf("%s\n", qPrintable(path));
    return g_saved.size() == 18 ? 0 : 1;
}

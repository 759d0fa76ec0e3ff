#include "tirvanafixture.h"

#include "helpers/windowcheck.h"

#include "Tirvana/Tirvana.h"
#include "Tirvana/data/Dataunit.h"
#include "Tirvana/schedule/hafunit.h"
#include "Tirvana/shell/anamakina.h"
#include "Tirvana/shell/digerunit.h"
#include "Tirvana/shell/veri_isle.h"
#include "ui_anamakina.h"
#include "ui_veri_isle.h"

#include "platform/db/error.h"

#include <QTest>
#include <QTimer>

using Kind = forms::ScriptedDialogs::Kind;

TEST_F(TirvanaTest, FormSetIsCreatedInItsOrderWithTheMainWindowFirst)
{
    createForms();
    QStringList order;
    for (forms::Form *f : app->forms())
        order << QString::fromLatin1(f->metaObject()->className());
    EXPECT_EQ(order, (QStringList{"TAnaform", "Tveri", "Tformgor", "Tsefer", "Tkoltuk", "Tsubem", "Tdiger",
                                  "Thafprg", "That_is", "Tkayitekle", "TFormcalisan", "Totobus",
                                  "Tformsefer", "TFormno", "Tsefergos"}));
    EXPECT_EQ(app->MainForm(), Anaform);
    ASSERT_NE(Datamod, nullptr);
    QStringList captions;
    for (forms::Form *f : app->forms())
        captions << f->windowTitle();
    EXPECT_EQ(captions, (QStringList{"Ana Menü", "Veri_İşlem", "Koltuk_Görünüm", "Seferno", "koltuk",
                                     "Şube_İşlem", "Diğer", "Haftalık Program", "Hat_işleme", "Kayıt Ekleme",
                                     "Çalışanlar", "Otobüs", "Sefer_işleme", "Hat_no", "Kayıt"}));
    for (forms::Form *f : app->forms())
        EXPECT_FALSE(f->isVisible()) << f->windowTitle().toStdString();
}

TEST_F(TirvanaTest, DataModuleOpensTheSixTablesAndLeavesTheQueriesClosed)
{
    createForms();
    for (db::Dataset *d : std::initializer_list<db::Dataset *>{Datamod->hat, Datamod->calisan, Datamod->ototablo,
                                                               Datamod->Stable, Datamod->temizle, Datamod->sube})
        EXPECT_TRUE(d->Active()) << d->objectName().toStdString();
    for (db::Dataset *d : std::initializer_list<db::Dataset *>{Datamod->sefer, Datamod->haftasor, Datamod->nere,
                                                               Datamod->sefersil, Datamod->koltuksil})
        EXPECT_FALSE(d->Active()) << d->objectName().toStdString();
    EXPECT_EQ(Datamod->StableSre->FieldName(), QStringLiteral("Süre"));
    EXPECT_EQ(Datamod->sefer->sqlText(),
              QStringLiteral("select*from durum\n where (hat=:hat) and\n           (sefer=:sefer);\n     "));
    EXPECT_EQ(Datamod->nere->ParamByName(QStringLiteral("nereden")).value, QVariant(QString()));
}

TEST_F(TirvanaTest, AMissingTableStopsStartUpNamingIt)
{
    store.db().exec(QStringLiteral("DROP TABLE sube")).finish();
    app = std::make_unique<forms::Application>();
    try {
        createFormSet(*app);
        FAIL() << "start-up went on without sube";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("sube.db"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("yol")));
    }
}

TEST_F(TirvanaTest, MainWindowStandsAtFiftyFiftyAndTheMenuBesideIt)
{
    createForms();
    EXPECT_EQ(Anaform->pos(), QPoint(50, 50));
    EXPECT_EQ(Anaform->size(), QSize(410, 134));
    EXPECT_EQ(veri->pos(), QPoint(50 + Anaform->frameGeometry().width(), 60));
}

// Every window of the program shows its captions whole, no control over another and nothing
// on a group box's frame line.
TEST_F(TirvanaTest, EveryWindowShowsItsCaptionsWhole)
{
    createForms();
    ASSERT_EQ(app->forms().size(), 15u);
    for (forms::Form *form : app->forms()) {
        EXPECT_EQ(testing_support::layoutFaults(form).join(QLatin1Char('\n')).toStdString(), "")
            << form->objectName().toStdString();
    }
}

TEST_F(TirvanaTest, FirstActivationPurgesYesterdayOnlyAndOnlyOnce)
{
    store.addSeat(today.addDays(-2), 1, 1, 1);
    store.addSeat(today.addDays(-1), 1, 1, 2);
    store.addSeat(today, 1, 1, 3);
    store.addSeat(today.addDays(-1), 1, 2, 4);
    store.addSeat(today.addDays(1), 1, 1, 5);
    createForms();
    EXPECT_EQ(count(QStringLiteral("durum")), 5); // nothing happens before the first activation
    run([&] {
        EXPECT_EQ(count(QStringLiteral("durum")), 3);
        EXPECT_EQ(Datamod->temizle->RecordCount(), 3);
        store.addSeat(today.addDays(-1), 1, 1, 6);
        // Opening and closing other windows is no activation of the main window.
        QTimer::singleShot(0, [] { hafprg->Close(); });
        Anaform->ui->Button1->click();
        QTimer::singleShot(0, [] { veri->Close(); });
        Anaform->ui->Button5->click();
        Anaform->close();
    });
    EXPECT_EQ(count(QStringLiteral("durum")), 4);
}

TEST_F(TirvanaTest, CounterFollowsConnectionsAndDisconnections)
{
    createForms();
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("0"));
    for (int delta : {+1, +1, +1, -1})
        Anaform->istasyonekle(delta);
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("2"));
    Anaform->istasyonekle(-3);
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("-1"));
    EXPECT_EQ(Anaform->toplam(), -1);
}

TEST_F(TirvanaTest, ExitQuestionNoKeepsEverythingYesCloses)
{
    createForms();
    dialogs->answer(QMessageBox::No);
    dialogs->answer(QMessageBox::Yes);
    bool openAfterNo = false;
    run([&] {
        Anaform->ui->Button4->click();
        openAfterNo = Anaform->isVisible() && !app->terminated();
        Anaform->ui->Button4->click();
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(app->terminated());
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Programdan Çıkmak mı istiyorsunuz ? "));
    EXPECT_EQ(dialogs->shown[0].title, QStringLiteral("Çıkış"));
    for (const auto &asked : dialogs->questions()) {
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(asked.icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(dialogs->questions().size(), 2u);
}

TEST_F(TirvanaTest, CloseBoxEndsWithoutTheQuestion)
{
    createForms();
    run([&] { Anaform->close(); });
    EXPECT_TRUE(app->terminated());
    EXPECT_TRUE(dialogs->shown.empty());
}

// With the server running it opens the workstation page (tests/tirvana/server).
TEST_F(TirvanaTest, WebPageButtonWithoutAServerDoesNothing)
{
    createForms();
    bool anyOtherVisible = true;
    run([&] {
        Anaform->ui->Button3->click();
        anyOtherVisible = false;
        for (forms::Form *f : app->forms())
            if (f != Anaform && f->isVisible())
                anyOtherVisible = true;
        Anaform->close();
    });
    EXPECT_FALSE(anyOtherVisible);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("0"));
}

TEST_F(TirvanaTest, MenuOpensBesideTheMainWindowAndEscClosesIt)
{
    createForms();
    QPoint first, second;
    bool closedByEsc = false;
    run([&] {
        QTimer::singleShot(0, [&] {
            first = veri->pos();
            QTest::keyClick(veri->ui->Button1, Qt::Key_Escape);
            closedByEsc = !veri->isVisible();
            if (!closedByEsc)
                veri->Close();
        });
        veri->ShowModal();
        Anaform->move(200, 100);
        QTimer::singleShot(0, [&] {
            second = veri->pos();
            veri->ui->Button4->click();
        });
        veri->ShowModal();
        Anaform->close();
    });
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(first.y(), 140);
    EXPECT_EQ(first.x(), 50 + Anaform->frameGeometry().width());
    EXPECT_EQ(second, QPoint(200 + Anaform->frameGeometry().width(), 190));
}

TEST_F(TirvanaTest, MenuCloseBoxClosesItAsItsExitButtonDoes)
{
    createForms();
    bool closed = false;
    run([&] {
        QTimer::singleShot(0, [&] {
            veri->close(); // the close box
            closed = !veri->isVisible();
            if (!closed)
                veri->Close();
        });
        veri->ShowModal();
        Anaform->close();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(app->terminated()); // and the program went on to its own end
}

TEST_F(TirvanaTest, SecondMenuIsNeverShown)
{
    createForms();
    run([&] { Anaform->close(); });
    EXPECT_FALSE(diger->isVisible());
    EXPECT_FALSE(diger->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

#include "seferunit.h"
#include "ui_seferunit.h"

#include "no_unit.h"
#include "sefkayit.h"
#include "ui_no_unit.h"
#include "ui_sefkayit.h"
#include "Tirvana/data/Dataunit.h"
#include "hat_isle.h"

#include "platform/db/convert.h"
#include "platform/db/database.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/formats.h"
#include "platform/forms/handler.h"

Tformsefer *formsefer = nullptr;

Tformsefer::Tformsefer(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tformsefer)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    moveFrameTo(299, 242);
    // The picker shows a time as the system writes it.
    ui->saat->setDisplayFormat(forms::longTimeFormat());
    const std::pair<QLabel *, QWidget *> labels[] = {
        {ui->Label1, ui->gun}, {ui->Label2, ui->saat}, {ui->Label3, ui->Edit1}, {ui->Label4, ui->otoad}};
    for (const auto &[label, beside] : labels)
        etiketSigdir(label, beside);

    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    forms::on(ui->ekle, &QPushButton::clicked, this, [this] { ekleClick(); });
    forms::on(ui->sil, &QPushButton::clicked, this, [this] { silClick(); });
    forms::on(ui->degis, &QPushButton::clicked, this, [this] { degisClick(); });
}

Tformsefer::~Tformsefer()
{
    delete ui;
}

void Tformsefer::FormActivate()
{
    ui->otoad->clear();
    ui->otoad->clearEditText();
    db::Table *oto = Datamod->ototablo;
    for (oto->First(); !oto->Eof(); oto->Next())
        ui->otoad->addItem(Datamod->ototabloAdi->AsString());
    if (ui->otoad->count() > 0)
        ui->otoad->setCurrentIndex(0);
    ui->gun->setCurrentIndex(0);
    Datamod->Stable->Close();
    Datamod->Stable->Open();
}

void Tformsefer::ekleClick()
{
    Formno->ShowModal();
    if (forms::tag(Formno->ui->Button2) != 1) {
        forms::Dialogs::instance().showMessage(QStringLiteral("kaydedilemedi"));
        return;
    }
    // Converted before the record is appended, so a wrong number leaves nothing pending.
    const int hatNo = db::strToInt(Formno->ui->no->text());
    db::Table *trips = Datamod->Stable;
    trips->Append();
    Datamod->StableSefer_no->setAsInteger(forms::tag(Formno->ui->no));
    Datamod->StableGun->setAsString(ui->gun->currentText());
    Datamod->StableNereden->setAsString(Datamod->hatNereden->AsString());
    Datamod->StableNereye->setAsString(Datamod->hatNereye->AsString());
    Datamod->StableOtobus_adi->setAsString(ui->otoad->currentText());
    Datamod->StableHat->setAsInteger(hatNo);
    Datamod->StableSre->setAsString(ui->Edit1->text());
    Datamod->StableSaat->setValue(ui->saat->time());
    trips->Post();
    forms::Dialogs::instance().showMessage(QStringLiteral("Kaydedildi"));
}

void Tformsefer::silClick()
{
    sefergos->ShowModal();
    if (forms::tag(sefergos->ui->tamam) != 1)
        return;
    db::Table *trips = Datamod->Stable;
    if (trips->IsEmpty())
        return;
    forms::Dialogs &dialogs = forms::Dialogs::instance();
    dialogs.showMessage(QStringLiteral("Bu sefer ile ilgili tüm koltuk kayıtları silinecektir"));
    if (dialogs.messageBox(QStringLiteral("Bu kaydı silmek istediğinize eminmisiniz?"),
                           QStringLiteral("dikkat"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // A trip not stored yet has no seats and was never counted: dropping it is the deletion.
    if (trips->State() == db::DataSetState::Insert) {
        trips->Cancel();
        return;
    }
    // What was typed into the trip that goes needs no storing; its stored line and number count.
    trips->Cancel();
    const int hatNo = Datamod->StableHat->AsInteger();
    const int seferNo = Datamod->StableSefer_no->AsInteger();
    const int recNo = trips->RecNo();
    // All or nothing: seats must not go while their trip stays, nor a count stay too high.
    if (forms::guard([&] { trips->database().transaction([&] { seferSil(hatNo, seferNo); }); }))
        return;
    // Rolled back: show the store as it is again, on the trip that stayed.
    Datamod->hat->Cancel();
    Datamod->hat->Refresh();
    trips->Cancel();
    trips->Refresh();
    trips->First();
    trips->MoveBy(recNo - 1);
}

void Tformsefer::seferSil(int hatNo, int seferNo)
{
    db::Query *koltuksil = Datamod->koltuksil;
    koltuksil->Close();
    koltuksil->Params()[0].setAsInteger(hatNo);
    koltuksil->Params()[1].setAsInteger(seferNo);
    koltuksil->ExecSQL();

    Datamod->Stable->Delete();

    db::Table *hat = Datamod->hat;
    hat->First();
    if (hat->Locate(QStringLiteral("Hat_no"), hatNo)) {
        hat->Edit();
        Datamod->hatSefer_adet->setAsInteger(Datamod->hatSefer_adet->AsInteger() - 1);
        hat->Post();
    }
}

void Tformsefer::degisClick()
{
    sefergos->ShowModal();
    if (forms::tag(sefergos->ui->tamam) != 1)
        return;
    if (forms::Dialogs::instance().messageBox(QStringLiteral("Değişikliler kaydedilsinmi?"),
                                              QStringLiteral("dikkat"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes)
        Datamod->Stable->Refresh();
}

void Tformsefer::Button1Click()
{
    Close();
}

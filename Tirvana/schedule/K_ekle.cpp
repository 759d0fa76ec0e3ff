#include "K_ekle.h"
#include "ui_K_ekle.h"

#include "Tirvana/data/Dataunit.h"
#include "hat_isle.h"

#include "platform/db/convert.h"
#include "platform/forms/handler.h"

Tkayitekle *kayitekle = nullptr;

Tkayitekle::Tkayitekle(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tkayitekle)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(275, 286);
    const std::pair<QLabel *, QWidget *> labels[] = {
        {ui->Label3, ui->nereye}, {ui->Label2, ui->nereden}, {ui->Label4, ui->Gun}, {ui->Label5, ui->fiyat}, {ui->Label6, ui->sehir}};
    for (const auto &[label, beside] : labels)
        etiketSigdir(label, beside);

    forms::on(ui->Tamam, &QPushButton::clicked, this, [this] { TamamClick(); });
    // Tamam ends the showing whatever its handler did.
    connect(ui->Tamam, &QPushButton::clicked, this, [this] {
        if (isVisible())
            done(QDialog::Accepted);
    });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

Tkayitekle::~Tkayitekle()
{
    delete ui;
}

void Tkayitekle::FormActivate()
{
    ui->nereden->clear();
    ui->nereden->clearEditText();
    ui->nereye->clear();
    ui->nereye->clearEditText();
    db::Table *sube = Datamod->sube;
    sube->Open();
    for (sube->First(); !sube->Eof(); sube->Next()) {
        ui->nereden->addItem(Datamod->subeSube_adi->AsString());
        ui->nereye->addItem(Datamod->subeSube_adi->AsString());
    }
    sube->Close();
    ui->Gun->setCurrentIndex(0);
    if (ui->nereden->count() > 0)
        ui->nereden->setCurrentIndex(0);
    if (ui->nereye->count() > 0)
        ui->nereye->setCurrentIndex(0);
}

void Tkayitekle::TamamClick()
{
    const QString gun = ui->Gun->currentText();
    const QString nereden = ui->nereden->currentText();
    const QString nereye = ui->nereye->currentText();
    // A line needs its day and both ends.
    if (gun.trimmed().isEmpty() || nereden.trimmed().isEmpty() || nereye.trimmed().isEmpty())
        return;
    // Converted before the record is appended, so a wrong price leaves nothing pending.
    const int fiyat = db::strToInt(ui->fiyat->text());

    db::Table *hat = Datamod->hat;
    hat->Append();
    Datamod->hatHat_no->setAsInteger(Tag);
    Datamod->hatSefer_adet->setAsInteger(0);
    Datamod->hatNereden->setAsString(nereden);
    Datamod->hatNereye->setAsString(nereye);
    Datamod->hatGun->setAsString(gun);
    Datamod->hatSehirler->setAsString(ui->sehir->text());
    Datamod->hatFiyat->setAsInteger(fiyat);
    hat->Post();
    hat->Refresh();
    Close();
}

void Tkayitekle::Button2Click()
{
    Close();
}

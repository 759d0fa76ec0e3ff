#include "seferno.h"
#include "ui_seferno.h"

#include "Tirvana/data/Dataunit.h"
#include "gor.h"
#include "ui_gor.h"

#include "platform/db/convert.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/formats.h"
#include "platform/forms/handler.h"

Tsefer *sefer = nullptr;

namespace {
constexpr int kSeats = 46;
}

Tsefer::Tsefer(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsefer)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(404, 249);
    forms::fitLabel(ui->Label1, ui->no->x() - ui->Label1->x() - 1);
    // The typed number is the trip asked for: no completing "5" to a listed "55".
    ui->no->setCompleter(nullptr);
    forms::on(ui->tamam, &QPushButton::clicked, this, [this] { tamamClick(); });
    forms::on(ui->iptal, &QPushButton::clicked, this, [this] { iptalClick(); });
    forms::on(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // "Liste" has no handler.
}

Tsefer::~Tsefer()
{
    delete ui;
}

void Tsefer::FormActivate()
{
    ui->no->clear();
    ui->no->clearEditText();
    if (Datamod->nereSefer_adet->AsInteger() == 0) {
        forms::Dialogs::instance().showMessage(QStringLiteral("Bu hattın seferi yoktur"));
        return;
    }
    const int hat = Datamod->nereHat_no->AsInteger();
    Datamod->Stable->First();
    while (!Datamod->Stable->Eof()) {
        if (Datamod->StableHat->AsInteger() == hat)
            ui->no->addItem(QString::number(Datamod->StableSefer_no->AsInteger()));
        Datamod->Stable->Next();
    }
    if (ui->no->count() > 0)
        ui->no->setCurrentIndex(0);
}

void Tsefer::tamamClick()
{
    db::Query *seats = Datamod->sefer;
    seats->Close();
    seats->Prepare();
    seats->Params()[0].setAsInteger(Datamod->nereHat_no->AsInteger());
    seats->Params()[1].setAsInteger(db::strToInt(ui->no->currentText()));
    seats->Open();

    formgor->resetSeats();
    // A record of neither state paints nothing; it still counts as a filled seat.
    for (seats->First(); !seats->Eof(); seats->Next()) {
        const QString durum = Datamod->seferDurum->AsString();
        const bool kadin = Datamod->seferCins->AsString() == QLatin1String("kadin");
        QString picture;
        if (durum == QLatin1String("satildi"))
            picture = kadin ? resim_kadin : resim_erkek;
        else if (durum == QLatin1String("siparis"))
            picture = kadin ? resim_ksiparis : resim_esiparis;
        if (!picture.isEmpty())
            formgor->renkata(QStringLiteral("m%1").arg(Datamod->seferKoltuk->AsInteger()), picture);
    }

    const int filled = seats->RecordCount();
    formgor->ui->Label3->setText(QString::number(filled));
    formgor->ui->Label3->adjustSize();
    formgor->ui->Label5->setText(QString::number(kSeats - filled));
    formgor->ui->Label5->adjustSize();
    Close();
}

void Tsefer::iptalClick()
{
    Close();
}

void Tsefer::BitBtn1Click()
{
    const int hat = Datamod->nereHat_no->AsInteger();
    const int no = db::strToInt(ui->no->currentText());
    Datamod->Stable->First();
    while (!Datamod->Stable->Eof()) {
        if (Datamod->StableHat->AsInteger() == hat && Datamod->StableSefer_no->AsInteger() == no) {
            forms::Dialogs::instance().showMessage(
                QStringLiteral("saat  :") + forms::timeText(Datamod->StableSaat->AsDateTime().time())
                + QStringLiteral("  ") + Datamod->StableGun->AsString() + QStringLiteral("  ")
                + QStringLiteral("günü"));
            return;
        }
        Datamod->Stable->Next();
    }
}

#include "koltukunit.h"
#include "ui_koltukunit.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/tickets/headoffice.h"
#include "gor.h"

Tkoltuk *koltuk = nullptr;

Tkoltuk::Tkoltuk(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tkoltuk)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(286, 202);
    // Each label keeps clear of its edit.
    const std::pair<QLabel *, QWidget *> rows[] = {
        {ui->Label1, ui->DBEdit1}, {ui->Label2, ui->DBEdit2}, {ui->Label3, ui->DBEdit3},
        {ui->Label4, ui->DBEdit4}, {ui->Label5, ui->DBEdit5}, {ui->Label6, ui->DBEdit6},
        {ui->Label7, ui->DBEdit7},
    };
    for (const auto &[label, edit] : rows)
        forms::fitLabel(label, edit->x() - label->x() - 1);
    for (QFrame *line : {ui->Bevel1, ui->Bevel2, ui->Bevel3, ui->Bevel4})
        shadowLine(line);
    // Made after the data module, so the edits are bound from the start.
    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit1, "Tarih"}, {ui->DBEdit2, "Durum"}, {ui->DBEdit3, "Alindigi_yer"},
        {ui->DBEdit4, "Cins"},  {ui->DBEdit5, "Koltuk"}, {ui->DBEdit6, "Hat"},
        {ui->DBEdit7, "Sefer"},
    };
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(Datamod->seferbagla);
        edit->setDataField(QString::fromLatin1(field));
    }
}

Tkoltuk::~Tkoltuk()
{
    delete ui;
}

void Tkoltuk::FormActivate()
{
    // A seat taken on the older paths has its record but no ticket.
    const std::optional<tickets::Ticket> ticket
        = headoffice::office().atSeat(Datamod->seferTarih->AsDateTime().date(),
                                      Datamod->seferHat->AsInteger(),
                                      Datamod->seferSefer->AsInteger(),
                                      Datamod->seferKoltuk->AsInteger(), QString());
    showTicket(ticket ? &*ticket : nullptr);
}

void Tkoltuk::showTicket(const tickets::Ticket *ticket)
{
    ui->BiletBilgi->setVisible(ticket);
    ui->YolcuYok->setVisible(!ticket);
    if (!ticket)
        return;
    ui->Pnr->setText(ticket->pnr);
    ui->Yolcu->setText(ticket->passenger.name);
    ui->Kimlik->setText(headoffice::identity(*ticket));
    ui->Telefon->setText(headoffice::phone(*ticket));
    ui->Ucret->setText(headoffice::fare(ticket->fare));
    ui->Sube->setText(ticket->branch);
    ui->SatisZamani->setText(headoffice::time(ticket->soldAt));
    ui->Basim->setText(QString::number(ticket->prints));
}

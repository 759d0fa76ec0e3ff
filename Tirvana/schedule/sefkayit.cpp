#include "sefkayit.h"
#include "ui_sefkayit.h"

#include "Tirvana/data/Dataunit.h"
#include "hat_isle.h"

#include "platform/forms/handler.h"

Tsefergos *sefergos = nullptr;

Tsefergos::Tsefergos(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsefergos)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(328, 194);
    const std::pair<QLabel *, QWidget *> labels[] = {
        {ui->Label3, ui->DBEdit3}, {ui->Label5, ui->DBEdit5}, {ui->Label4, ui->DBEdit4}, {ui->Label6, ui->DBEdit6}};
    for (const auto &[label, beside] : labels)
        etiketSigdir(label, beside);

    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit3, "Saat"}, {ui->DBEdit5, "Gun"}, {ui->DBEdit4, "Otobus_adi"}, {ui->DBEdit6, "Süre"}};
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(Datamod->Stablebagla);
        edit->setDataField(QString::fromUtf8(field));
    }
    ui->DBGrid1->setDataSource(Datamod->Stablebagla);
    ui->DBNavigator1->setDataSource(Datamod->Stablebagla);
    using Nav = dbc::DBNavigator::NavigateButton;
    ui->DBNavigator1->setVisibleButtons(Nav::First | Nav::Prior | Nav::Next | Nav::Last);

    forms::on(ui->tamam, &QPushButton::clicked, this, [this] { tamamClick(); });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

Tsefergos::~Tsefergos()
{
    delete ui;
}

void Tsefergos::FormActivate()
{
    forms::setTag(ui->tamam, 0);
}

void Tsefergos::tamamClick()
{
    forms::setTag(ui->tamam, 1);
    Close();
}

void Tsefergos::Button2Click()
{
    Close();
}

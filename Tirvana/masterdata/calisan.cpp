#include "calisan.h"
#include "ui_calisan.h"

#include "Tirvana/data/Dataunit.h"

#include "platform/forms/handler.h"

TFormcalisan *Formcalisan = nullptr;

TFormcalisan::TFormcalisan(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::TFormcalisan)
{
    ui->setupUi(this);
    // A sizeable window, but with the system menu only.
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    moveFrameTo(277, 172);
    // Each caption with its colon, clear of the edit beside it.
    forms::fitLabels(this);

    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit1, "Adi"},   {ui->DBEdit2, "Sicil_no"}, {ui->DBEdit3, "Soyadi"},
        {ui->DBEdit4, "Sube_no"}, {ui->DBEdit5, "Adres"},  {ui->DBEdit6, "Telefon"},
        {ui->DBEdit7, "Ucret"}, {ui->DBEdit8, "Yap_is"}};
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(Datamod->calisanbagla);
        edit->setDataField(QLatin1String(field));
    }
    ui->DBNavigator1->setDataSource(Datamod->calisanbagla);

    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TFormcalisan::~TFormcalisan()
{
    delete ui;
}

void TFormcalisan::Button1Click()
{
    Close();
}

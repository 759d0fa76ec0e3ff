#include "oto.h"
#include "ui_oto.h"

#include "Tirvana/data/Dataunit.h"

#include "platform/forms/handler.h"

Totobus *otobus = nullptr;

Totobus::Totobus(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Totobus)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(270, 219);
    // Each caption with its colon, clear of the edit beside it.
    forms::fitLabels(this);

    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit1, "Adi"},     {ui->DBEdit2, "Hat_no"}, {ui->DBEdit3, "Sube_no"},
        {ui->DBEdit4, "Mevcut"},  {ui->DBEdit5, "Model"},  {ui->DBEdit6, "Sofor"},
        {ui->DBEdit7, "Muavin"}};
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(Datamod->otobagla);
        edit->setDataField(QLatin1String(field));
    }
    ui->DBNavigator1->setDataSource(Datamod->otobagla);

    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

Totobus::~Totobus()
{
    delete ui;
}

void Totobus::Button1Click()
{
    Close();
}

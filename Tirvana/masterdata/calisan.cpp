#include "calisan.h"
#include "ui_calisan.h"

TFormcalisan *Formcalisan = nullptr;

TFormcalisan::TFormcalisan(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::TFormcalisan)
{
    ui->setupUi(this);
}

TFormcalisan::~TFormcalisan()
{
    delete ui;
}

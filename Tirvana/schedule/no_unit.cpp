#include "no_unit.h"
#include "ui_no_unit.h"

TFormno *Formno = nullptr;

TFormno::TFormno(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::TFormno)
{
    ui->setupUi(this);
}

TFormno::~TFormno()
{
    delete ui;
}

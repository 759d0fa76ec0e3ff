#include "sube_is.h"
#include "ui_sube_is.h"

Tsubem *subem = nullptr;

Tsubem::Tsubem(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsubem)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tsubem::~Tsubem()
{
    delete ui;
}

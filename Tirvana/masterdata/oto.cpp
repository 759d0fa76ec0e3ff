#include "oto.h"
#include "ui_oto.h"

Totobus *otobus = nullptr;

Totobus::Totobus(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Totobus)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Totobus::~Totobus()
{
    delete ui;
}

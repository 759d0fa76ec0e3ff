#include "hafunit.h"
#include "ui_hafunit.h"

Thafprg *hafprg = nullptr;

Thafprg::Thafprg(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Thafprg)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Thafprg::~Thafprg()
{
    delete ui;
}

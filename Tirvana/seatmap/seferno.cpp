#include "seferno.h"
#include "ui_seferno.h"

Tsefer *sefer = nullptr;

Tsefer::Tsefer(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsefer)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tsefer::~Tsefer()
{
    delete ui;
}

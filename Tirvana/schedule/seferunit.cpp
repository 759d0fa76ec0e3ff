#include "seferunit.h"
#include "ui_seferunit.h"

Tformsefer *formsefer = nullptr;

Tformsefer::Tformsefer(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tformsefer)
{
    ui->setupUi(this);
}

Tformsefer::~Tformsefer()
{
    delete ui;
}

#include "gor.h"
#include "ui_gor.h"

Tformgor *formgor = nullptr;

Tformgor::Tformgor(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tformgor)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tformgor::~Tformgor()
{
    delete ui;
}

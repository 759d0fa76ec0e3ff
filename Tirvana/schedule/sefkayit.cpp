#include "sefkayit.h"
#include "ui_sefkayit.h"

Tsefergos *sefergos = nullptr;

Tsefergos::Tsefergos(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsefergos)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tsefergos::~Tsefergos()
{
    delete ui;
}

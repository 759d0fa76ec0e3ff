#include "K_ekle.h"
#include "ui_K_ekle.h"

Tkayitekle *kayitekle = nullptr;

Tkayitekle::Tkayitekle(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tkayitekle)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tkayitekle::~Tkayitekle()
{
    delete ui;
}

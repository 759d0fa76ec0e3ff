#include "koltukunit.h"
#include "ui_koltukunit.h"

Tkoltuk *koltuk = nullptr;

Tkoltuk::Tkoltuk(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tkoltuk)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

Tkoltuk::~Tkoltuk()
{
    delete ui;
}

#include "hat_isle.h"
#include "ui_hat_isle.h"

That_is *hat_is = nullptr;

That_is::That_is(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::That_is)
{
    ui->setupUi(this);
    setFixedBorder(size());
}

That_is::~That_is()
{
    delete ui;
}

/*
 * Sets up a form of fixed size without a minimize button and frees its generated struct.
 */
#include "digerunit.h"
#include "ui_digerunit.h"

Tdiger *diger = nullptr;

Tdiger::Tdiger(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tdiger)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
}

Tdiger::~Tdiger()
{
    delete ui;
}

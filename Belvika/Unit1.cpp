#include "Unit1.h"
#include "ui_Unit1.h"

#include "company/store.h"

#include "platform/db/table.h"
#include "platform/dbcontrols/datasource.h"
#include "platform/forms/handler.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : forms::Form(parent)
    , Table1(new db::Table(this))
    , DataSource1(new dbc::DataSource(this))
{
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setDatabaseName(company::kStoreAlias);
    Table1->setTableName(QStringLiteral("durum.DB"));
    // Opened before the controls exist: when it fails, the window is never made, and the
    // table and data source go with the half-built window.
    Table1->Open();
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(true);
    DataSource1->setDataSet(Table1);

    ui = new Ui::TForm1;
    ui->setupUi(this);
    moveFrameTo(192, 120);
    ui->DBGrid1->setDataSource(DataSource1);
    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    delete ui;
}

void TForm1::Button1Click()
{
    Table1->Refresh();
}

void TForm1::Button2Click()
{
    Table1->Edit();
}

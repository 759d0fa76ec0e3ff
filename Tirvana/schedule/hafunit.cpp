#include "hafunit.h"
#include "ui_hafunit.h"

#include "Tirvana/data/Dataunit.h"

#include "platform/forms/handler.h"

#include <QHeaderView>

Thafprg *hafprg = nullptr;

Thafprg::Thafprg(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Thafprg)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(275, 188);

    ui->DBGrid1->setDataSource(Datamod->haftasorbagla);
    ui->DBGrid1->setColumns({{QStringLiteral("Saat"), QStringLiteral("Saat")},
                             {QStringLiteral("Nereden"), QStringLiteral("Nereden")},
                             {QStringLiteral("Nereye"), QStringLiteral("Nereye")}});
    // Titles in the button face on the workspace colour; the indicator column in caption text.
    ui->DBGrid1->setStyleSheet(QStringLiteral(
        "QHeaderView::section:horizontal { background-color: #808080; color: palette(button);"
        " border: 1px solid palette(dark); padding: 0 2px; }"
        "QHeaderView::section:vertical { background-color: #ffffff; border: 1px solid palette(mid); }"
        "QTableCornerButton::section { background-color: #ffffff; border: 1px solid palette(mid); }"));

    // A speed button that is down looks pressed in.
    const QString dayLook = QStringLiteral(
        "QToolButton { border: 2px outset palette(button); background: palette(button); }"
        "QToolButton:checked { border: 2px inset palette(button); background: palette(midlight); }");
    for (QToolButton *button : {ui->S1, ui->S2, ui->S3, ui->S4, ui->S5, ui->S6, ui->S7})
        button->setStyleSheet(dayLook);

    forms::on(ui->S1, &QToolButton::clicked, this, [this] { S1Click(); });
    forms::on(ui->S2, &QToolButton::clicked, this, [this] { S2Click(); });
    forms::on(ui->S3, &QToolButton::clicked, this, [this] { S3Click(); });
    forms::on(ui->S4, &QToolButton::clicked, this, [this] { S4Click(); });
    forms::on(ui->S5, &QToolButton::clicked, this, [this] { S5Click(); });
    forms::on(ui->S6, &QToolButton::clicked, this, [this] { S6Click(); });
    forms::on(ui->S7, &QToolButton::clicked, this, [this] { S7Click(); });
}

Thafprg::~Thafprg()
{
    delete ui;
}

void Thafprg::FormActivate()
{
    db::Query *haftasor = Datamod->haftasor;
    haftasor->Close();
    haftasor->Params()[0].setAsString(QStringLiteral("pazartesi"));
    haftasor->Open();
    ui->S1->setChecked(true);
}

void Thafprg::sor(const QString &gun)
{
    db::Query *haftasor = Datamod->haftasor;
    haftasor->Close();
    haftasor->Params()[0].setAsString(gun);
    haftasor->Open();
}

void Thafprg::normal()
{
    for (QToolButton *button : findChildren<QToolButton *>())
        button->setChecked(false);
}

void Thafprg::gunClick(QToolButton *button, const QString &gun)
{
    normal();
    button->setChecked(true);
    sor(gun);
}

void Thafprg::S1Click() { gunClick(ui->S1, QStringLiteral("pazartesi")); }
void Thafprg::S2Click() { gunClick(ui->S2, QStringLiteral("sali")); }
void Thafprg::S3Click() { gunClick(ui->S3, QStringLiteral("carsamba")); }
void Thafprg::S4Click() { gunClick(ui->S4, QStringLiteral("persembe")); }
void Thafprg::S5Click() { gunClick(ui->S5, QStringLiteral("cuma")); }
void Thafprg::S6Click() { gunClick(ui->S6, QStringLiteral("cumartesi")); }
void Thafprg::S7Click() { gunClick(ui->S7, QStringLiteral("pazar")); }

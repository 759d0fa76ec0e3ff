/*
 * Runs the main window: its buttons open the other windows modally, open the web page or ask
 * before closing. The workstation count, branch name and page address are kept or shown here but
 * come from outside through the public methods. The other windows are reached through global
 * pointers, which must be set before their buttons are clicked.
 */
#include "anamakina.h"
#include "ui_anamakina.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/schedule/hafunit.h"
#include "Tirvana/seatmap/gor.h"
#include "Tirvana/shell/veri_isle.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QDate>

TAnaform *Anaform = nullptr;

TAnaform::TAnaform(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::TAnaform)
{
    ui->setupUi(this);
    // Has to follow setupUi, which gives the form the size that is fixed here.
    setFixedBorder(size());
    for (QLabel *label : {ui->Label1, ui->say, ui->Label3, ui->Label4, ui->Label5, ui->Label6})
        label->adjustSize();
    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    forms::on(ui->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    forms::on(ui->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    forms::on(ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

TAnaform::~TAnaform()
{
    // The generated struct is no QObject, so Qt's parent ownership does not free it.
    delete ui;
}

void TAnaform::FormCreate()
{
    // Each move keeps the other coordinate, so the window ends at 50, 50.
    move(x(), 50);
    move(50, y());
}

void TAnaform::FormActivate()
{
    // Yesterday's seat records go; records of every other date stay.
    Datamod->temizle->deleteWhere(QStringLiteral("Tarih"), QDate::currentDate().addDays(-1));
}

void TAnaform::Button3Click()
{
    if (m_webPage.isEmpty())
        return; // no server, no page
    if (!forms::Dialogs::instance().openUrl(m_webPage))
        forms::Dialogs::instance().showMessage(
            QStringLiteral("Web sayfası açılamadı. Tarayıcıda şu adresi açın: %1").arg(m_webPage.toString()));
}

void TAnaform::istasyonekle(int delta)
{
    // A negative delta counts a workstation out; the sum is not held at zero.
    m_toplam += delta;
    ui->say->setText(QString::number(m_toplam));
    ui->say->adjustSize();
}

void TAnaform::setSubeAdi(const QString &name)
{
    ui->Label6->setText(name);
    ui->Label6->adjustSize();
}

void TAnaform::Button1Click() { hafprg->ShowModal(); }

void TAnaform::Button2Click() { formgor->ShowModal(); }

void TAnaform::Button5Click() { veri->ShowModal(); }

void TAnaform::Button4Click()
{
    // Yes is also the default button, so pressing Enter confirms leaving.
    const auto answer = forms::Dialogs::instance().messageBox(
        QStringLiteral("Programdan Çıkmak mı istiyorsunuz ? "), QStringLiteral("Çıkış"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        Close();
}

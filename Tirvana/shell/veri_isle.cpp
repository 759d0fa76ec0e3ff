/*
 * Runs the data menu, which opens the master data, schedule, ticket search and report windows
 * modally. Most of them are global forms that must exist before a click, while the ticket search
 * and the reports are created here on first use. The menu places itself at the right edge of the
 * main window, so Anaform must be set before it is created or shown.
 */
#include "veri_isle.h"
#include "ui_veri_isle.h"

#include "Tirvana/masterdata/calisan.h"
#include "Tirvana/masterdata/oto.h"
#include "Tirvana/masterdata/sube_is.h"
#include "Tirvana/schedule/hat_isle.h"
#include "Tirvana/schedule/seferunit.h"
#include "Tirvana/shell/anamakina.h"
#include "Tirvana/reports/raporlar.h"
#include "Tirvana/tickets/biletbul.h"

#include "platform/forms/handler.h"

#include <QKeyEvent>

Tveri *veri = nullptr;

Tveri::Tveri(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tveri)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    forms::on(ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    forms::on(ui->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    forms::on(ui->Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    forms::on(ui->Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    forms::on(ui->Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    forms::on(ui->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

Tveri::~Tveri()
{
    delete ui;
}

void Tveri::FormCreate()
{
    // Goes through the global veri and not this, so the pointer must be set before FormCreate
    // runs.
    veri->move(veri->x(), Anaform->y() + 10);
    veri->move(Anaform->x() + Anaform->frameGeometry().width(), veri->y());
}

void Tveri::FormActivate()
{
    // Replaces the offset of 10 from creation. With the main window at 50, 50 and 400 wide, the
    // menu stands at 450, 140.
    move(x(), Anaform->y() + 90);
    move(Anaform->x() + Anaform->frameGeometry().width(), y());
}

void Tveri::FormKeyPress(QKeyEvent *event)
{
    // Escape closes the menu and goes no further; other keys take the form's usual path.
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    forms::Form::keyPressEvent(event);
}

void Tveri::Button1Click() { subem->ShowModal(); }
void Tveri::Button2Click() { hat_is->ShowModal(); }
void Tveri::Button3Click() { formsefer->ShowModal(); }
void Tveri::Button5Click() { Formcalisan->ShowModal(); }
void Tveri::Button6Click() { otobus->ShowModal(); }
void Tveri::Button7Click()
{
    // Created on the first click and then reused. The menu is its parent and deletes it.
    if (!m_biletbul)
        m_biletbul = new Tbiletbul(this);
    m_biletbul->ShowModal();
}

void Tveri::Button8Click()
{
    // Kept between clicks in the same way as the ticket search, so a second click shows the same
    // window again.
    if (!m_raporlar)
        m_raporlar = new Traporlar(this);
    m_raporlar->ShowModal();
}

void Tveri::Button4Click() { Close(); }

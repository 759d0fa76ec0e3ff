#include "no_unit.h"
#include "ui_no_unit.h"

#include "hat_isle.h"
#include "Tirvana/data/Dataunit.h"

#include "platform/db/convert.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QLineEdit>
#include <QSignalBlocker>

TFormno *Formno = nullptr;

TFormno::TFormno(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::TFormno)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    moveFrameTo(303, 243);
    const std::pair<QLabel *, QWidget *> labels[] = {
        {ui->Label1, ui->hat}, {ui->Label2, ui->no}};
    for (const auto &[label, beside] : labels)
        etiketSigdir(label, beside);

    // A choice in the list names its item; typing leaves no item chosen.
    forms::on(ui->hat, &QComboBox::currentIndexChanged, this, [this](int index) { hatChange(index); });
    forms::on(ui->hat->lineEdit(), &QLineEdit::textEdited, this, [this] { hatChange(-1); });
    forms::on(ui->tamam, &QPushButton::clicked, this, [this] { tamamClick(); });
    connect(ui->tamam, &QPushButton::clicked, this, [this] {
        if (m_tamamCloses && isVisible())
            done(QDialog::Accepted);
    });
    forms::on(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TFormno::~TFormno()
{
    delete ui;
}

void TFormno::FormCreate()
{
    ui->no->clear();
}

void TFormno::FormActivate()
{
    forms::setTag(ui->Button2, 0);
    ui->no->clear();
    Datamod->sube->Close();
    db::Table *hat = Datamod->hat;
    hat->First();
    ui->no->setText(QString::number(Datamod->hatHat_no->AsInteger()));
    {
        // Filling the list is no choice of the operator's.
        const QSignalBlocker blocker(ui->hat);
        ui->hat->clear();
        ui->hat->clearEditText();
        const int count = hat->RecordCount();
        for (int i = 0; i < count; ++i) {
            ui->hat->addItem(Datamod->hatNereden->AsString() + QStringLiteral("--")
                             + Datamod->hatNereye->AsString());
            hat->Next();
        }
        if (count > 0)
            ui->hat->setCurrentIndex(0);
    }
    Datamod->sube->Open();
}

void TFormno::hatChange(int index)
{
    db::Table *hat = Datamod->hat;
    hat->First();
    for (int i = 0; i < index; ++i)
        hat->Next();
    ui->no->setText(QString::number(Datamod->hatHat_no->AsInteger()));
}

void TFormno::tamamClick()
{
    // Read before anything changes: a wrong number leaves the branches open and no count raised.
    const int k = db::strToInt(ui->no->text());
    Datamod->sube->Close();
    Datamod->hat->First();
    const std::optional<int> t = bosNumara(Datamod->Stable, Datamod->StableSefer_no);
    if (!t) {
        forms::Dialogs::instance().showMessage(QStringLiteral("Boş sefer numarası kalmadı"));
    } else if (Datamod->hat->Locate(QStringLiteral("hat_no"), k)) {
        forms::setTag(ui->no, *t);
        forms::setTag(ui->Button2, 1);
        Datamod->hat->Edit();
        Datamod->hatSefer_adet->setAsInteger(Datamod->hatSefer_adet->AsInteger() + 1);
        Datamod->hat->Post();
        Datamod->hat->Refresh();
    } else {
        forms::Dialogs::instance().showMessage(QStringLiteral("böyle bir hat yok"));
        m_tamamCloses = false;
    }
    Datamod->sube->Open();
    Close();
}

void TFormno::Button2Click()
{
    Close();
}

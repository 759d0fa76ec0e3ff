#include "hat_isle.h"
#include "ui_hat_isle.h"

#include "K_ekle.h"
#include "Tirvana/data/Dataunit.h"

#include "platform/db/convert.h"
#include "platform/db/database.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

That_is *hat_is = nullptr;

std::optional<int> bosNumara(db::Dataset *dataset, const db::Field *field)
{
    // The search starts from the first record, which also ends an edit in progress.
    dataset->First();
    // Knowing what is taken first keeps the drawing from running for ever on a full table.
    // Rows are read in place: the cursor, and the controls that follow it, stay put.
    std::vector<bool> taken(kNumaraSayisi, false);
    int takenCount = 0;
    const int rows = dataset->RecordCount();
    for (int row = 0; row < rows; ++row) {
        const QVariant value = dataset->displayValue(row, field->index());
        if (value.isNull())
            continue;
        const int n = value.toInt();
        if (n >= 0 && n < kNumaraSayisi && !taken[size_t(n)]) {
            taken[size_t(n)] = true;
            ++takenCount;
        }
    }
    if (takenCount == kNumaraSayisi)
        return std::nullopt;
    QRandomGenerator random{quint32(QDateTime::currentMSecsSinceEpoch())};
    int n = 0;
    do
        n = int(random.bounded(kNumaraSayisi));
    while (taken[size_t(n)]);
    return n;
}

void etiketSigdir(QLabel *label, const QWidget *beside)
{
    forms::fitLabel(label, beside->x() - label->x() - 2);
}

That_is::That_is(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::That_is)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(389, 192);
    const std::pair<QLabel *, QWidget *> labels[] = {
        {ui->Label1, ui->DBEdit1}, {ui->Label3, ui->DBEdit3}, {ui->Label2, ui->DBEdit2},
        {ui->Label4, ui->DBEdit4}, {ui->Label5, ui->DBEdit5}, {ui->Label6, ui->DBEdit6},
        {ui->Label7, ui->DBEdit7}};
    for (const auto &[label, beside] : labels)
        etiketSigdir(label, beside);

    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit1, "Hat_no"}, {ui->DBEdit2, "Sefer_adet"}, {ui->DBEdit3, "Nereden"},
        {ui->DBEdit4, "Nereye"}, {ui->DBEdit5, "Fiyat"},      {ui->DBEdit6, "Gun"},
        {ui->DBEdit7, "Sehirler"}};
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(Datamod->hatbagla);
        edit->setDataField(QLatin1String(field));
    }
    ui->DBGrid1->setDataSource(Datamod->hatbagla);
    ui->DBNavigator1->setDataSource(Datamod->hatbagla);
    using Nav = dbc::DBNavigator::NavigateButton;
    ui->DBNavigator1->setVisibleButtons(Nav::First | Nav::Prior | Nav::Next | Nav::Last);

    forms::on(ui->ekle, &QPushButton::clicked, this, [this] { ekleClick(); });
    forms::on(ui->sil, &QPushButton::clicked, this, [this] { silClick(); });
    forms::on(ui->degis, &QPushButton::clicked, this, [this] { degisClick(); });
    forms::on(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Every way of closing (button, close box) ends the modal showing here.
    forms::on(this, &QDialog::finished, this, [this] { FormClose(); });
}

That_is::~That_is()
{
    delete ui;
}

void That_is::FormActivate()
{
    Datamod->sube->Close();
}

void That_is::FormClose()
{
    Datamod->sube->Open();
}

void That_is::ekleClick()
{
    const std::optional<int> n = bosNumara(Datamod->hat, Datamod->hatHat_no);
    if (!n) {
        forms::Dialogs::instance().showMessage(QStringLiteral("Boş hat numarası kalmadı"));
        return;
    }
    kayitekle->Tag = *n;
    kayitekle->ShowModal();
}

void That_is::silClick()
{
    forms::Dialogs &dialogs = forms::Dialogs::instance();
    dialogs.showMessage(
        QStringLiteral("Bu hattı silmek için bu hat ile ilişkili bütün kayıtları silmeniz gerekir"));
    if (dialogs.messageBox(QStringLiteral("eminmisiniz ? "), QStringLiteral("dikkat"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    db::Table *hat = Datamod->hat;
    // A line not stored yet has no trips: dropping it is the whole deletion.
    if (hat->State() == db::DataSetState::Insert) {
        hat->Cancel();
        return;
    }
    // What was typed into the line that goes needs no storing; its stored number counts.
    hat->Cancel();
    if (hat->IsEmpty())
        return;
    const int n = Datamod->hatHat_no->AsInteger();
    const int recNo = hat->RecNo();
    // All or nothing: a failure half-way must not leave trips or seats without their line.
    const bool done = forms::guard([&] { hat->database().transaction([&] { hatSil(n); }); });
    if (done) {
        Datamod->Stable->Refresh();
        return;
    }
    // Rolled back: show the store as it is again, on the line that stayed.
    hat->Cancel();
    hat->Refresh();
    hat->First();
    hat->MoveBy(recNo - 1);
    Datamod->Stable->Cancel();
    Datamod->Stable->Refresh();
}

void That_is::hatSil(int hatNo)
{
    Datamod->hat->Delete();
    Datamod->hat->Refresh();

    std::vector<int> seferler;
    db::Table *trips = Datamod->Stable;
    for (trips->First(); !trips->Eof(); trips->Next())
        if (Datamod->StableHat->AsInteger() == hatNo)
            seferler.push_back(Datamod->StableSefer_no->AsInteger());

    db::Query *sefersil = Datamod->sefersil;
    sefersil->Close();
    sefersil->Params()[0].setAsInteger(hatNo);
    sefersil->ExecSQL();

    db::Query *koltuksil = Datamod->koltuksil;
    for (const int sefer : seferler) {
        koltuksil->Close();
        koltuksil->Params()[0].setAsInteger(hatNo);
        koltuksil->Params()[1].setAsInteger(sefer);
        koltuksil->ExecSQL();
    }
}

void That_is::degisClick()
{
    forms::Dialogs &dialogs = forms::Dialogs::instance();
    const QString answer = dialogs.inputBox(QStringLiteral("fiyat_değiştir"), QStringLiteral("yeni fiyat"),
                                            QString())
                               .value_or(QString());
    // With no line there is nothing to change: editing would start a new line with a price only.
    if (answer.isEmpty() || Datamod->hat->IsEmpty()) {
        dialogs.showMessage(QStringLiteral("Değiştirilemedi"));
        return;
    }
    // Converted before the line goes into editing, so a wrong answer leaves nothing pending.
    const int fiyat = db::strToInt(answer);
    Datamod->hat->Edit();
    Datamod->hatFiyat->setAsInteger(fiyat);
    Datamod->hat->Post();
    Datamod->hat->Refresh();
}

void That_is::Button1Click()
{
    Close();
}

#include "sube_is.h"
#include "ui_sube_is.h"

#include "Tirvana/data/Dataunit.h"
#include "company/password.h"
#include "company/tables.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QKeyEvent>

Tsubem *subem = nullptr;

const QString Tsubem::kSifreMask = QStringLiteral("********");

namespace {

using Nav = dbc::DBNavigator::NavigateButton;

// Whether a key would change the text of a line edit.
bool changesText(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

Tsubem::Tsubem(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tsubem)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(365, 252);
    // Each caption with its colon, clear of the edit beside it.
    forms::fitLabels(this);

    dbc::DataSource *source = Datamod->subebagla;
    const std::pair<dbc::DBEdit *, const char *> edits[] = {
        {ui->DBEdit1, "Sube_no"}, {ui->DBEdit2, "Sube_adi"}, {ui->DBEdit3, "Alt_subeler"},
        {ui->DBEdit4, "Operator"}};
    for (const auto &[edit, field] : edits) {
        edit->setDataSource(source);
        edit->setDataField(QLatin1String(field));
    }
    ui->DBGrid1->setDataSource(source);
    ui->DBGrid1->setColumns({{QStringLiteral("Sube_adi"), QStringLiteral("Sube_adi")},
                             {QStringLiteral("Sube_no"), QStringLiteral("Sube_no")},
                             {QStringLiteral("Alt_subeler"), QStringLiteral("Alt_subeler")},
                             {QStringLiteral("Operator"), QStringLiteral("Operator")}});
    ui->DBNavigator1->setDataSource(source);
    ui->DBNavigator1->setVisibleButtons(Nav::First | Nav::Prior | Nav::Next | Nav::Last);

    ui->DBEdit5->setMaxLength(tables::kPasswordSize);
    ui->DBEdit5->installEventFilter(this);
    connect(source, &dbc::DataSource::dataSetChanged, this, [this] { sifreGoster(); });
    connect(source, &dbc::DataSource::recordChanged, this, [this] { sifreGoster(); });
    connect(source, &dbc::DataSource::dataReset, this, [this] { sifreGoster(); });
    connect(source, &dbc::DataSource::stateChanged, this, [this] {
        // Going into edit keeps what is being typed; leaving it shows the stored state.
        if (!Datamod->subebagla->editing())
            sifreGoster();
    });
    connect(source, &dbc::DataSource::fieldChanged, this, [this](int index) {
        if (index == Datamod->subeSifre->index())
            sifreGoster();
    });
    source->setRecordWriter(ui->DBEdit5, [this] { sifreYaz(false); });
    sifreGoster();

    forms::on(ui->duzen, &QPushButton::clicked, this, [this] { duzenClick(); });
    forms::on(ui->vazgec, &QPushButton::clicked, this, [this] { vazgecClick(); });
    forms::on(ui->ekle, &QPushButton::clicked, this, [this] { ekleClick(); });
    forms::on(ui->sil, &QPushButton::clicked, this, [this] { silClick(); });
    forms::on(ui->degis, &QPushButton::clicked, this, [this] { degisClick(); });
}

Tsubem::~Tsubem()
{
    delete ui;
}

void Tsubem::FormCreate()
{
    ui->vazgec->setEnabled(false);
    ui->ekle->setEnabled(false);
}

void Tsubem::FormActivate()
{
    ui->vazgec->setEnabled(false);
    ui->ekle->setEnabled(false);
}

void Tsubem::duzenClick()
{
    Datamod->sube->Insert();
    ui->sil->setEnabled(false);
    ui->vazgec->setEnabled(true);
    ui->ekle->setEnabled(true);
}

void Tsubem::ekleClick()
{
    // The password goes in with the record. A table that is only browsing refuses the write,
    // so a press with nothing being added or changed fails instead of reporting a save.
    sifreYaz(true);
    Datamod->sube->Post();
    ui->sil->setEnabled(true);
    forms::Dialogs::instance().showMessage(QStringLiteral("kaydedildi"));
}

void Tsubem::silClick()
{
    const auto answer = forms::Dialogs::instance().messageBox(
        QStringLiteral("Bu kaydı silmek istediğinize eminmisiniz?"), QStringLiteral("dikkat"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        forms::Dialogs::instance().showMessage(QStringLiteral("vazgeçildi"));
        return;
    }
    Datamod->sube->Edit();
    Datamod->sube->Delete();
    forms::Dialogs::instance().showMessage(QStringLiteral("Silindi"));
}

void Tsubem::degisClick()
{
    Datamod->sube->Refresh();
}

void Tsubem::vazgecClick()
{
    Datamod->sube->Cancel();
    ui->vazgec->setEnabled(false);
    ui->ekle->setEnabled(false);
    ui->sil->setEnabled(true);
}

void Tsubem::sifreGoster()
{
    const bool active = Datamod->subebagla->active();
    const bool set = active && !Datamod->subeSifre->AsString().isEmpty();
    ui->DBEdit5->setText(set ? kSifreMask : QString());
    ui->DBEdit5->setReadOnly(!active || !Datamod->subebagla->canModify());
    m_sifreTyped = false;
}

bool Tsubem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBEdit5 && event->type() == QEvent::KeyPress)
        return sifreTusu(static_cast<QKeyEvent *>(event));
    return forms::Form::eventFilter(watched, event);
}

// Returns whether the key is used up.
bool Tsubem::sifreTusu(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_sifreTyped)
            return false;
        sifreGoster();
        return true;
    }
    if (m_sifreTyped || ui->DBEdit5->isReadOnly() || !changesText(event))
        return false;
    bool editing = false;
    forms::guard([&] { editing = Datamod->subebagla->Edit(); });
    if (!editing)
        return true;
    // The mask is no password: the first key starts a new one (Backspace: none at all).
    ui->DBEdit5->clear();
    m_sifreTyped = true;
    return false;
}

void Tsubem::sifreYaz(bool evenUntouched)
{
    if (!m_sifreTyped && !evenUntouched)
        return;
    QVariant value = Datamod->subeSifre->Value();
    if (m_sifreTyped) {
        const QString typed = ui->DBEdit5->text();
        value = typed.isEmpty() ? QString() : passwords::hash(typed);
    }
    Datamod->subeSifre->setValue(value);
    m_sifreTyped = false;
}

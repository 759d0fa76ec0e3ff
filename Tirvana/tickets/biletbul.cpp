/*
 * Searches the tickets and lists them in a table whose row numbers are indexes into m_found, the
 * last search's result. BulClick() replaces that list and has fill() write the rows; printing and
 * saving look up the selected row's PNR in the same list, then refreshChosen() reads that ticket
 * again. List and table must therefore change together, and the rows must keep the list's order.
 */
#include "biletbul.h"
#include "ui_biletbul.h"

#include "headoffice.h"

#include "platform/forms/handler.h"

#include <QHeaderView>

#include <stdexcept>

namespace {
// Table columns, in the order of the texts array in fill(), which is indexed by them. A column
// added here needs its text at the same place there, and Prints has to stay last because the loop
// ends at it.
enum Column { Pnr, Date, Line, Trip, Seat, State, Name, Id, Phone, Fare, Branch, SoldAt, Prints };
} // namespace

Tbiletbul::Tbiletbul(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tbiletbul)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    setEscapeCloses(true);
    forms::fitLabels(this);
    QHeaderView *header = ui->Biletler->horizontalHeader();
    // The mode for all columns has to be set first: after the line for Name it would undo the
    // stretch that gives that column the width left over.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(Name, QHeaderView::Stretch);
    const QDate today = QDate::currentDate();
    ui->Baslangic->setDate(today);
    ui->Bitis->setDate(today);
    forms::on(ui->Bul, &QPushButton::clicked, this, [this] { BulClick(); });
    forms::on(ui->Aranan, &QLineEdit::returnPressed, this, [this] { BulClick(); });
    forms::on(ui->Yazdir, &QPushButton::clicked, this, [this] { YazdirClick(); });
    forms::on(ui->PdfKaydet, &QPushButton::clicked, this, [this] { PdfKaydetClick(); });
    forms::on(ui->Kapat, &QPushButton::clicked, this, [this] { Close(); });
    forms::on(ui->TarihAraligi, &QCheckBox::toggled, this,
              [this](bool checked) { TarihAraligiClick(checked); });
    // Both buttons follow the selection, so fill() clearing it and BulClick() selecting a row
    // switch them without further code.
    connect(ui->Biletler, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool chosen = !chosenPnr().isEmpty();
        ui->Yazdir->setEnabled(chosen);
        ui->PdfKaydet->setEnabled(chosen);
    });
}

Tbiletbul::~Tbiletbul()
{
    delete ui;
}

void Tbiletbul::FormActivate()
{
    ui->Aranan->setFocus();
    ui->Aranan->selectAll();
}

void Tbiletbul::TarihAraligiClick(bool checked)
{
    ui->Baslangic->setEnabled(checked);
    ui->Bitis->setEnabled(checked);
}

void Tbiletbul::BulClick()
{
    // Without the range, null dates go to the search, whatever the disabled date fields still
    // hold.
    const bool ranged = ui->TarihAraligi->isChecked();
    const QDate from = ranged ? ui->Baslangic->date() : QDate();
    const QDate to = ranged ? ui->Bitis->date() : QDate();
    // Checked before m_found is touched, so a refused range leaves the earlier result listed.
    // Equal dates pass.
    if (ranged && from > to)
        throw std::runtime_error("Tarih aralığının başı sonundan sonra olamaz");
    m_found = headoffice::office().find(ui->Aranan->text(), from, to, QString());
    fill();
    ui->Sonuc->setText(m_found.isEmpty() ? QStringLiteral("Bilet bulunamadı")
                                         : QStringLiteral("%1 bilet bulundu").arg(m_found.size()));
    if (!m_found.isEmpty()) {
        ui->Biletler->selectRow(0);
        ui->Biletler->setFocus();
    }
}

void Tbiletbul::fill()
{
    QTableWidget *table = ui->Biletler;
    // A row selected before would otherwise stay selected over another ticket's text.
    table->clearSelection();
    table->setRowCount(int(m_found.size()));
    for (int row = 0; row < m_found.size(); ++row) {
        const tickets::Ticket &t = m_found.at(row);
        const QString texts[] = {
            t.pnr,
            t.date.toString(QStringLiteral("dd.MM.yyyy")),
            QString::number(t.line),
            QString::number(t.trip),
            QString::number(t.seat),
            headoffice::state(t.state),
            t.passenger.name,
            headoffice::identity(t),
            headoffice::phone(t),
            headoffice::fare(t.fare),
            t.branch,
            headoffice::time(t.soldAt),
            QString::number(t.prints),
        };
        for (int column = Pnr; column <= Prints; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (column == Line || column == Trip || column == Seat || column == Fare
                || column == Prints)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // searches leak nothing.
            table->setItem(row, column, item);
        }
    }
}

int Tbiletbul::chosenRow() const
{
    const QList<QTableWidgetItem *> items = ui->Biletler->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

QString Tbiletbul::chosenPnr() const
{
    // With no selection the index is -1, for which value() gives a default ticket instead of
    // failing.
    return m_found.value(chosenRow()).pnr;
}

void Tbiletbul::refreshChosen()
{
    const int row = chosenRow();
    // Unlike value(), the indexing below has no bounds check of its own.
    if (row < 0 || row >= m_found.size())
        return;
    if (const std::optional<tickets::Ticket> t = headoffice::office().get(m_found[row].pnr, {})) {
        m_found[row] = *t;
        // Only this cell is rewritten; the other columns keep the text from the search.
        ui->Biletler->item(row, Prints)->setText(QString::number(t->prints));
    }
}

void Tbiletbul::YazdirClick()
{
    // Taken before the dialog opens, so the ticket printed is the one chosen at the click. A
    // cancelled dialog returns false and skips the refresh.
    const QString pnr = chosenPnr();
    if (!pnr.isEmpty()
        && headoffice::print(QStringLiteral("Bilet %1").arg(pnr),
                             [&] { return headoffice::ticketPdf(pnr); }))
        refreshChosen();
}

void Tbiletbul::PdfKaydetClick()
{
    // Saving goes through ticketPdf() as printing does, so it counts as a print too and the row
    // needs the same refresh.
    const QString pnr = chosenPnr();
    if (!pnr.isEmpty()
        && headoffice::save(QStringLiteral("Bileti PDF olarak kaydet"),
                            QStringLiteral("bilet-%1.pdf").arg(pnr),
                            QStringLiteral("PDF belgeleri (*.pdf)"),
                            [&] { return headoffice::ticketPdf(pnr); }))
        refreshChosen();
}

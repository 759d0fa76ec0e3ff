#include "raporlar.h"
#include "ui_raporlar.h"

#include "Tirvana/server/occupancychart.h"
#include "Tirvana/server/reportdocument.h"
#include "Tirvana/tickets/headoffice.h"
#include "company/store.h"
#include "platform/db/database.h"
#include "platform/forms/handler.h"

#include <QChart>
#include <QHeaderView>
#include <QSqlQuery>

#include <stdexcept>

namespace {

const QString kPdfFilter = QStringLiteral("PDF belgeleri (*.pdf)");
const QString kCsvFilter = QStringLiteral("CSV dosyaları (*.csv)");

QString day(const QDate &date) { return date.toString(Qt::ISODate); }

// A row of figures; the first cells are names.
void setRow(QTableWidget *table, int row, const QStringList &names, const reports::Takings &t)
{
    QStringList cells = names;
    cells << QString::number(t.sold) << headoffice::fare(t.fares) << QString::number(t.cancelled)
          << headoffice::fare(t.cancelledFares);
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        if (c >= names.size())
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, c, item);
    }
}

void boldRow(QTableWidget *table, int row)
{
    for (int c = 0; c < table->columnCount(); ++c) {
        QFont font = table->item(row, c)->font();
        font.setBold(true);
        table->item(row, c)->setFont(font);
    }
}

} // namespace

Traporlar::Traporlar(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Traporlar)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    setEscapeCloses(true);
    for (QWidget *page : {ui->SeferBelgeleri, ui->GunlukSatis, ui->Doluluk})
        forms::fitLabels(page);
    ui->Belge->addItems({QStringLiteral("Yolcu listesi (koltuk planıyla, PDF)"),
                         QStringLiteral("Elektronik yolcu listesi (CSV)"),
                         QStringLiteral("Hesap fişi (PDF)")});
    for (QTableWidget *table : {ui->SubeTablosu, ui->HatTablosu})
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->Grafik->setRenderHint(QPainter::Antialiasing);
    const QDate today = QDate::currentDate();
    for (QDateEdit *date : {ui->SeferTarihi, ui->SatisBaslangic, ui->SatisBitis})
        date->setDate(today);
    ui->DolulukBaslangic->setDate(today.addDays(-6));
    ui->DolulukBitis->setDate(today);

    forms::on(ui->SeferHat, &QComboBox::currentIndexChanged, this, [this] { fillTrips(); });
    forms::on(ui->BelgeKaydet, &QPushButton::clicked, this, [this] { BelgeKaydetClick(); });
    forms::on(ui->BelgeYazdir, &QPushButton::clicked, this, [this] { BelgeYazdirClick(); });
    forms::on(ui->SatisGoster, &QPushButton::clicked, this, [this] { SatisGosterClick(); });
    forms::on(ui->SatisCsv, &QPushButton::clicked, this, [this] { SatisCsvClick(); });
    forms::on(ui->SatisPdf, &QPushButton::clicked, this, [this] { SatisPdfClick(); });
    forms::on(ui->SatisYazdir, &QPushButton::clicked, this, [this] { SatisYazdirClick(); });
    forms::on(ui->DolulukGoster, &QPushButton::clicked, this, [this] { DolulukGosterClick(); });
    forms::on(ui->DolulukCsv, &QPushButton::clicked, this, [this] { DolulukCsvClick(); });
    forms::on(ui->DolulukPdf, &QPushButton::clicked, this, [this] { DolulukPdfClick(); });
    forms::on(ui->DolulukYazdir, &QPushButton::clicked, this, [this] { DolulukYazdirClick(); });
    forms::on(ui->Kapat, &QPushButton::clicked, this, [this] { Close(); });
}

Traporlar::~Traporlar()
{
    delete ui;
}

void Traporlar::FormActivate()
{
    // Lines and trips may have changed since the last showing.
    fillLines();
}

void Traporlar::fillLines()
{
    QSqlQuery q = company::store().exec(
        QStringLiteral("select hat_no, nereden, nereye from hatlar order by hat_no"));
    QList<std::pair<int, QString>> lines;
    while (q.next())
        lines.append({q.value(0).toInt(), QStringLiteral("%1  %2 - %3")
                                              .arg(q.value(0).toInt())
                                              .arg(q.value(1).toString().trimmed(),
                                                   q.value(2).toString().trimmed())});
    q.finish();
    for (QComboBox *box : {ui->SeferHat, ui->DolulukHat}) {
        const QVariant chosen = box->currentData();
        const QSignalBlocker quiet(box);
        box->clear();
        for (const auto &[line, text] : std::as_const(lines))
            box->addItem(text, line);
        box->setCurrentIndex(qMax(0, box->findData(chosen)));
    }
    fillTrips();
}

void Traporlar::fillTrips()
{
    const QVariant chosen = ui->SeferNo->currentData();
    ui->SeferNo->clear();
    QSqlQuery q = company::store().exec(
        QStringLiteral("select sefer_no, saat from sefer where hat=? order by saat, sefer_no"),
        {ui->SeferHat->currentData().toInt()});
    const db::Dialect &d = company::store().dialect();
    while (q.next()) {
        const QTime departure = d.fromStore(q.value(1), db::FieldType::Time).toTime();
        ui->SeferNo->addItem(QStringLiteral("%1  (%2)")
                                 .arg(q.value(0).toInt())
                                 .arg(departure.toString(QStringLiteral("HH:mm"))),
                             q.value(0).toInt());
    }
    q.finish();
    ui->SeferNo->setCurrentIndex(qMax(0, ui->SeferNo->findData(chosen)));
}

reports::TripKey Traporlar::chosenTrip() const
{
    if (ui->SeferHat->currentIndex() < 0 || ui->SeferNo->currentIndex() < 0)
        throw std::runtime_error("Önce hattı ve seferi seçiniz");
    return {ui->SeferTarihi->date(), ui->SeferHat->currentData().toInt(),
            ui->SeferNo->currentData().toInt()};
}

Traporlar::Document Traporlar::chosenDocument() const
{
    return Document(qMax(0, ui->Belge->currentIndex()));
}

void Traporlar::BelgeKaydetClick()
{
    const reports::TripKey key = chosenTrip();
    const QString name
        = QStringLiteral("%1-hat%2-sefer%3").arg(day(key.date)).arg(key.line).arg(key.trip);
    db::Database &store = company::store();
    switch (chosenDocument()) {
    case Document::PassengerList:
        headoffice::save(QStringLiteral("Yolcu listesini kaydet"),
                         QStringLiteral("yolcu-listesi-%1.pdf").arg(name), kPdfFilter, [&] {
                             return reportdocument::passengerListPdf(
                                 store, reports::passengerList(store, key, QString()));
                         });
        break;
    case Document::ElectronicList:
        headoffice::save(QStringLiteral("Elektronik yolcu listesini kaydet"),
                         QStringLiteral("yolcu-listesi-%1.csv").arg(name), kCsvFilter, [&] {
                             return reportdocument::passengerListCsv(
                                 reports::passengerList(store, key, QString()));
                         });
        break;
    case Document::AccountSlip:
        headoffice::save(QStringLiteral("Hesap fişini kaydet"),
                         QStringLiteral("hesap-fisi-%1.pdf").arg(name), kPdfFilter, [&] {
                             return reportdocument::accountSlipPdf(
                                 store, reports::accountSlip(store, key, QString()));
                         });
        break;
    }
}

void Traporlar::BelgeYazdirClick()
{
    const reports::TripKey key = chosenTrip();
    db::Database &store = company::store();
    if (chosenDocument() == Document::AccountSlip)
        headoffice::print(QStringLiteral("Hesap fişi"), [&] {
            return reportdocument::accountSlipPdf(store,
                                                  reports::accountSlip(store, key, QString()));
        });
    else
        // The electronic list is for the ministry's service; on paper it is the passenger list.
        headoffice::print(QStringLiteral("Yolcu listesi"), [&] {
            return reportdocument::passengerListPdf(
                store, reports::passengerList(store, key, QString()));
        });
}

void Traporlar::SatisGosterClick()
{
    showSales(reports::sales(company::store(), ui->SatisBaslangic->date(),
                             ui->SatisBitis->date(), QString()));
}

void Traporlar::showSales(const reports::Sales &sales)
{
    m_sales = sales;
    const QString total = QStringLiteral("Toplam");
    ui->SubeTablosu->setRowCount(int(sales.byBranch.size()) + 1);
    for (int r = 0; r < sales.byBranch.size(); ++r)
        setRow(ui->SubeTablosu, r, {sales.byBranch.at(r).branch}, sales.byBranch.at(r));
    setRow(ui->SubeTablosu, int(sales.byBranch.size()), {total}, sales.total);
    boldRow(ui->SubeTablosu, int(sales.byBranch.size()));
    ui->HatTablosu->setRowCount(int(sales.byLine.size()) + 1);
    for (int r = 0; r < sales.byLine.size(); ++r) {
        const reports::Takings &t = sales.byLine.at(r);
        setRow(ui->HatTablosu, r, {QString::number(t.line), t.lineName}, t);
    }
    setRow(ui->HatTablosu, int(sales.byLine.size()), {total, QString()}, sales.total);
    boldRow(ui->HatTablosu, int(sales.byLine.size()));
    for (QPushButton *b : {ui->SatisCsv, ui->SatisPdf, ui->SatisYazdir})
        b->setEnabled(true);
}

void Traporlar::SatisCsvClick()
{
    headoffice::save(QStringLiteral("Satışları CSV olarak kaydet"),
                     QStringLiteral("satislar-%1-%2.csv").arg(day(m_sales->from), day(m_sales->to)),
                     kCsvFilter, [&] { return reportdocument::salesCsv(*m_sales); });
}

void Traporlar::SatisPdfClick()
{
    headoffice::save(QStringLiteral("Satışları PDF olarak kaydet"),
                     QStringLiteral("satislar-%1-%2.pdf").arg(day(m_sales->from), day(m_sales->to)),
                     kPdfFilter,
                     [&] { return reportdocument::salesPdf(company::store(), *m_sales); });
}

void Traporlar::SatisYazdirClick()
{
    headoffice::print(QStringLiteral("Satışlar"),
                      [&] { return reportdocument::salesPdf(company::store(), *m_sales); });
}

void Traporlar::DolulukGosterClick()
{
    if (ui->DolulukHat->currentIndex() < 0)
        throw std::runtime_error("Önce hattı seçiniz");
    m_occupancy = reports::occupancy(company::store(), ui->DolulukHat->currentData().toInt(),
                                     ui->DolulukBaslangic->date(), ui->DolulukBitis->date(),
                                     QString());
    QChart *old = ui->Grafik->chart();
    ui->Grafik->setChart(occupancychart::make(*m_occupancy));
    delete old; // the view leaves a replaced chart to its caller
    for (QPushButton *b : {ui->DolulukCsv, ui->DolulukPdf, ui->DolulukYazdir})
        b->setEnabled(true);
}

void Traporlar::DolulukCsvClick()
{
    headoffice::save(QStringLiteral("Doluluğu CSV olarak kaydet"),
                     QStringLiteral("doluluk-hat%1-%2-%3.csv")
                         .arg(m_occupancy->line)
                         .arg(day(m_occupancy->from), day(m_occupancy->to)),
                     kCsvFilter, [&] { return reportdocument::occupancyCsv(*m_occupancy); });
}

void Traporlar::DolulukPdfClick()
{
    headoffice::save(QStringLiteral("Doluluğu PDF olarak kaydet"),
                     QStringLiteral("doluluk-hat%1-%2-%3.pdf")
                         .arg(m_occupancy->line)
                         .arg(day(m_occupancy->from), day(m_occupancy->to)),
                     kPdfFilter,
                     [&] { return reportdocument::occupancyPdf(company::store(), *m_occupancy); });
}

void Traporlar::DolulukYazdirClick()
{
    headoffice::print(QStringLiteral("Doluluk"), [&] {
        return reportdocument::occupancyPdf(company::store(), *m_occupancy);
    });
}

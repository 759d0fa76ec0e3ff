#pragma once

#include "company/tickets.h"
#include "platform/forms/form.h"

#include <QList>

namespace Ui { class Tbiletbul; }

// The head office's ticket finder: tickets by PNR, ID number or phone, optionally of trips
// in a date range, with every field in full; the chosen ticket printed or saved as PDF.
class Tbiletbul : public forms::Form
{
    Q_OBJECT

public:
    explicit Tbiletbul(QWidget *parent = nullptr);
    ~Tbiletbul() override;

    void FormActivate() override;

    // The tickets the last search found, as the table lists them.
    const QList<tickets::Ticket> &found() const { return m_found; }

    Ui::Tbiletbul *ui;

private:
    void BulClick();
    void YazdirClick();
    void PdfKaydetClick();
    void TarihAraligiClick(bool checked);
    void fill();
    int chosenRow() const;
    // The chosen ticket's PNR; empty when no row is chosen.
    QString chosenPnr() const;
    // Reads the chosen ticket again, for the count of its prints.
    void refreshChosen();

    QList<tickets::Ticket> m_found;
};

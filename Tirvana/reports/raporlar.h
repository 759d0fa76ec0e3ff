#pragma once

#include "company/reports.h"
#include "platform/forms/form.h"

#include <optional>

namespace Ui { class Traporlar; }

// The head office's reports: a trip's documents (passenger list, electronic passenger list,
// account slip) saved or printed, the sales of a period by branch and by line, and how full a
// line ran, as a chart. The server makes every document; this window shows and saves them.
class Traporlar : public forms::Form
{
    Q_OBJECT

public:
    explicit Traporlar(QWidget *parent = nullptr);
    ~Traporlar() override;

    void FormActivate() override;

    Ui::Traporlar *ui;

private:
    // The documents of the trip page, in the order of its list.
    enum class Document { PassengerList, ElectronicList, AccountSlip };

    void fillLines();
    void fillTrips();
    reports::TripKey chosenTrip() const;
    Document chosenDocument() const;

    void BelgeKaydetClick();
    void BelgeYazdirClick();
    void SatisGosterClick();
    void SatisCsvClick();
    void SatisPdfClick();
    void SatisYazdirClick();
    void DolulukGosterClick();
    void DolulukCsvClick();
    void DolulukPdfClick();
    void DolulukYazdirClick();

    void showSales(const reports::Sales &sales);

    std::optional<reports::Sales> m_sales;
    std::optional<reports::Occupancy> m_occupancy;
};

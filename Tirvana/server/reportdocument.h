#pragma once

#include "company/reports.h"

#include <QByteArray>
#include <QJsonObject>

namespace db {
class Database;
}

// The trips' documents and the company's figures as the server makes them once for every
// workstation: PDFs (the company's name from [bilet] sirket, as on the ticket), the
// electronic passenger list as CSV (columns in docs/passenger-list.md) and JSON, and the
// figures as CSV for a spreadsheet.
namespace reportdocument {

QByteArray passengerListPdf(db::Database &store, const reports::PassengerList &list);
QByteArray passengerListCsv(const reports::PassengerList &list);   // the electronic list, UTF-8
QJsonObject passengerListJson(const reports::PassengerList &list); // the electronic list
QByteArray accountSlipPdf(db::Database &store, const reports::AccountSlip &slip);
QByteArray salesPdf(db::Database &store, const reports::Sales &sales);
QByteArray salesCsv(const reports::Sales &sales);
QByteArray occupancyPdf(db::Database &store, const reports::Occupancy &occupancy);
QByteArray occupancyCsv(const reports::Occupancy &occupancy);

} // namespace reportdocument

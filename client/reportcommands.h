#pragma once

#include <QString>

namespace client {

class SeyahatClient;

// What the command line says of a report.
struct ReportOptions
{
    QString date; // a trip's day
    QString from; // a period
    QString to;
    QString pdf; // where to write the document
    bool csv = false;
};

// The report commands of seyahat, each one request; the text to print, or the CSV as the
// server made it, or "FILE written" for a PDF.
QString passengerList(SeyahatClient &c, int line, int trip, const ReportOptions &o);
QString accountSlip(SeyahatClient &c, int line, int trip, const ReportOptions &o);
QString salesReport(SeyahatClient &c, const ReportOptions &o);
QString occupancyReport(SeyahatClient &c, int line, const ReportOptions &o);

} // namespace client

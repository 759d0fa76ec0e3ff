#pragma once

#include "platform/rpc/objectserver.h"

#include <QObject>

// The trips' documents and the company's figures for the branch workstations:
// trips.passengerList, trips.accountSlip, reports.sales and reports.occupancy, each as JSON
// or as the document the server makes (PDF, CSV). What a branch sees is decided in
// company/reports; refusals are answered as tickets' are.
class ReportService : public QObject
{
    Q_OBJECT

public:
    // Adds the methods to the server; lives as long as the server.
    explicit ReportService(rpc::ObjectServer &server);

private:
    QJsonValue passengerList(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue accountSlip(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue sales(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue occupancy(const rpc::Caller &caller, const QJsonObject &params);
};

#pragma once

#include "company/tickets.h"
#include "platform/rpc/objectserver.h"

#include <QObject>
#include <QTimer>

// Tickets for the branch workstations: tickets.sell, .get, .find, .seat, .trip,
// .cancel and .document.
// A refusal is answered with code ServerError and data {"reason", "field"}. Once a day the
// passengers of trips older than the retention period are forgotten. Nothing of a passenger
// goes to the log.
class TicketService : public QObject
{
    Q_OBJECT

public:
    // Adds the methods to the server; lives as long as the server.
    explicit TicketService(rpc::ObjectServer &server);

    // The ticket as the protocol sends it.
    static QJsonObject toJson(const tickets::Ticket &ticket);
    // The daily work: forgets the passengers of old trips; returns how many tickets.
    int forgetOldPassengers();

private:
    QJsonValue sell(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue get(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue find(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue seat(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue trip(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue cancel(const rpc::Caller &caller, const QJsonObject &params);
    QJsonValue document(const rpc::Caller &caller, const QJsonObject &params);

    QTimer m_daily;
};

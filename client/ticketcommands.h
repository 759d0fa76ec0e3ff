#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace client {

class SeyahatClient;

// What the command line says of a passenger and a ticket.
struct TicketOptions
{
    QString name;
    QString id;
    QString passport;
    QString nationality;
    QString phone;
    QString pnr;  // sell: the reservation to sell
    QString pdf;  // ticket: where to write the document
    QString from; // find: trip dates
    QString to;
    std::optional<int> fare;
};

// The ticket commands of seyahat, each one request; what they print goes to out.
// sell: prints the PNR. ticket: the ticket, or writes its PDF. find: one line a ticket.
// cancel: the cancelled ticket.
QString sellTicket(SeyahatClient &c, const QJsonObject &seat, const TicketOptions &o);
QString showTicket(SeyahatClient &c, const QString &pnr, const TicketOptions &o);
QString findTickets(SeyahatClient &c, const QString &text, const TicketOptions &o);
QString cancelTicket(SeyahatClient &c, const QString &pnr);

// A ticket as lines of "Name: value".
QString ticketText(const QJsonObject &ticket);

} // namespace client

#pragma once

#include "company/tickets.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QDateTime;

// The head office's tickets: read and printed in this process, straight from the store, with
// every field in full; and how its windows write a ticket's fields.
namespace headoffice {

// The store's tickets as the head office sees them.
tickets::Office office();
// The ticket's PDF, its print counted: a ticket printed before says "Mükerrer".
QByteArray ticketPdf(const QString &pnr);

// A document the server made, saved where the user says: make() runs only once a file is
// chosen, and the file is written whole or not at all. False when the user cancelled.
bool save(const QString &title, const QString &fileName, const QString &filter,
          const std::function<QByteArray()> &make);
// A PDF the server made, printed on the printer the user chooses; make() runs only then.
// False when the user cancelled.
bool print(const QString &title, const std::function<QByteArray()> &make);

// "T.C. 10000000146" or "Pasaport U1234567 (DE)", as the ticket holds it; "-" without one.
QString identity(const tickets::Ticket &ticket);
QString phone(const tickets::Ticket &ticket);
QString fare(int fare);
QString time(const QDateTime &at);
// "Satıldı", "Rezerve", "İptal", "Süresi doldu".
QString state(const QString &state);

} // namespace headoffice

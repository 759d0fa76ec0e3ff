#pragma once

#include "company/tickets.h"

#include <QByteArray>

namespace db {
class Database;
}

// The ticket a passenger holds, as PDF: the company, the PNR and a QR code of it, the trip,
// the seat, the passenger with the ID masked but for its last 4 characters, the fare and the
// sale. Its paper is a setting of server.ini:
//
//   [bilet]
//   kagit=a5          ; a5 (the default) or rulo, a receipt roll 80 mm wide
//   sirket=Tirvana    ; the company's name printed on top
namespace ticketdocument {

enum class Paper { A5, Roll };

struct Settings
{
    Paper paper = Paper::A5;
    QString company = QStringLiteral("Tirvana Turizm");
};
Settings readSettings();

// The PDF of a ticket; duplicate prints "Mükerrer" on it. Reads the trip's route and
// departure from the store.
QByteArray make(db::Database &store, const tickets::Ticket &ticket, bool duplicate,
                const Settings &settings);

} // namespace ticketdocument

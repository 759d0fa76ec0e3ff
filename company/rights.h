#pragma once

#include "seatrules.h"

#include <QString>

namespace db { class Database; }
namespace provider { class Provider; }

// What a branch workstation may write through its providers; the head office's own windows
// write the store directly and may do anything. The one place this is decided.
//
//   lines, trips, branches, employees, buses: read only, every row refused with the
//     table's text ("Hat kayıtları yalnızca merkezden değiştirilebilir" …)
//   seat records: any empty seat may be taken (sold or reserved); a record may be changed or
//     released only by the branch that took it or the branch the trip leaves from
//
// Which branch took a seat record is the server's own record (tables::seatTakers), written
// with each workstation's new seat record; the place a client writes into Alindigi_yer
// proves nothing.
namespace rights {

// The refusal of every row written to a table a workstation only reads; empty for durum.
QString headOfficeOnly(const QString &table);

// Puts the rule for a branch on a provider whose rows go to table (its store name), with the
// company's seat rules for seat records.
void guard(provider::Provider &provider, const QString &table, const QString &branch,
           const seatrules::Settings &rules);

// The same rules for the server's own writers of seat records (tickets): the branch a line's
// trips leave from; the record of who took a seat; a change of a record only by its taker or
// the departure branch (an empty branch is the head office, which may).
QString departureOf(db::Database &store, const QVariant &line);
void recordTaker(db::Database &store, const QVariantMap &record, const QString &branch);
void requireTakerOrDeparture(db::Database &store, const QString &branch, const QVariantMap &record);

} // namespace rights

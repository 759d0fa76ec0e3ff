#pragma once

#include "platform/db/alias.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the service tells its watchers of the company's work (on /metrics): seats sold,
// reserved and released through the workstations, reservations lapsed, deltas applied; and
// what /healthz asks the store.
namespace servermetrics {

// Puts the company's counters on the metrics page, at 0 until something happens, and has the
// sweeps of lapsed reservations count into them.
void registerCounters();

// Counts a committed delta of a provider (the rows the result lists as errors were not
// applied); seat records: true for a provider of durum, whose rows are counted as seats sold
// (a new record "satildi", or a reservation turned into one), reserved and released.
void countDelta(const QJsonArray &delta, const QJsonObject &result, bool seatRecords);
// Counts a ticket's sale (state: the ticket's after it) or a cancellation through tickets.
void countTicketSale(const QString &state);
void countTicketRelease();
// Asks the store at where a question on a connection of its own (on the calling thread);
// empty when it answered, else the store's error.
QString probeStore(const db::StoreLocation &where);

} // namespace servermetrics

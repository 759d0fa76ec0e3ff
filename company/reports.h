#pragma once

#include "tickets.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace db {
class Database;
}

// What the trips' documents and the company's figures say, read from durum and bilet. Every
// call reads in one transaction; branch is the caller (empty for the head office) and decides
// what it may see, as for tickets (IDs and phones masked but for the seller, the departure
// branch and the head office). A refusal is a tickets::Refusal.
namespace reports {

struct TripKey
{
    QDate date;
    int line = 0;
    int trip = 0;
};

// One taken seat of a trip: its seat record, and its held ticket when it was sold with one.
struct TakenSeat
{
    int seat = 0;
    QString state; // "satildi" or "siparis", as durum's Durum
    QString sex;   // "erkek" or "kadin"
    QString place; // Alindigi_yer: where it was taken, the boarding place
    std::optional<tickets::Ticket> ticket;
};

struct PassengerList
{
    TripKey key;
    QString from; // the line's departure branch
    QString to;   // the line's destination
    QTime departure;
    QList<TakenSeat> seats; // by seat
    int sold = 0;
    int reserved = 0;
    int withoutPassenger = 0; // seats taken with no ticket
    int fares = 0;            // of the sold tickets
};
PassengerList passengerList(db::Database &store, const TripKey &key, const QString &branch);

// What one branch sold on a trip, or in a period.
struct Takings
{
    QString branch;
    int line = 0;
    QString lineName;
    int sold = 0;
    int fares = 0;
    int cancelled = 0;
    int cancelledFares = 0;
};

struct AccountSlip
{
    TripKey key;
    QString from;
    QString to;
    QTime departure;
    QList<Takings> branches;              // by branch name
    QList<tickets::Ticket> reservations;  // held reservations: listed, not counted
    Takings total;
};
AccountSlip accountSlip(db::Database &store, const TripKey &key, const QString &branch);

// Tickets sold in the period (by their time of sale) and cancelled in it (by the time of
// cancellation), with their fares.
struct Sales
{
    QDate from;
    QDate to;
    QList<Takings> byBranch; // by branch name
    QList<Takings> byLine;   // by line number
    Takings total;
};
Sales sales(db::Database &store, const QDate &from, const QDate &to, const QString &branch);

// How full one line ran: each trip's day in the period.
struct TripLoad
{
    QDate date;
    int trip = 0;
    QTime departure;
    int taken = 0; // sold and reserved, out of seatrules::kSeats
    int sold = 0;
    int reserved = 0;
};

struct Occupancy
{
    int line = 0;
    QString lineName;
    QDate from;
    QDate to;
    QList<TripLoad> trips; // by date, then departure
};
Occupancy occupancy(db::Database &store, int line, const QDate &from, const QDate &to,
                    const QString &branch);

} // namespace reports

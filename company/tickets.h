#pragma once

#include "seatrules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace db {
class Database;
}

// Tickets: who travels on a seat record of durum, what was paid, who sold it and when. A
// ticket lives in the table bilet beside durum, keyed by the seat; store triggers keep it
// with its seat record whoever writes durum (tables.cpp). Settings in server.ini:
//
//   [yolcu]
//   saklama_gun=730    ; passengers' names, IDs and phones go this many days after the trip
namespace tickets {

// A ticket's state: the seat's two, and the two ends of a seat record before its day is over.
inline const QString kSold = QStringLiteral("satildi");
inline const QString kReserved = QStringLiteral("siparis");
inline const QString kCancelled = QStringLiteral("iptal");
inline const QString kLapsed = QStringLiteral("suresi_doldu");
// Who cancelled a ticket whose seat record a program other than the server deleted.
inline const QString kHeadOffice = QStringLiteral("Merkez");
// The kinds of identity document.
inline const QString kTurkishId = QStringLiteral("tc");
inline const QString kPassport = QStringLiteral("pasaport");

// A sale refused for what the request said or what the store holds: a Turkish text for the
// clerk, and a reason and field a program can read.
class Refusal : public std::runtime_error
{
public:
    Refusal(const QString &reason, const QString &text, const QString &field = {})
        : std::runtime_error(text.toStdString())
        , m_reason(reason)
        , m_field(field)
    {}
    QString reason() const { return m_reason; }
    QString field() const { return m_field; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_reason;
    QString m_field;
};

struct Passenger
{
    QString name;
    QString idKind; // kTurkishId or kPassport; empty for a reservation without one
    QString idNumber;
    QString nationality; // ISO 3166 alpha-2; TR for a Turkish ID number
    QString sex;         // "erkek" or "kadin", as durum's Cins
    QString phone;       // digits with the country code, or empty
};

struct Sale
{
    QDate date;
    int line = 0;
    int trip = 0;
    int seat = 0;
    bool reserve = false;
    bool together = false; // travels with the passenger beside (the neighbour rule)
    Passenger passenger;
    std::optional<int> fare; // the line's Fiyat when not given
    QString pnr;             // a reservation of this seat to turn into a sale
};

struct Ticket
{
    QString pnr;
    QDate date;
    int line = 0;
    int trip = 0;
    int seat = 0;
    QString state;
    Passenger passenger;
    int fare = 0;
    QString branch; // the selling branch
    QDateTime soldAt;
    QDateTime cancelledAt;
    QString cancelledBy;
    int prints = 0;
    QString previousState; // what a cancelled or lapsed ticket was: kSold or kReserved
    bool masked = false; // ID and phone hidden from this reader
};

// Rules of the input, each with its own message; the normalised value when it passes
// (passengerrules.cpp, with the booking codes and the masks).
bool isTurkishId(const QString &number);
QString checkName(const QString &name);
QString checkPhone(const QString &phone); // empty stays empty
QString checkNationality(const QString &code);
QString checkPassport(const QString &number);
// Checks and normalises a passenger for a sale (ID needed) or a reservation (phone needed).
Passenger checkPassenger(const Passenger &passenger, bool reserve);

// A new booking code: 8 characters from a random source, of an alphabet without look-alikes.
QString newPnr();
bool isPnrShaped(const QString &text);

// All but the last characters hidden.
QString maskId(const QString &id);
QString maskPhone(const QString &phone);

struct Settings
{
    int keepDays = 730;
};
Settings readSettings();

// The store work; every call runs in one transaction of its own. branch is the caller: a
// branch workstation's name, or empty for the head office.
class Office
{
public:
    Office(db::Database &store, seatrules::Settings rules, Settings settings)
        : m_store(store)
        , m_rules(rules)
        , m_settings(settings)
    {}

    Ticket sell(const Sale &sale, const QString &branch, const QDateTime &now);
    // The ticket of a PNR as the caller may see it; none when there is no such ticket.
    std::optional<Ticket> get(const QString &pnr, const QString &branch);
    // Tickets by PNR, ID number or phone, of trips in the date range (either end open).
    QList<Ticket> find(const QString &text, const QDate &from, const QDate &to,
                       const QString &branch, int limit = 100);
    // The tickets of one trip's day, held ones first then the ended, each by seat.
    QList<Ticket> ofTrip(const QDate &date, int line, int trip, const QString &branch);
    // The held ticket (sold or reserved) of a seat; none when its record has no passenger.
    std::optional<Ticket> atSeat(const QDate &date, int line, int trip, int seat,
                                 const QString &branch);
    // Releases the ticket's seat: its seat record goes, the ticket stays cancelled.
    Ticket cancel(const QString &pnr, const QString &branch);
    // Counts a print of the ticket; returns the ticket as it was before (prints: earlier ones).
    Ticket countPrint(const QString &pnr, const QString &branch);
    // Removes the passenger data of trips before the day; returns how many tickets lost it.
    int forgetPassengers(const QDate &before);

private:
    Ticket load(const QString &pnr, const QString &branch);
    QList<Ticket> select(const QString &where, const QVariantList &values, const QString &branch,
                         int limit);
    void refuseUnlessMayChange(const Ticket &t, const QString &branch);

    db::Database &m_store;
    seatrules::Settings m_rules;
    Settings m_settings;
};

// Marks that the seat record about to be deleted in this transaction is released by this
// branch, or lapsed (branch empty): the store's trigger completes the ticket's cancellation.
void stampRelease(db::Database &store, const QVariantMap &record, const QString &branch,
                  bool lapsed = false);

} // namespace tickets

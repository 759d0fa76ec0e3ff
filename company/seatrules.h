#pragma once

#include "platform/provider/resolver.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

// The company's seat rules, beyond "no seat is sold twice". Both are off until the company
// turns them on in the server's settings file, $XDG_CONFIG_HOME/tirvana/server.ini:
//
//   [seats]
//   neighbour=block                ; off (the default): any seat may be sold beside any other
//   reservation_lapse_minutes=30   ; 0 (the default): a reservation holds until it is released
//   [satis]
//   kapanis_dakika=0               ; sales of a trip close this many minutes before it leaves
namespace seatrules {

// Seats of the company's bus, numbered from 1.
constexpr int kSeats = 46;

struct Settings
{
    bool neighbourBlock = false;
    int reservationLapseMinutes = 0;
    int closingMinutes = 0;
};

// The [seats] group as it stands now; unknown or bad values read as the defaults.
Settings readSettings();

// A field of a record by name, in any case; invalid when the record has none.
QVariant fieldValue(const QVariantMap &record, const char *field);

// The seat beside this one in its row of the 46-seat bus: (1,2), (3,4) … (45,46); 0 when the
// seat is not one of the bus's.
int pairSeat(int koltuk);

// As the seat map reads Cins: only "kadin" is a woman.
bool isWoman(const QVariant &cins);

// A seat record a workstation writes: it names a seat of the bus on a day, trip and line
// ("Koltuk kaydında Tarih boş olamaz" …) of a trip that has not left, nor closes its sales
// ("Bu sefer kalkmıştır"), and that seat is free ("Bu koltuk doludur"), judged under a lock
// of the trip in the resolver's transaction; with the neighbour rule on, that too.
void checkNewSeat(const Settings &rules, const QVariantMap &record,
                  const provider::Resolver::RowContext &context);
// Refuses a seat record of a trip that has left ("Bu sefer kalkmıştır") or whose sales have
// closed ("Bu seferin satışı kapanmıştır"), in the server's time zone.
void checkNotDeparted(const Settings &rules, const QVariantMap &record,
                      const provider::Resolver::RowContext &context);
// An update that moves a record to another seat, trip or day is judged as a new one; one that
// leaves the seat where it was is no new sale.
void checkChangedSeat(const Settings &rules, const QVariantMap &record, const QVariantMap &original,
                      const provider::Resolver::RowContext &context);

// Refuses a new or moved seat record whose pair seat, on the same day and trip, holds a
// passenger of the other sex ("Yanındaki koltukta kadın yolcu var" / "… erkek yolcu var"),
// unless that passenger was written by the same delta or the row carries "together": true.
// Must run inside the apply transaction, after the trip's lock is taken.
void checkNeighbour(const QVariantMap &record, const provider::Resolver::RowContext &context);

// Deletes the reservations ("siparis") whose trip leaves (the record's Tarih at the trip's
// Saat) within the lapse, or has left; a line in the log for each. With several servers on
// one store each reservation is deleted, and logged, by one of them.
class ReservationLapse : public QObject
{
public:
    using Clock = std::function<QDateTime()>;

    explicit ReservationLapse(int minutes, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setMinutes(int minutes) { m_minutes = minutes; }
    // One pass; returns how many reservations this pass deleted.
    int sweep();
    // Told what every pass of the process did: how many it deleted, and whether the store
    // failed it (the server counts both for its metrics).
    using Report = std::function<void(int deleted, bool failed)>;
    static void setReport(Report report);
    // A pass now and then one every intervalMs while the object lives.
    void start(int intervalMs = 60000);

private:
    int m_minutes;
    Clock m_clock;
    QTimer m_timer;
};

// The process's one sweeper of lapsed reservations, while anyone holds it (the server, and
// every workstation object, which brings the latest setting and a pass at once); none when
// reservations do not lapse (minutes 0).
std::shared_ptr<ReservationLapse> reservationLapse(int minutes);

} // namespace seatrules

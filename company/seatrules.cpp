/*
 * Checks seat records before they are written and releases reservations whose departure is near. A
 * new record passes through required fields, departure time, then the trip's lock, the seat itself
 * and, if the settings ask for it, its neighbour; the first rule broken throws db::Error. The
 * checks read records through fieldValue and query the database in their context. ReservationLapse
 * works apart from them on a timer, against the company's store, with one report function for the
 * process.
 */
#include "seatrules.h"

#include "store.h"
#include "tickets.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QDir>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>

namespace seatrules {

namespace {

using company::store;

// The seat compared is koltuk, not b's own; b gives only the day, line and trip. checkNeighbour
// uses this to ask for the pair of b's seat.
bool sameSeat(const QVariantMap &a, const QVariantMap &b, int koltuk)
{
    return fieldValue(a, "Koltuk").toInt() == koltuk
           && fieldValue(a, "Tarih").toDate() == fieldValue(b, "Tarih").toDate()
           && fieldValue(a, "Hat").toInt() == fieldValue(b, "Hat").toInt()
           && fieldValue(a, "Sefer").toInt() == fieldValue(b, "Sefer").toInt();
}

void requireSeat(const QVariantMap &record)
{
    for (const char *field : {"Tarih", "Hat", "Sefer", "Koltuk"})
        if (fieldValue(record, field).isNull())
            throw db::Error(QStringLiteral("Koltuk kaydında %1 boş olamaz").arg(QLatin1String(field)));
    const int koltuk = fieldValue(record, "Koltuk").toInt();
    if (koltuk < 1 || koltuk > kSeats)
        throw db::Error(QStringLiteral("Koltuk numarası 1 ile %1 arasında olmalıdır").arg(kSeats));
}

// Old duplicates stay as they are; only a new one is refused.
void refuseTakenSeat(const Settings &rules, const QVariantMap &record,
                     const provider::Resolver::RowContext &context)
{
    const QVariant tarih = fieldValue(record, "Tarih");
    const QVariant hat = fieldValue(record, "Hat");
    const QVariant sefer = fieldValue(record, "Sefer");
    db::Database &s = *context.database;
    // Sales of one trip on one day wait for each other until their transactions end, in
    // every server on the store, so the check below sees any sale made meanwhile. One key
    // per trip, not per seat: two deltas selling seats of a trip in different orders would
    // otherwise each hold a seat the other waits for.
    s.lockUntilCommit(QStringLiteral("durum %1 %2 %3")
                          .arg(tarih.toDate().toString(Qt::ISODate), hat.toString(), sefer.toString()));
    const db::Dialect &d = s.dialect();
    QSqlQuery q = s.execKept(
        QStringLiteral("select count(*) from durum where tarih=? and hat=? and sefer=? and koltuk=?"),
        {d.toStore(tarih, db::FieldType::Date), d.toStore(hat, db::FieldType::Integer),
         d.toStore(sefer, db::FieldType::Integer),
         d.toStore(fieldValue(record, "Koltuk"), db::FieldType::Integer)});
    const bool taken = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (taken)
        throw db::Error(QStringLiteral("Bu koltuk doludur"));
    if (rules.neighbourBlock)
        checkNeighbour(record, context);
}

} // namespace

// A trip leaves on the record's day at its Saat, in the server's time zone; a past day has
// left whatever its time, a trip the store does not know leaves at the end of its day.
void checkNotDeparted(const Settings &rules, const QVariantMap &record,
                      const provider::Resolver::RowContext &context)
{
    const QDate tarih = fieldValue(record, "Tarih").toDate();
    const QDateTime now = QDateTime::currentDateTime();
    db::Database &s = *context.database;
    const db::Dialect &d = s.dialect();
    QSqlQuery q = s.execKept(QStringLiteral("select saat from sefer where hat=? and sefer_no=?"),
                             {d.toStore(fieldValue(record, "Hat"), db::FieldType::Integer),
                              d.toStore(fieldValue(record, "Sefer"), db::FieldType::Integer)});
    const QTime saat = q.next() ? d.fromStore(q.value(0), db::FieldType::Time).toTime() : QTime();
    q.finish();
    const QDateTime leaves = saat.isValid() ? QDateTime(tarih, saat)
                                            : QDateTime(tarih.addDays(1), QTime(0, 0));
    // With closingMinutes 30 and departure at 14:00, sales pass before 13:30, are refused as
    // closed from then on and as departed from 14:00. The departed test must come first, since a
    // departed trip also meets the closing test. With 0 both tests are the same and the first one
    // answers.
    if (leaves <= now)
        throw db::Error(QStringLiteral("Bu sefer kalkmıştır"));
    if (leaves.addSecs(-qint64(rules.closingMinutes) * 60) <= now)
        throw db::Error(QStringLiteral("Bu seferin satışı kapanmıştır"));
}

void checkNewSeat(const Settings &rules, const QVariantMap &record,
                  const provider::Resolver::RowContext &context)
{
    requireSeat(record);
    checkNotDeparted(rules, record, context);
    refuseTakenSeat(rules, record, context);
}

// A record that keeps its day, line, trip and seat skips the seat checks: its own row would be
// counted and the seat reported as taken. One changed value is enough to check the whole new seat,
// hence the return after the first difference.
void checkChangedSeat(const Settings &rules, const QVariantMap &record, const QVariantMap &original,
                      const provider::Resolver::RowContext &context)
{
    requireSeat(record);
    for (const char *field : {"Tarih", "Hat", "Sefer", "Koltuk"})
        if (fieldValue(record, field) != fieldValue(original, field)) {
            checkNotDeparted(rules, record, context);
            refuseTakenSeat(rules, record, context);
            return;
        }
}

Settings readSettings()
{
    // The same file the server reads its endpoint from.
    QSettings ini(db::settingsFile(QStringLiteral("server.ini")), QSettings::IniFormat);
    Settings s;
    s.neighbourBlock = ini.value(QStringLiteral("seats/neighbour")).toString().trimmed()
                           .compare(QLatin1String("block"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const int minutes = ini.value(QStringLiteral("seats/reservation_lapse_minutes")).toInt(&ok);
    // A missing, unreadable, zero or negative number becomes 0: reservationLapse then starts
    // nothing, and with closingMinutes at 0 sales run until departure.
    s.reservationLapseMinutes = ok && minutes > 0 ? minutes : 0;
    const int closing = ini.value(QStringLiteral("satis/kapanis_dakika")).toInt(&ok);
    s.closingMinutes = ok && closing > 0 ? closing : 0;
    return s;
}

// QMap finds keys by exact case, so the fields are walked instead. A missing field gives an
// invalid QVariant, whose isNull is true, which lets requireSeat treat missing and null alike.
QVariant fieldValue(const QVariantMap &record, const char *field)
{
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// Seats pair as 1 with 2, 3 with 4: 7 gives 8 and 8 gives 7. A number outside 1 to kSeats gives 0,
// which checkNeighbour takes as no neighbour.
int pairSeat(int koltuk)
{
    if (koltuk < 1 || koltuk > kSeats)
        return 0;
    return koltuk % 2 ? koltuk + 1 : koltuk - 1;
}

bool isWoman(const QVariant &cins)
{
    return !cins.isNull() && cins.toString() == QLatin1String("kadin");
}

// Counts the other sex on the pair seat, then takes off the rows written by the same delta. A
// woman buying 7 with a man on 8 in one delta finds 1, takes off 1 and passes; had 8 been sold
// earlier, the 1 would remain and she would be refused.
void checkNeighbour(const QVariantMap &record, const provider::Resolver::RowContext &context)
{
    if (context.row.value(QLatin1String("together")).toBool())
        return;
    const int pair = pairSeat(fieldValue(record, "Koltuk").toInt());
    if (pair == 0)
        return;
    const bool woman = isWoman(fieldValue(record, "Cins"));
    db::Database &s = *context.database;
    const db::Dialect &d = s.dialect();
    QSqlQuery q = s.execKept(
        QStringLiteral("select cins from durum where tarih=? and hat=? and sefer=? and koltuk=?"),
        {d.toStore(fieldValue(record, "Tarih"), db::FieldType::Date),
         d.toStore(fieldValue(record, "Hat"), db::FieldType::Integer),
         d.toStore(fieldValue(record, "Sefer"), db::FieldType::Integer),
         d.toStore(pair, db::FieldType::Integer)});
    int others = 0;
    while (q.next())
        if (isWoman(q.value(0)) != woman)
            ++others;
    q.finish();
    // Those bought in the same delta travel together.
    for (const QVariantMap &written : context.written)
        if (sameSeat(written, record, pair) && isWoman(fieldValue(written, "Cins")) != woman)
            --others;
    if (others > 0)
        throw db::Error(woman ? QStringLiteral("Yanındaki koltukta erkek yolcu var")
                              : QStringLiteral("Yanındaki koltukta kadın yolcu var"));
}

ReservationLapse::ReservationLapse(int minutes, QObject *parent)
    : QObject(parent), m_minutes(minutes), m_clock(&QDateTime::currentDateTime)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { sweep(); });
}

// The first sweep runs at once, so reservations that came due before the start do not wait for the
// first interval.
void ReservationLapse::start(int intervalMs)
{
    sweep();
    m_timer.start(intervalMs);
}

namespace {
// A static inside the function is built on first use, so setReport works before an instance
// exists, and one report serves each of them.
ReservationLapse::Report &lapseReport()
{
    static ReservationLapse::Report report;
    return report;
}
} // namespace

void ReservationLapse::setReport(Report report)
{
    lapseReport() = std::move(report);
}

// until is now plus the lead: at 13:00 with 60 minutes, reservations on trips leaving by 14:00 go,
// those of past days included. At 23:30 until falls on the next day, so that day's early trips are
// found as well.
int ReservationLapse::sweep()
{
    const QDateTime until = m_clock().addSecs(qint64(m_minutes) * 60);
    int deleted = 0;
    bool failed = false;
    try {
        db::Database &s = store();
        const db::Dialect &d = s.dialect();
        const QString rowId = d.rowIdColumn();
        struct Reservation { QVariant id; QDateTime leaves; int hat, sefer, koltuk; };
        QList<Reservation> due;
        // The condition narrows by day; the exact time is compared in the loop below. The join
        // leaves out records whose trip is not in sefer.
        QSqlQuery q = s.exec(
            QStringLiteral("select d.%1, d.tarih, s.saat, d.hat, d.sefer, d.koltuk"
                           " from durum d join sefer s on s.hat=d.hat and s.sefer_no=d.sefer"
                           " where d.durum='siparis' and d.tarih<=?"
                           " order by d.tarih, d.hat, d.sefer, d.koltuk")
                .arg(rowId),
            {d.toStore(until.date(), db::FieldType::Date)});
        while (q.next()) {
            const QDate tarih = d.fromStore(q.value(1), db::FieldType::Date).toDate();
            const QTime saat = d.fromStore(q.value(2), db::FieldType::Time).toTime();
            if (!tarih.isValid() || !saat.isValid())
                continue; // no known departure
            const QDateTime leaves(tarih, saat);
            if (leaves <= until)
                due.append({q.value(0), leaves, q.value(3).toInt(), q.value(4).toInt(),
                            q.value(5).toInt()});
        }
        q.finish();
        // Each reservation has its own transaction, so a later failure leaves those already
        // released in place and counted.
        for (const Reservation &r : std::as_const(due)) {
            // Still a reservation: one sold meanwhile stays, and of several servers only one
            // finds it to delete.
            // The ticket is told it lapsed; the stamp goes with a delete that found nothing.
            struct NotDue {};
            try {
                s.transaction([&] {
                    tickets::stampRelease(s, {{QStringLiteral("Tarih"), r.leaves.date()},
                                              {QStringLiteral("Hat"), r.hat},
                                              {QStringLiteral("Sefer"), r.sefer},
                                              {QStringLiteral("Koltuk"), r.koltuk}},
                                          QString(), true);
                    QSqlQuery del = s.exec(QStringLiteral("delete from durum where %1=? and"
                                                          " durum='siparis'").arg(rowId),
                                           {r.id});
                    // Leaving by exception is what takes the stamp back; a plain return would end
                    // the transaction normally and keep it.
                    if (del.numRowsAffected() <= 0)
                        throw NotDue();
                });
            } catch (const NotDue &) {
                continue;
            }
            ++deleted;
            qInfo().noquote() << QStringLiteral("Reservation lapsed: line %1 trip %2 seat %3, "
                                                "leaving %4")
                                     .arg(r.hat).arg(r.sefer).arg(r.koltuk)
                                     .arg(r.leaves.toString(Qt::ISODate));
        }
    } catch (const db::Error &e) {
        qWarning().noquote() << QStringLiteral("Reservations could not lapse: %1").arg(e.text());
        failed = true;
    }
    // Called after each sweep, also when nothing lapsed or the store failed; deleted then holds
    // what went before the failure.
    if (lapseReport())
        lapseReport()(deleted, failed);
    return deleted;
}

std::shared_ptr<ReservationLapse> reservationLapse(int minutes)
{
    // Held weakly, so the callers own the lapse: it ends with its last holder and the next call
    // makes a new one.
    static std::weak_ptr<ReservationLapse> running;
    if (minutes <= 0)
        return {};
    std::shared_ptr<ReservationLapse> lapse = running.lock();
    if (lapse) {
        // The new lead applies to the shared instance, thus to each holder, and the sweep puts it
        // into effect at once.
        lapse->setMinutes(minutes);
        lapse->sweep();
    } else {
        lapse = std::make_shared<ReservationLapse>(minutes);
        lapse->start();
        running = lapse;
    }
    return lapse;
}

} // namespace seatrules

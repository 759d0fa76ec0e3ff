/*
 * Sells, finds, cancels and forgets tickets, the rows of bilet that stand beside the seat records
 * of durum. Office changes the seat record and the ticket in one transaction: sell checks the
 * passenger, then the seat rules or the reservation, and writes both rows; cancel stamps the
 * ticket and deletes the seat record, leaving the store's trigger to end the ticket. Reads go
 * through select, which masks ID number and phone for a branch that neither sold the ticket nor is
 * the line's departure branch. An empty branch stands for the head office and sees tickets whole,
 * so internal loads pass one.
 */
#include "tickets.h"

#include "rights.h"
#include "tables.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QSet>
#include <QSettings>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <tuple>

namespace tickets {

namespace {

// select reads these by position, 0 to 18, and sell's insert binds its 19 values in the same
// order, so a change here has to be made in both. iptal_neden is left out: a new ticket has it
// null until stampRelease sets it.
const QString kColumns = QStringLiteral(
    "pnr, tarih, hat, sefer, koltuk, durum, adi, kimlik_turu, kimlik_no, uyruk, cins, telefon,"
    " ucret, satan_sube, satis_zamani, iptal_zamani, iptal_sube, basim, onceki_durum");
const QString kSeatWhere = QStringLiteral("tarih=? and hat=? and sefer=? and koltuk=?");
const QString kActive = QStringLiteral("durum in ('satildi', 'siparis')");

QString stamp(const QDateTime &t)
{
    // Written in the zone t already has, with no change to UTC as in sessions. The triggers stamp
    // local time, so callers should pass local time for the sale and cancellation columns to
    // agree.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QVariantList seatKey(db::Database &store, const QDate &date, int line, int trip, int seat)
{
    const db::Dialect &d = store.dialect();
    return {d.toStore(date, db::FieldType::Date), line, trip, seat};
}

QVariantMap seatRecord(const Ticket &t)
{
    return {{QStringLiteral("Tarih"), t.date},
            {QStringLiteral("Hat"), t.line},
            {QStringLiteral("Sefer"), t.trip},
            {QStringLiteral("Koltuk"), t.seat}};
}

QVariant text(db::Database &store, const QString &value)
{
    return store.dialect().toStore(value.isEmpty() ? QVariant() : QVariant(value),
                                   db::FieldType::String);
}

// A seat rule's or a right's refusal, as a ticket's.
template<typename Work>
void asRefusal(const char *reason, Work work)
{
    try {
        work();
    } catch (const db::Error &e) {
        throw Refusal(QLatin1String(reason), e.text());
    }
}

} // namespace

Settings readSettings()
{
    QSettings ini(db::settingsFile(QStringLiteral("server.ini")), QSettings::IniFormat);
    Settings s;
    bool ok = false;
    const int days = ini.value(QStringLiteral("yolcu/saklama_gun")).toInt(&ok);
    // A missing, unreadable, zero or negative value leaves keepDays at its default, so a slip in
    // the settings file cannot shorten it to nothing.
    if (ok && days > 0)
        s.keepDays = days;
    return s;
}

void stampRelease(db::Database &store, const QVariantMap &record, const QString &branch,
                  bool lapsed)
{
    // For a lapsed reservation nobody is named: iptal_sube is set to null, and the delete trigger
    // leaves it so because iptal_neden is filled. An empty branch would otherwise mean the head
    // office.
    const QString who = lapsed ? QString() : branch.isEmpty() ? kHeadOffice : branch;
    // Must run before the seat record is deleted, in the same transaction, because the delete
    // trigger reads iptal_neden as the state to end in, kLapsed or kCancelled, and without it
    // falls back to 'iptal' and 'Merkez'.
    store
        .exec(QStringLiteral("update bilet set iptal_neden=?, iptal_sube=? where %1 and %2")
                  .arg(kSeatWhere, kActive),
              QVariantList{text(store, lapsed ? kLapsed : kCancelled), text(store, who)}
                  + seatKey(store, seatrules::fieldValue(record, "Tarih").toDate(),
                            seatrules::fieldValue(record, "Hat").toInt(),
                            seatrules::fieldValue(record, "Sefer").toInt(),
                            seatrules::fieldValue(record, "Koltuk").toInt()))
        .finish();
}

QList<Ticket> Office::select(const QString &where, const QVariantList &values,
                             const QString &branch, int limit)
{
    // where is pasted into the statement, so it has to be fixed text with ? marks, and what a user
    // typed goes in values.
    const db::Dialect &d = m_store.dialect();
    QSqlQuery q
        = m_store.exec(QStringLiteral("select %1 from bilet where %2 order by tarih, hat, sefer,"
                                      " koltuk, satis_zamani limit %3")
                           .arg(kColumns, where)
                           .arg(limit),
                       values);
    QList<Ticket> out;
    while (q.next()) {
        Ticket t;
        t.pnr = q.value(0).toString();
        t.date = d.fromStore(q.value(1), db::FieldType::Date).toDate();
        t.line = q.value(2).toInt();
        t.trip = q.value(3).toInt();
        t.seat = q.value(4).toInt();
        t.state = q.value(5).toString();
        t.passenger = {q.value(6).toString(), q.value(7).toString(),  q.value(8).toString(),
                       q.value(9).toString(), q.value(10).toString(), q.value(11).toString()};
        t.fare = q.value(12).toInt();
        t.branch = q.value(13).toString();
        // A null time reads as an empty text and gives an invalid QDateTime, so cancelledAt is
        // invalid on a ticket that was not cancelled.
        t.soldAt = QDateTime::fromString(q.value(14).toString(), Qt::ISODate);
        t.cancelledAt = QDateTime::fromString(q.value(15).toString(), Qt::ISODate);
        t.cancelledBy = q.value(16).toString();
        t.prints = q.value(17).toInt();
        t.previousState = q.value(18).toString();
        out << t;
    }
    q.finish();
    // Who sold it, the departure branch and the head office see it whole.
    std::map<int, QString> departures;
    for (Ticket &t : out) {
        if (branch.isEmpty() || t.branch == branch)
            continue;
        if (!departures.count(t.line))
            departures[t.line] = rights::departureOf(m_store, t.line);
        if (departures[t.line] == branch)
            continue;
        // If A sold a ticket on a line that leaves from B, then A and B see it whole and C gets
        // the ID number and phone masked; the name stays.
        t.masked = true;
        t.passenger.idNumber = maskId(t.passenger.idNumber);
        t.passenger.phone = maskPhone(t.passenger.phone);
    }
    return out;
}

Ticket Office::load(const QString &pnr, const QString &branch)
{
    const QList<Ticket> found
        = select(QStringLiteral("pnr=?"), {pnr.trimmed().toUpper()}, branch, 1);
    if (found.isEmpty())
        throw Refusal(QStringLiteral("not_found"), QStringLiteral("Bu PNR ile bilet bulunamadı"),
                      QStringLiteral("pnr"));
    return found.first();
}

void Office::refuseUnlessMayChange(const Ticket &t, const QString &branch)
{
    if (t.state != kSold && t.state != kReserved)
        throw Refusal(QStringLiteral("not_active"),
                      t.state == kLapsed ? QStringLiteral("Bu rezervasyonun süresi dolmuş")
                                         : QStringLiteral("Bu bilet iptal edilmiş"),
                      QStringLiteral("pnr"));
    asRefusal("forbidden",
              [&] { rights::requireTakerOrDeparture(m_store, branch, seatRecord(t)); });
}

Ticket Office::sell(const Sale &sale, const QString &branch, const QDateTime &now)
{
    // Done before the transaction opens, so a bad passenger or fare is refused without touching
    // the store. From here on p, the checked form, is used and not sale.passenger.
    const Passenger p = checkPassenger(sale.passenger, sale.reserve);
    if (sale.fare && *sale.fare < 0)
        throw Refusal(QStringLiteral("invalid"),
                      QStringLiteral("Ücret sıfır ya da pozitif bir tam sayı olmalıdır"),
                      QStringLiteral("fare"));
    const db::Dialect &d = m_store.dialect();
    QString pnr;
    m_store.transaction([&] {
        QSqlQuery line
            = m_store.exec(QStringLiteral("select fiyat from hatlar where hat_no=?"), {sale.line});
        const bool known = line.next();
        const int lineFare = known ? line.value(0).toInt() : 0;
        line.finish();
        if (!known)
            throw Refusal(QStringLiteral("not_found"), QStringLiteral("Bu hat kayıtlı değil"),
                          QStringLiteral("line"));
        QVariantMap record{
            {QStringLiteral("Tarih"), sale.date},
            {QStringLiteral("Hat"), sale.line},
            {QStringLiteral("Sefer"), sale.trip},
            {QStringLiteral("Koltuk"), sale.seat},
            {QStringLiteral("Durum"), sale.reserve ? kReserved : kSold},
            {QStringLiteral("Cins"), p.sex},
            {QStringLiteral("Alindigi_yer"), branch.isEmpty() ? kHeadOffice : branch}};
        provider::Resolver::RowContext context;
        context.database = &m_store;
        context.row.insert(QStringLiteral("together"), sale.together);
        const QVariantList key = seatKey(m_store, sale.date, sale.line, sale.trip, sale.seat);
        if (!sale.pnr.isEmpty()) {
            // The reservation's passenger buys it: same seat record, same PNR.
            const Ticket reserved = load(sale.pnr, QString());
            // reserved is loaded with an empty branch and so unmasked, which matters below: its
            // phone is written back when the sale gives none, and a masked one would overwrite the
            // real number.
            refuseUnlessMayChange(reserved, branch);
            if (reserved.state != kReserved || sale.reserve || reserved.date != sale.date
                || reserved.line != sale.line || reserved.trip != sale.trip
                || reserved.seat != sale.seat)
                throw Refusal(QStringLiteral("not_reserved"),
                              QStringLiteral("Bu PNR bu koltuğun rezervasyonu değil"),
                              QStringLiteral("pnr"));
            // checkNewSeat would refuse this seat as full, since the reservation itself holds it,
            // so the departure and closing times are all that is checked.
            asRefusal("seat", [&] { seatrules::checkNotDeparted(m_rules, record, context); });
            // The condition on the old state makes the change take hold once: if the reservation
            // has gone meanwhile, no row is affected and the sale is refused. The update trigger
            // on durum also sets the ticket to kSold.
            QSqlQuery sold = m_store.exec(
                QStringLiteral("update durum set durum=?, cins=? where %1 and durum=?")
                    .arg(kSeatWhere),
                QVariantList{kSold, p.sex} + key + QVariantList{kReserved});
            const bool found = sold.numRowsAffected() > 0;
            sold.finish();
            if (!found)
                throw Refusal(QStringLiteral("not_reserved"),
                              QStringLiteral("Bu koltuğun rezervasyonu kalmamış"),
                              QStringLiteral("pnr"));
            pnr = reserved.pnr;
            // The buyer's details replace the reserver's, and satan_sube becomes the branch that
            // sells. A ticket reserved at 300 stays at 300 when the sale names no fare and becomes
            // 250 when it names 250.
            m_store
                .exec(QStringLiteral("update bilet set durum=?, adi=?, kimlik_turu=?, kimlik_no=?,"
                                     " uyruk=?, cins=?, telefon=?, ucret=?, satan_sube=?,"
                                     " satis_zamani=? where pnr=?"),
                      {kSold, p.name, p.idKind, p.idNumber, p.nationality, p.sex,
                       text(m_store, p.phone.isEmpty() ? reserved.passenger.phone : p.phone),
                       sale.fare.value_or(reserved.fare),
                       text(m_store, branch.isEmpty() ? kHeadOffice : branch), stamp(now), pnr})
                .finish();
            return;
        }
        // Takes the trip's lock, so it has to come before the insert and in this transaction;
        // otherwise two sales could both find the seat free.
        asRefusal("seat", [&] { seatrules::checkNewSeat(m_rules, record, context); });
        m_store
            .exec(QStringLiteral("insert into durum (tarih, hat, sefer, durum, cins, koltuk,"
                                 " alindigi_yer) values (?, ?, ?, ?, ?, ?, ?)"),
                  {key.at(0), sale.line, sale.trip, record.value(QStringLiteral("Durum")), p.sex,
                   sale.seat, record.value(QStringLiteral("Alindigi_yer"))})
            .finish();
        if (!branch.isEmpty())
            rights::recordTaker(m_store, record, branch);
        // Unguessable and, checked under the transaction, unique; the index has the last word.
        do
            pnr = newPnr();
        while (!select(QStringLiteral("pnr=?"), {pnr}, QString(), 1).isEmpty());
        m_store
            .exec(
                QStringLiteral("insert into bilet (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                               " ?, ?, ?, ?, ?, ?, ?)")
                    .arg(kColumns),
                {pnr, key.at(0), sale.line, sale.trip, sale.seat,
                 record.value(QStringLiteral("Durum")), p.name, text(m_store, p.idKind),
                 text(m_store, p.idNumber), text(m_store, p.nationality), p.sex,
                 text(m_store, p.phone), sale.fare.value_or(lineFare),
                 record.value(QStringLiteral("Alindigi_yer")), stamp(now),
                 d.toStore(QVariant(), db::FieldType::String),
                 d.toStore(QVariant(), db::FieldType::String), 0,
                 d.toStore(QVariant(), db::FieldType::String)})
            .finish();
    });
    return load(pnr, branch);
}

std::optional<Ticket> Office::get(const QString &pnr, const QString &branch)
{
    const QList<Ticket> found
        = select(QStringLiteral("pnr=?"), {pnr.trimmed().toUpper()}, branch, 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Ticket> Office::find(const QString &text, const QDate &from, const QDate &to,
                           const QString &branch, int limit)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw Refusal(QStringLiteral("missing"),
                      QStringLiteral("Aranacak PNR, kimlik numarası ya da telefonu yazınız"),
                      QStringLiteral("text"));
    const db::Dialect &d = m_store.dialect();
    QString range;
    QVariantList bounds;
    // Both bounds are inclusive and an invalid date leaves its side open. The bounds follow the
    // lookup's own value when bound, in the order of the ? marks.
    if (from.isValid()) {
        range += QStringLiteral(" and tarih>=?");
        bounds << d.toStore(from, db::FieldType::Date);
    }
    if (to.isValid()) {
        range += QStringLiteral(" and tarih<=?");
        bounds << d.toStore(to, db::FieldType::Date);
    }
    // One indexed lookup for each thing the text may be; the answers together, once each.
    QList<std::pair<QString, QString>> lookups;
    const QString upper = t.toUpper().remove(u' ');
    if (isPnrShaped(upper))
        lookups.append({QStringLiteral("pnr"), upper});
    lookups.append({QStringLiteral("kimlik_no"), upper});
    // checkPhone throws on text that is not a phone number, which here means one lookup fewer, not
    // a refusal.
    try {
        lookups.append({QStringLiteral("telefon"), checkPhone(t)});
    } catch (const Refusal &) {
        // not a phone number
    }
    QList<Ticket> out;
    QSet<QString> seen;
    // A ticket may answer by ID number and by phone; seen keeps it from appearing twice. Each
    // select is cut at limit on its own, and out again, so with a limit of 50 an earlier lookup
    // with 50 answers leaves no room for later ones.
    for (const auto &[column, value] : std::as_const(lookups))
        for (const Ticket &found : select(QStringLiteral("%1=?%2").arg(column, range),
                                          QVariantList{value} + bounds, branch, limit))
            if (!seen.contains(found.pnr) && out.size() < limit) {
                seen.insert(found.pnr);
                out << found;
            }
    std::sort(out.begin(), out.end(), [](const Ticket &a, const Ticket &b) {
        return std::tie(a.date, a.line, a.trip, a.seat, a.soldAt)
               < std::tie(b.date, b.line, b.trip, b.seat, b.soldAt);
    });
    return out;
}

QList<Ticket> Office::ofTrip(const QDate &date, int line, int trip, const QString &branch)
{
    const db::Dialect &d = m_store.dialect();
    QList<Ticket> out = select(QStringLiteral("tarih=? and hat=? and sefer=?"),
                               {d.toStore(date, db::FieldType::Date), line, trip}, branch, 10000);
    // Tickets still active come first, and seat order holds within both groups: seats 3 cancelled,
    // 5 sold, 7 reserved come out as 5, 7, 3.
    std::stable_partition(out.begin(), out.end(),
                          [](const Ticket &t) { return t.state == kSold || t.state == kReserved; });
    return out;
}

std::optional<Ticket> Office::atSeat(const QDate &date, int line, int trip, int seat,
                                     const QString &branch)
{
    const db::Dialect &d = m_store.dialect();
    // Ended tickets keep their seat, so without kActive a former passenger's could be returned.
    const QList<Ticket> found
        = select(QStringLiteral("tarih=? and hat=? and sefer=? and koltuk=? and ") + kActive,
                 {d.toStore(date, db::FieldType::Date), line, trip, seat}, branch, 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

Ticket Office::cancel(const QString &pnr, const QString &branch)
{
    QString code;
    m_store.transaction([&] {
        const Ticket t = load(pnr, QString());
        refuseUnlessMayChange(t, branch);
        stampRelease(m_store, seatRecord(t), branch);
        QSqlQuery gone = m_store.exec(QStringLiteral("delete from durum where %1").arg(kSeatWhere),
                                      seatKey(m_store, t.date, t.line, t.trip, t.seat));
        const bool deleted = gone.numRowsAffected() > 0;
        gone.finish();
        // The delete trigger does not end tickets of past days, so such a cancellation would
        // remove the seat record and leave the ticket active. Throwing undoes the stamp and the
        // delete together. A ticket whose seat record was no longer there is refused the same way.
        if (!deleted || t.date < QDate::currentDate())
            throw Refusal(QStringLiteral("past"),
                          QStringLiteral("Günü geçmiş seferin bileti iptal edilemez"),
                          QStringLiteral("pnr"));
        code = t.pnr;
    });
    return load(code, branch);
}

Ticket Office::countPrint(const QString &pnr, const QString &branch)
{
    Ticket before;
    m_store.transaction([&] {
        before = load(pnr, branch);
        m_store
            .exec(QStringLiteral("update bilet set basim=coalesce(basim, 0)+1 where pnr=?"),
                  {before.pnr})
            .finish();
    });
    // The count as it was before: 0 on the first print, while the store holds 1, so the caller can
    // tell a first print from a copy.
    return before;
}

int Office::forgetPassengers(const QDate &before)
{
    int n = 0;
    m_store.transaction([&] {
        const db::Dialect &d = m_store.dialect();
        // Strictly before the given day, so tickets of that day are kept. Fare, seat and state
        // stay; the last condition passes over tickets already emptied, so a second run with the
        // same day counts none of them again.
        QSqlQuery q = m_store.exec(
            QStringLiteral("update bilet set adi=?, kimlik_no=?, telefon=? where tarih<? and"
                           " (adi is not null or kimlik_no is not null or telefon is not null)"),
            {d.toStore(QVariant(), db::FieldType::String),
             d.toStore(QVariant(), db::FieldType::String),
             d.toStore(QVariant(), db::FieldType::String), d.toStore(before, db::FieldType::Date)});
        n = q.numRowsAffected();
        q.finish();
    });
    return n;
}

} // namespace tickets

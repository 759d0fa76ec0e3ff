/*
 * Decides what a branch's provider may write. guard either makes a provider read only or hooks the
 * seat rules into its inserts, updates and deletes. An insert stores the branch as the seat's
 * taker, and a later update or delete reads that record back to judge the caller, with the line's
 * departure branch as the other one allowed.
 */
#include "rights.h"

#include "tables.h"
#include "tickets.h"

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/provider/provider.h"

#include <QSqlQuery>

namespace rights {

namespace {

using seatrules::fieldValue;

bool isTable(const QString &table, const char *name)
{
    return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The key of a seat record's seat, bound as the store holds it.
QVariantList seatKey(const db::Dialect &d, const QVariantMap &record)
{
    // These four values fill the places of seatWhere and the first four of recordTaker's insert,
    // so the order Tarih, Hat, Sefer, Koltuk must stay the same in all three.
    return {d.toStore(fieldValue(record, "Tarih"), db::FieldType::Date),
            d.toStore(fieldValue(record, "Hat"), db::FieldType::Integer),
            d.toStore(fieldValue(record, "Sefer"), db::FieldType::Integer),
            d.toStore(fieldValue(record, "Koltuk"), db::FieldType::Integer)};
}

QString seatWhere(const db::Dialect &d)
{
    return QStringLiteral("%1=? AND %2=? AND %3=? AND %4=?")
        .arg(d.quote(QStringLiteral("Tarih")), d.quote(QStringLiteral("Hat")),
             d.quote(QStringLiteral("Sefer")), d.quote(QStringLiteral("Koltuk")));
}

QString takersTable(db::Database &store)
{
    return store.dialect().quote(store.tableName(tables::seatTakers().name));
}

// The branch whose workstation took the seat record; empty when none did (the head office's
// windows, or a store older than the record of takers).
QString takerOf(db::Database &store, const QVariantMap &record)
{
    const db::Dialect &d = store.dialect();
    QSqlQuery q = store.execKept(QStringLiteral("select %1 from %2 where %3")
                                     .arg(d.quote(QStringLiteral("Sube")), takersTable(store), seatWhere(d)),
                                 seatKey(d, record));
    const QString taker = q.next() ? q.value(0).toString() : QString();
    q.finish();
    return taker;
}

} // namespace

// An empty text is what tells guard to allow writes, so durum is the one table that gets it; a
// table not listed falls to the general refusal at the end.
QString headOfficeOnly(const QString &table)
{
    if (isTable(table, "durum"))
        return {};
    if (isTable(table, "hatlar"))
        return QStringLiteral("Hat kayıtları yalnızca merkezden değiştirilebilir");
    if (isTable(table, "sefer"))
        return QStringLiteral("Sefer kayıtları yalnızca merkezden değiştirilebilir");
    if (isTable(table, "sube"))
        return QStringLiteral("Şube kayıtları yalnızca merkezden değiştirilebilir");
    if (isTable(table, "calisan"))
        return QStringLiteral("Çalışan kayıtları yalnızca merkezden değiştirilebilir");
    if (isTable(table, "oto"))
        return QStringLiteral("Otobüs kayıtları yalnızca merkezden değiştirilebilir");
    return QStringLiteral("Bu kayıtlar yalnızca merkezden değiştirilebilir");
}

void guard(provider::Provider &provider, const QString &table, const QString &branch,
           const seatrules::Settings &rules)
{
    const QString refusal = headOfficeOnly(table);
    provider.setReadOnly(refusal);
    if (!refusal.isEmpty())
        return;
    // The hooks run after guard has returned, so they hold copies of branch and rules. recordTaker
    // replaces any taker the seat has, so it must wait until checkNewSeat has found the seat free.
    provider.setBeforeInsert([branch, rules](const QString &, const QVariantMap &values,
                                             const provider::Resolver::RowContext &context) {
        seatrules::checkNewSeat(rules, values, context);
        recordTaker(*context.database, values, branch);
    });
    // Rights are judged by the original record, since the new values may name another seat or a
    // line that leaves from the caller's own branch.
    provider.setBeforeUpdate([branch, rules](const QString &, const QVariantMap &values,
                                             const QVariantMap &original,
                                             const provider::Resolver::RowContext &context) {
        requireTakerOrDeparture(*context.database, branch, original);
        seatrules::checkChangedSeat(rules, values, original, context);
    });
    // The right is checked first, so a refused delete does not stamp a ticket.
    provider.setBeforeDelete([branch](const QString &, const QVariantMap &original,
                                      const provider::Resolver::RowContext &context) {
        requireTakerOrDeparture(*context.database, branch, original);
        tickets::stampRelease(*context.database, original, branch);
    });
}

void recordTaker(db::Database &store, const QVariantMap &record, const QString &branch)
{
    const db::Dialect &d = store.dialect();
    const QVariantList key = seatKey(d, record);
    // A row may remain from an earlier taking of the seat; deleting it first leaves one taker per
    // seat, the latest.
    store.execKept(QStringLiteral("delete from %1 where %2").arg(takersTable(store), seatWhere(d)), key).finish();
    store.execKept(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6) values (?, ?, ?, ?, ?)")
                       .arg(takersTable(store), d.quote(QStringLiteral("Tarih")), d.quote(QStringLiteral("Hat")),
                            d.quote(QStringLiteral("Sefer")), d.quote(QStringLiteral("Koltuk")),
                            d.quote(QStringLiteral("Sube"))),
                   key + QVariantList{d.toStore(branch, db::FieldType::String)})
        .finish();
}

// The branch a line's trips leave from; empty for a line the store does not know.
QString departureOf(db::Database &store, const QVariant &line)
{
    QSqlQuery q = store.execKept(QStringLiteral("select nereden from hatlar where hat_no=?"),
                                 {store.dialect().toStore(line, db::FieldType::Integer)});
    const QString from = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    return from;
}

// A record a branch did not take may be changed only by the trip's departure branch.
void requireTakerOrDeparture(db::Database &store, const QString &branch, const QVariantMap &record)
{
    // The cheapest test comes first: the head office needs no query, and the line is looked up
    // only when the taker is another branch. For a trip from Ankara sold in Bursa, Ankara and
    // Bursa may change the record and Izmir gets the error. An unknown line gives an empty
    // departure, which no branch matches.
    if (branch.isEmpty() || takerOf(store, record) == branch
        || departureOf(store, fieldValue(record, "Hat")) == branch)
        return;
    throw db::Error(QStringLiteral("Bu koltuk kaydını yalnızca onu alan şube ya da seferin kalktığı "
                                   "şube değiştirebilir"));
}

} // namespace rights

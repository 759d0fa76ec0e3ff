/*
 * Builds the company's store, tells which layout a store has, and brings an older one forward. The
 * field lists are the source for the CREATE TABLE statements, while triggers on durum make the
 * store itself carry tickets and seat takers along when a seat record is deleted or changed.
 * create and upgrade share the same helpers, run them inside one transaction, and write the
 * version last. version works out what a store holds, and requireCurrent and upgrade act on its
 * answer. A helper that makes indexes or triggers needs its tables to exist, so the order of the
 * calls matters.
 */
#include "tables.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QSqlQuery>

using db::FieldDef;
using db::FieldType;

namespace tables {

namespace {
FieldDef text(const char *name, int size) { return {QString::fromUtf8(name), FieldType::String, size, {}}; }
FieldDef integer(const char *name) { return {QString::fromUtf8(name), FieldType::Integer, 0, {}}; }
FieldDef number(const char *name) { return {QString::fromUtf8(name), FieldType::Float, 0, {}}; }
FieldDef date(const char *name) { return {QString::fromUtf8(name), FieldType::Date, 0, {}}; }
FieldDef time(const char *name) { return {QString::fromUtf8(name), FieldType::Time, 0, {}}; }
FieldDef autoinc(const char *name) { return {QString::fromUtf8(name), FieldType::AutoInc, 0, {}}; }
} // namespace

const QList<TableDef> &all()
{
    // Built on the first call and kept for the life of the process, so references into the list,
    // such as those byName returns, stay valid. create makes the tables in this order.
    static const QList<TableDef> defs = {
        {QStringLiteral("hatlar.db"), QStringLiteral("hatlar"),
         {text("Nereden", 20), integer("Hat_no"), text("Nereye", 20), text("Gun", 20),
          integer("Sefer_adet"), text("Sehirler", 100), integer("Fiyat")}},
        {QStringLiteral("sefer.DB"), QStringLiteral("sefer"),
         {integer("Sefer_no"), text("Gun", 15), text("Otobus_adi", 20), integer("Hat"),
          text("Süre", 15), time("Saat"), text("Nereden", 20), text("Nereye", 20)}},
        {QStringLiteral("durum.DB"), QStringLiteral("durum"),
         {date("Tarih"), integer("Hat"), integer("Sefer"), text("Durum", 10), text("Cins", 5),
          integer("Koltuk"), text("Alindigi_yer", 20)}},
        {QStringLiteral("sube.db"), QStringLiteral("sube"),
         {text("Sube_adi", 20), autoinc("Sube_no"), text("Alt_subeler", 100), text("Operator", 20),
          text("Sifre", kPasswordHashSize)}},
        {QStringLiteral("calisan.DB"), QStringLiteral("calisan"),
         {text("Adi", 20), integer("Sicil_no"), text("Soyadi", 20), integer("Sube_no"),
          text("Adres", 100), text("Telefon", 20), number("Ucret"), text("Yap_is", 30)}},
        {QStringLiteral("oto.db"), QStringLiteral("oto"),
         {text("Adi", 20), text("Sofor", 20), text("Muavin", 20), text("Model", 20),
          number("Sube_no"), number("Hat_no"), number("Mevcut")}},
    };
    return defs;
}

const TableDef &seatTakers()
{
    static const TableDef def{QStringLiteral("koltuk_sube.db"), QStringLiteral("koltuk_sube"),
                              {date("Tarih"), integer("Hat"), integer("Sefer"), integer("Koltuk"),
                               text("Sube", 20)}};
    return def;
}

const TableDef &tickets()
{
    // Onceki_durum has to stay the last field: addPreviousState takes the column to add from
    // fields.last(), so a field appended after it would be added to a version 3 store in its
    // place. Satis_zamani and Iptal_zamani are 19 wide, the length of yyyy-MM-ddTHH:mm:ss.
    static const TableDef def{
        QStringLiteral("bilet.db"), QStringLiteral("bilet"),
        {text("Pnr", 8), date("Tarih"), integer("Hat"), integer("Sefer"), integer("Koltuk"),
         text("Durum", 12), text("Adi", 60), text("Kimlik_turu", 8), text("Kimlik_no", 20),
         text("Uyruk", 2), text("Cins", 5), text("Telefon", 15), integer("Ucret"),
         text("Satan_sube", 20), text("Satis_zamani", 19), text("Iptal_zamani", 19),
         text("Iptal_sube", 20), text("Iptal_neden", 12), integer("Basim"),
         text("Onceki_durum", 12)}};
    return def;
}

const TableDef &sessions()
{
    // A key is stored as hex, two characters to a byte, so 64 characters hold a key of 32 bytes.
    // Bitis has the 19 characters of yyyy-MM-ddTHH:mm:ss.
    static const TableDef def{QStringLiteral("oturum.db"), QStringLiteral("oturum"),
                              {text("Anahtar", 64), text("Sube", 20), text("Bitis", 19)}};
    return def;
}

namespace {

const QString kVersionTable = QStringLiteral("surum");

bool isPostgres(db::Database &store)
{
    return store.dialect().driverName() == QLatin1String("QPSQL");
}

// The store's own clock, in the server's time zone, as bilet keeps times.
QString nowSql(db::Database &store)
{
    // Both forms give the same 19 characters, so times written by the triggers sort and compare as
    // plain text with those written by tickets.cpp.
    return isPostgres(store)
               ? QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD\"T\"HH24:MI:SS')")
               : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')");
}

QString todaySql(db::Database &store)
{
    return isPostgres(store) ? QStringLiteral("current_date")
                             : QStringLiteral("date('now', 'localtime')");
}

// The triggers that keep each ticket with its seat record, whoever writes durum.
void createTicketTriggers(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    // OLD is the seat as it was before the change. A ticket has no link to its seat record beyond
    // these four values, so it has to be found by where the seat was, also when the record has
    // moved.
    const QString seat = QStringLiteral(
        "tarih=OLD.tarih AND hat=OLD.hat AND sefer=OLD.sefer AND koltuk=OLD.koltuk");
    // Cancelled and lapsed tickets keep their seat's key, so several tickets may name one seat.
    // Without this condition, releasing or moving a resold seat would also alter the ended tickets
    // of earlier passengers.
    const QString active = QStringLiteral("durum IN ('satildi', 'siparis')");
    // SQL reads the right-hand sides of a SET from the row as it was, so onceki_durum receives the
    // old state though durum is set in the same statement. A sold ticket stamped with the reason
    // 'iptal' ends with durum 'iptal' and onceki_durum 'satildi'; one with no stamp gets the same
    // two states and 'Merkez' as iptal_sube.
    const auto trigger = [&](const char *name, const QString &event, const QString &body) {
        for (const QString &sql : d.createTriggerSql(QLatin1String(name), QStringLiteral("durum"), event, body))
            store.exec(sql);
    };
    // A seat record gone before its day is over cancels its ticket; who released it stamped
    // the ticket first (tickets::stampRelease), else it was the head office. The purge of
    // past days leaves the tickets: they are what was sold. A duplicate left keeps it. The
    // state it had stays beside: a cancelled sale is takings, a cancelled reservation not.
    trigger("durum_bilet_sil", QStringLiteral("AFTER DELETE"),
            QStringLiteral("UPDATE bilet SET onceki_durum=durum, durum=coalesce(iptal_neden, 'iptal'),"
                           " iptal_sube=CASE WHEN iptal_neden IS NULL THEN '%1' ELSE iptal_sube END,"
                           " iptal_zamani=%2"
                           " WHERE %3 AND %4 AND OLD.tarih>=%5"
                           " AND NOT EXISTS (SELECT 1 FROM durum WHERE %3);")
                .arg(QStringLiteral("Merkez"), nowSql(store), seat, active, todaySql(store)));
    // A moved seat record takes its ticket along; a reservation sold by any path is a sale.
    trigger("durum_bilet_tasi", QStringLiteral("AFTER UPDATE"),
            QStringLiteral("UPDATE bilet SET tarih=NEW.tarih, hat=NEW.hat, sefer=NEW.sefer,"
                           " koltuk=NEW.koltuk, durum=CASE WHEN NEW.durum IN ('satildi', 'siparis')"
                           " THEN NEW.durum ELSE durum END WHERE %1 AND %2;")
                .arg(seat, active));
}

// The tickets' table, its lookups, and the triggers that keep each ticket with its seat record.
void createTickets(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    const TableDef &t = tickets();
    store.createTable(t.name, t.fields);
    // Makes the store refuse a second ticket with the same PNR, whatever the check in Office::sell
    // found.
    store.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                   .arg(d.quote(QStringLiteral("bilet_pnr")), d.quote(t.name),
                        d.quote(QStringLiteral("Pnr"))));
    const auto index = [&](const char *name, const QStringList &columns) {
        store.exec(d.createIndexSql(QLatin1String(name), t.name, columns));
    };
    // Equality column first, date second: a search by ID number or phone narrowed to a span of
    // days, as in Office::find, then reads one run of the index.
    index("bilet_kimlik", {QStringLiteral("Kimlik_no"), QStringLiteral("Tarih")});
    index("bilet_telefon", {QStringLiteral("Telefon"), QStringLiteral("Tarih")});
    index("bilet_koltuk", {QStringLiteral("Tarih"), QStringLiteral("Hat"), QStringLiteral("Sefer"),
                           QStringLiteral("Koltuk")});
    createTicketTriggers(store);
}

void createSessions(db::Database &store)
{
    const TableDef &t = sessions();
    store.createTable(t.name, t.fields);
    store.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                   .arg(store.dialect().quote(QStringLiteral("oturum_anahtar")),
                        store.dialect().quote(t.name), store.dialect().quote(QStringLiteral("Anahtar"))));
}

// Version 3's tickets did not keep the state they ended from: a sale recorded the kind of
// ID, a reservation seldom did, which is the best guess left for them.
void addPreviousState(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    const db::FieldDef &column = tickets().fields.last();
    store.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(d.quote(tickets().name), d.quote(column.name), d.columnType(column)));
    // Worked through: 'iptal' with a kind of ID becomes 'satildi', 'iptal' without one 'siparis',
    // and 'suresi_doldu' becomes 'siparis' in either case, since it is reservations that lapse.
    // Tickets still active keep a null here until the delete trigger fills it.
    store.exec(QStringLiteral("UPDATE bilet SET onceki_durum=CASE WHEN durum='iptal' AND"
                              " kimlik_turu IS NOT NULL THEN 'satildi' ELSE 'siparis' END"
                              " WHERE durum IN ('iptal', 'suresi_doldu')"));
    // PostgreSQL names a trigger together with its table and wants ON durum; SQLite's DROP TRIGGER
    // does not accept it.
    const QString on = isPostgres(store) ? QStringLiteral(" ON durum") : QString();
    for (const char *name : {"durum_bilet_sil", "durum_bilet_tasi"})
        store.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(QLatin1String(name), on));
    // Recreated after the column exists, because the delete trigger writes onceki_durum.
    createTicketTriggers(store);
}

// The reports read sales by their time, cancellations by theirs, and a line's days.
QStringList createReportIndexes(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    const QString table = tickets().name;
    const QList<std::pair<QString, QStringList>> indexes{
        {QStringLiteral("bilet_satis"), {QStringLiteral("Satis_zamani")}},
        {QStringLiteral("bilet_iptal"), {QStringLiteral("Iptal_zamani")}},
        // Holds all the occupancy reads, so a line's days never visit the table itself.
        {QStringLiteral("bilet_hat"),
         {QStringLiteral("Hat"), QStringLiteral("Tarih"), QStringLiteral("Sefer"),
          QStringLiteral("Durum"), QStringLiteral("Satan_sube")}}};
    QStringList names;
    for (const auto &[name, columns] : indexes) {
        store.exec(d.createIndexSql(name, table, columns));
        names << name;
    }
    return names;
}

void writeVersion(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    // A store of version 1 or 2 has no such table yet; where it exists it is kept and its row
    // replaced, so that one row remains.
    if (!store.hasTable(kVersionTable))
        store.createTable(kVersionTable, {integer("Surum")});
    store.exec(QStringLiteral("DELETE FROM %1").arg(d.quote(kVersionTable))).finish();
    store.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                   .arg(d.quote(kVersionTable), d.quote(QStringLiteral("Surum"))),
               {kStoreVersion}).finish();
}

// The seat takers' table and the triggers that keep it with durum.
void createSeatTakers(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    const TableDef &t = seatTakers();
    store.createTable(t.name, t.fields);
    const QStringList key{QStringLiteral("Tarih"), QStringLiteral("Hat"), QStringLiteral("Sefer"),
                          QStringLiteral("Koltuk")};
    store.exec(d.createIndexSql(QStringLiteral("koltuk_sube_seat"), t.name, key));
    // Compares the whole key with the trigger's OLD or NEW row, giving terms such as
    // Tarih=OLD.Tarih joined by AND, the names quoted by the dialect.
    const auto match = [&](const char *row) {
        QStringList terms;
        for (const QString &k : key)
            terms << QStringLiteral("%1=%2.%1").arg(d.quote(k), QLatin1String(row));
        return terms.join(QStringLiteral(" AND "));
    };
    const QString table = d.quote(t.name);
    QStringList keyColumns;
    QStringList moves;
    for (const QString &k : key) {
        keyColumns << d.quote(k);
        moves << QStringLiteral("%1=NEW.%1").arg(d.quote(k));
    }
    const auto trigger = [&](const char *name, const QString &event, const QString &body) {
        for (const QString &sql : d.createTriggerSql(QLatin1String(name), QStringLiteral("durum"), event, body))
            store.exec(sql);
    };
    // A released seat has no taker; a moved one takes its taker along.
    trigger("durum_koltuk_sil", QStringLiteral("AFTER DELETE"),
            QStringLiteral("DELETE FROM %1 WHERE %2;").arg(table, match("OLD")));
    // Fires on updates of the key columns, so selling a reservation leaves the taker alone. When
    // seat 5 moves to 9, a taker row left at 9 is deleted first, then the row of 5 becomes 9, so 9
    // does not end with two takers. If an update writes the same key again, the NOT term keeps the
    // delete from removing the taker.
    trigger("durum_koltuk_tasi", QStringLiteral("AFTER UPDATE OF %1").arg(keyColumns.join(QStringLiteral(", "))),
            QStringLiteral("DELETE FROM %1 WHERE %2 AND NOT (%3); UPDATE %1 SET %4 WHERE %3;")
                .arg(table, match("NEW"), match("OLD"), moves.join(QLatin1Char(','))));
}

} // namespace

const TableDef &byName(const QString &name)
{
    // Accepts durum.DB as well as durum, and looks through the six tables alone: koltuk_sube,
    // bilet and oturum are not found by this function.
    const QString bare = db::bareTableName(name);
    for (const TableDef &t : all())
        if (t.name.compare(bare, Qt::CaseInsensitive) == 0)
            return t;
    throw db::Error(QStringLiteral("Unknown table %1").arg(name));
}

void create(db::Database &store, bool replace)
{
    const db::Dialect &d = store.dialect();
    if (!replace) {
        QStringList present;
        for (const TableDef &t : all())
            if (store.hasTable(t.name))
                present << t.name;
        if (!present.isEmpty())
            throw db::Error(QStringLiteral("The store already has the tables %1").arg(present.join(QStringLiteral(", "))));
    }
    store.transaction([&] {
        for (const TableDef &t : all()) {
            // Dropping a table takes its indexes and triggers with it, so durum comes back bare,
            // and createSeatTakers and createTickets can put their triggers on it afresh.
            if (replace && store.hasTable(t.name))
                store.exec(QStringLiteral("DROP TABLE %1").arg(d.quote(store.tableName(t.name))));
            store.createTable(t.name, t.fields);
        }
        // The line table's own index, and ours so that a trip's seats and the purge stay
        // cheap on a large seat table.
        auto index = [&](const char *name, const char *table, const char *column, bool nocase) {
            store.exec(d.createIndexSql(QLatin1String(name), QLatin1String(table), QLatin1String(column), nocase));
        };
        index("Neredenindex", "hatlar", "Nereden", true);
        // A trip's seats are read by line and trip; the seat rule and the purge by date first.
        store.exec(d.createIndexSql(QStringLiteral("durum_trip"), QStringLiteral("durum"),
                                    {QStringLiteral("Hat"), QStringLiteral("Sefer")}));
        store.exec(d.createIndexSql(QStringLiteral("durum_seat"), QStringLiteral("durum"),
                                    {QStringLiteral("Tarih"), QStringLiteral("Hat"),
                                     QStringLiteral("Sefer"), QStringLiteral("Koltuk")}));
        index("sefer_line", "sefer", "Hat", false);
        for (const QString &table :
             {seatTakers().name, tickets().name, sessions().name, kVersionTable})
            if (replace && store.hasTable(table))
                store.exec(QStringLiteral("DROP TABLE %1").arg(d.quote(store.tableName(table))));
        createSeatTakers(store);
        createTickets(store);
        createReportIndexes(store);
        createSessions(store);
        writeVersion(store);
    });
}

int version(db::Database &store)
{
    if (store.hasTable(kVersionTable)) {
        QSqlQuery q = store.exec(QStringLiteral("SELECT max(surum) FROM %1")
                                     .arg(store.dialect().quote(kVersionTable)));
        // max over an empty table gives one row with a null, which reads as 0.
        const int v = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        return v;
    }
    // Stores before version 3 have no surum table, so the newest table they have decides:
    // koltuk_sube means 2, durum without it 1.
    if (store.hasTable(seatTakers().name))
        return 2;
    return store.hasTable(QStringLiteral("durum")) ? 1 : 0;
}

bool isCurrent(db::Database &store)
{
    return version(store) == kStoreVersion;
}

void requireCurrent(db::Database &store)
{
    const int v = version(store);
    if (v > kStoreVersion)
        throw db::Error(QStringLiteral("The store is of version %1, newer than this program's %2: "
                                       "use the program that made it, or a newer one")
                            .arg(v).arg(kStoreVersion));
    if (v < kStoreVersion)
        throw db::Error(QStringLiteral("The store is of version %1 and this program needs version %2: "
                                       "bring it up to date with \"yol upgrade\"")
                            .arg(v).arg(kStoreVersion));
}

QStringList upgrade(db::Database &store)
{
    const int from = version(store);
    if (from > kStoreVersion)
        requireCurrent(store);
    if (from == kStoreVersion)
        return {};
    QStringList added;
    store.transaction([&] {
        // Steps are tested against the starting version and run in order. A store of version 1
        // takes them all but addPreviousState and returns koltuk_sube, bilet, the three report
        // indexes and oturum. The new tables begin empty: seat records already there get neither a
        // taker nor a ticket.
        if (from < 2) {
            createSeatTakers(store);
            added << seatTakers().name;
        }
        if (from < 3) {
            createTickets(store);
            added << tickets().name;
        }
        // Equal to 3 and not below 4: for an older store createTickets has just made the table
        // with Onceki_durum in it, and adding the column again would fail.
        if (from == 3)
            addPreviousState(store);
        if (from < 4) {
            added << createReportIndexes(store);
            createSessions(store);
            added << sessions().name;
        }
        // In the same transaction as the changes, so a failed upgrade leaves the old version with
        // the old layout.
        writeVersion(store);
    });
    return added;
}

} // namespace tables

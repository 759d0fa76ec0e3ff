#include "tables.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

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

namespace {

// The seat takers' table and the triggers that keep it with durum.
void createSeatTakers(db::Database &store)
{
    const db::Dialect &d = store.dialect();
    const TableDef &t = seatTakers();
    store.createTable(t.name, t.fields);
    const QStringList key{QStringLiteral("Tarih"), QStringLiteral("Hat"), QStringLiteral("Sefer"),
                          QStringLiteral("Koltuk")};
    store.exec(d.createIndexSql(QStringLiteral("koltuk_sube_seat"), t.name, key));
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
    trigger("durum_koltuk_tasi", QStringLiteral("AFTER UPDATE OF %1").arg(keyColumns.join(QStringLiteral(", "))),
            QStringLiteral("DELETE FROM %1 WHERE %2 AND NOT (%3); UPDATE %1 SET %4 WHERE %3;")
                .arg(table, match("NEW"), match("OLD"), moves.join(QLatin1Char(','))));
}

} // namespace

const TableDef &byName(const QString &name)
{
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
        if (replace && store.hasTable(seatTakers().name))
            store.exec(QStringLiteral("DROP TABLE %1").arg(d.quote(store.tableName(seatTakers().name))));
        createSeatTakers(store);
    });
}

bool isCurrent(db::Database &store)
{
    return store.hasTable(seatTakers().name);
}

QStringList upgrade(db::Database &store)
{
    if (isCurrent(store))
        return {};
    store.transaction([&] { createSeatTakers(store); });
    return {seatTakers().name};
}

} // namespace tables

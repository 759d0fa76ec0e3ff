#include "serverdb.h"

#include "Tirvana/data/tables.h"
#include "Tirvana/shell/anamakina.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QSqlQuery>

const QStringList Tseyahat::kClientseferSql = {
    QStringLiteral("select * from durum"),
    QStringLiteral("where (hat=:hat) and "),
    QStringLiteral("          (sefer=:sefer);"),
};
const QStringList Tseyahat::kClienthatSql = {
    QStringLiteral("select * from hatlar"),
    QStringLiteral("where nereden=:nereden;"),
};
const QStringList Tseyahat::kClientgelenSql = {
    QStringLiteral("select*from hatlar"),
    QStringLiteral("where nereye=:nereye;"),
};
const QStringList Tseyahat::kRaporSql = {
    QStringLiteral("select hatlar.fiyat,sefer.saat,sefer.nereye,sefer.gun from hatlar,sefer"),
    QStringLiteral("where (hatlar.hat_no=sefer.hat) and  (sefer.hat=:hat) and"),
    QStringLiteral("          (sefer.sefer_no=:sefer);"),
};
const QStringList Tseyahat::kAdetSql = {
    QStringLiteral("select*from sefer"),
    QStringLiteral("where hat=:hat;"),
};
const QStringList Tseyahat::kSifreSql = {
    QStringLiteral("select*from sube"),
    QStringLiteral("where sube_adi=:sube_adi;"),
};

namespace {

struct ParamSpec
{
    const char *name;
    db::FieldType type;
    QVariant stored; // invalid: unassigned, which matches no record
};

db::Query *makeQuery(QObject *owner, const char *name, const QStringList &sql,
                     std::initializer_list<ParamSpec> params)
{
    auto *q = new db::Query(owner);
    q->setObjectName(QLatin1String(name));
    q->setDatabaseName(QStringLiteral("yol"));
    q->setSQL(sql);
    for (const ParamSpec &p : params) {
        q->setParamType(QLatin1String(p.name), p.type);
        q->ParamByName(QLatin1String(p.name)).setValue(p.stored);
    }
    return q;
}

// No seat is sold twice: a seat record for a date, line, trip and seat that already has one
// is refused. Old duplicates stay as they are; only new records are checked.
void refuseTakenSeat(const QString &table, const QVariantMap &values)
{
    if (table.compare(QLatin1String("durum"), Qt::CaseInsensitive) != 0)
        return;
    const auto value = [&values](const char *field) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const QVariant koltuk = value("Koltuk");
    if (koltuk.isNull())
        return; // not a seat
    const QVariant tarih = value("Tarih");
    const QVariant hat = value("Hat");
    const QVariant sefer = value("Sefer");
    db::Database &store = db::Database::forAlias(QStringLiteral("yol"));
    // Sales of one trip on one day wait for each other until their transactions end, in
    // every server on the store, so the check below sees any sale made meanwhile. One key
    // per trip, not per seat: two deltas selling seats of a trip in different orders would
    // otherwise each hold a seat the other waits for.
    store.lockUntilCommit(QStringLiteral("durum %1 %2 %3")
                              .arg(tarih.toDate().toString(Qt::ISODate), hat.toString(),
                                   sefer.toString()));
    const struct
    {
        const char *column;
        QVariant value;
        db::FieldType type;
    } key[] = {{"tarih", tarih, db::FieldType::Date},
               {"hat", hat, db::FieldType::Integer},
               {"sefer", sefer, db::FieldType::Integer},
               {"koltuk", koltuk, db::FieldType::Integer}};
    QStringList where;
    QVariantList binds;
    for (const auto &k : key) {
        if (k.value.isNull()) {
            where << QStringLiteral("%1 is null").arg(QLatin1String(k.column));
        } else {
            where << QStringLiteral("%1=?").arg(QLatin1String(k.column));
            binds << store.dialect().toStore(k.value, k.type);
        }
    }
    QSqlQuery q = store.exec(QStringLiteral("select count(*) from durum where ")
                                 + where.join(QStringLiteral(" and ")),
                             binds);
    const bool taken = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (taken)
        throw db::Error(QStringLiteral("Bu koltuk doludur"));
}

// An update that moves a seat record to another date, trip or seat must find that seat free;
// one that leaves the seat where it was (changing who bought it, say) is no new sale.
void refuseMoveToTakenSeat(const QString &table, const QVariantMap &values, const QVariantMap &original)
{
    const auto same = [&](const char *field) {
        const QString name = QLatin1String(field);
        return values.value(name) == original.value(name);
    };
    if (same("Tarih") && same("Hat") && same("Sefer") && same("Koltuk"))
        return;
    refuseTakenSeat(table, values);
}

provider::Provider *makeProvider(QObject *owner, const char *name, db::Dataset *dataset)
{
    auto *p = new provider::Provider(owner);
    p->setName(QLatin1String(name));
    p->setDataSet(dataset);
    return p;
}

} // namespace

Tseyahat::Tseyahat(QObject *parent) : QObject(parent)
{
    using db::FieldType;
    clientdurum = new db::Table(this);
    clientdurum->setObjectName(QStringLiteral("clientdurum"));
    clientdurum->setTableName(QStringLiteral("durum.DB"));
    clientdurum->setFieldDefs(tables::byName(QStringLiteral("durum")).fields);
    clientsefer = makeQuery(this, "clientsefer", kClientseferSql,
                            {{"hat", FieldType::Integer, 1}, {"sefer", FieldType::Integer, 1}});
    tedariksefer = makeProvider(this, "tedariksefer", clientsefer);
    clienthat = makeQuery(this, "clienthat", kClienthatSql, {{"nereden", FieldType::String, {}}});
    tedarikhat = makeProvider(this, "tedarikhat", clienthat);
    clientgelen = makeQuery(this, "clientgelen", kClientgelenSql,
                            {{"nereye", FieldType::String, QStringLiteral("tokat")}});
    tedarikgelen = makeProvider(this, "tedarikgelen", clientgelen);
    sifre = makeQuery(this, "sifre", kSifreSql, {{"sube_adi", FieldType::String, {}}});
    tedariksifre = makeProvider(this, "tedariksifre", sifre);
    // The branch's password hash never leaves the server.
    tedariksifre->setWithheldFields({QStringLiteral("Sifre")});
    rapor = makeQuery(this, "rapor", kRaporSql,
                      {{"hat", FieldType::Integer, 1}, {"sefer", FieldType::Integer, 1}});
    tedarikrapor = makeProvider(this, "tedarikrapor", rapor);
    adet = makeQuery(this, "adet", kAdetSql, {{"hat", FieldType::Integer, 1}});
    tedarikadet = makeProvider(this, "tedarikadet", adet);
    tdurum = makeProvider(this, "tdurum", nullptr);
    tedarikdurum = makeProvider(this, "tedarikdurum", clientdurum);
    for (provider::Provider *p : {tedariksefer, tedarikdurum}) {
        p->setBeforeInsert(&refuseTakenSeat);
        p->setBeforeUpdate(&refuseMoveToTakenSeat);
    }

    for (db::Dataset *d : std::initializer_list<db::Dataset *>{clientdurum, clientsefer, clientgelen, rapor, adet, sifre})
        d->Open();
    seyahatCreate();
}

Tseyahat::~Tseyahat()
{
    if (m_created)
        seyahatDestroy();
}

provider::Provider *Tseyahat::property(const QString &name)
{
    for (provider::Provider *p : {tedariksefer, tedarikhat, tedarikgelen, tedariksifre, tedarikrapor,
                                  tedarikadet, tdurum, tedarikdurum})
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

void Tseyahat::seyahatCreate()
{
    Anaform->istasyonekle(1);
    // An unassigned parameter reads as the empty text.
    const QVariant nereden = clienthat->Params().at(0).value;
    Anaform->setSubeAdi(nereden.isValid() ? nereden.toString() : QString());
    m_created = true;
}

void Tseyahat::seyahatDestroy()
{
    Anaform->istasyonekle(-1);
}

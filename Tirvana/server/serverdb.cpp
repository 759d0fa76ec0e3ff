#include "serverdb.h"

#include "seatrules.h"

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

using seatrules::kSeats;

QVariant valueOf(const QVariantMap &values, const char *field)
{
    return seatrules::fieldValue(values, field);
}

// A seat record a workstation writes names a seat of a trip on a day; the seat map would
// count anything else as a filled seat.
void requireSeat(const QVariantMap &record)
{
    for (const char *field : {"Tarih", "Hat", "Sefer", "Koltuk"})
        if (valueOf(record, field).isNull())
            throw db::Error(QStringLiteral("Koltuk kaydında %1 boş olamaz").arg(QLatin1String(field)));
    const int koltuk = valueOf(record, "Koltuk").toInt();
    if (koltuk < 1 || koltuk > kSeats)
        throw db::Error(QStringLiteral("Koltuk numarası 1 ile %1 arasında olmalıdır").arg(kSeats));
}

// No seat is sold twice: a seat record for a date, line, trip and seat that already has one
// is refused. The record is judged as it will be stored. Old duplicates stay as they are.
// The company's neighbour rule, when on, is judged under the same lock.
void refuseTakenSeat(const QVariantMap &record, const seatrules::Settings &rules,
                     const provider::Resolver::RowContext &context)
{
    const QVariant tarih = valueOf(record, "Tarih");
    const QVariant hat = valueOf(record, "Hat");
    const QVariant sefer = valueOf(record, "Sefer");
    const QVariant koltuk = valueOf(record, "Koltuk");
    db::Database &store = db::Database::forAlias(QStringLiteral("yol"));
    // Sales of one trip on one day wait for each other until their transactions end, in
    // every server on the store, so the check below sees any sale made meanwhile. One key
    // per trip, not per seat: two deltas selling seats of a trip in different orders would
    // otherwise each hold a seat the other waits for.
    store.lockUntilCommit(QStringLiteral("durum %1 %2 %3")
                              .arg(tarih.toDate().toString(Qt::ISODate), hat.toString(),
                                   sefer.toString()));
    const db::Dialect &d = store.dialect();
    QSqlQuery q = store.exec(
        QStringLiteral("select count(*) from durum where tarih=? and hat=? and sefer=? and koltuk=?"),
        {d.toStore(tarih, db::FieldType::Date), d.toStore(hat, db::FieldType::Integer),
         d.toStore(sefer, db::FieldType::Integer), d.toStore(koltuk, db::FieldType::Integer)});
    const bool taken = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (taken)
        throw db::Error(QStringLiteral("Bu koltuk doludur"));
    if (rules.neighbourBlock)
        seatrules::checkNeighbour(record, context);
}

bool isSeatTable(const QString &table)
{
    return table.compare(QLatin1String("durum"), Qt::CaseInsensitive) == 0;
}

void checkNewSeat(const seatrules::Settings &rules, const QString &table,
                  const QVariantMap &values, const provider::Resolver::RowContext &context)
{
    if (!isSeatTable(table))
        return;
    requireSeat(values);
    refuseTakenSeat(values, rules, context);
}

// An update that moves a seat record to another date, trip or seat must find that seat free;
// one that leaves the seat where it was (changing who bought it, say) is no new sale.
void checkChangedSeat(const seatrules::Settings &rules, const QString &table,
                      const QVariantMap &values, const QVariantMap &original,
                      const provider::Resolver::RowContext &context)
{
    if (!isSeatTable(table))
        return;
    requireSeat(values);
    for (const char *field : {"Tarih", "Hat", "Sefer", "Koltuk"})
        if (valueOf(values, field) != valueOf(original, field)) {
            refuseTakenSeat(values, rules, context);
            return;
        }
}

provider::Provider *makeProvider(QObject *owner, const char *name, db::Dataset *dataset)
{
    auto *p = new provider::Provider(owner);
    p->setName(QLatin1String(name));
    p->setDataSet(dataset);
    return p;
}

} // namespace

std::shared_ptr<seatrules::ReservationLapse> reservationLapse(int minutes)
{
    static std::weak_ptr<seatrules::ReservationLapse> running;
    if (minutes <= 0)
        return {};
    std::shared_ptr<seatrules::ReservationLapse> lapse = running.lock();
    if (lapse) {
        lapse->setMinutes(minutes);
        lapse->sweep();
    } else {
        lapse = std::make_shared<seatrules::ReservationLapse>(minutes);
        lapse->start();
        running = lapse;
    }
    return lapse;
}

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
    // The branch's password hash never leaves the server, and branches are managed at the
    // head office only.
    tedariksifre->setWithheldFields({QStringLiteral("Sifre")});
    tedariksifre->setReadOnly(QStringLiteral("Şube kayıtları yalnızca merkezden değiştirilebilir"));
    rapor = makeQuery(this, "rapor", kRaporSql,
                      {{"hat", FieldType::Integer, 1}, {"sefer", FieldType::Integer, 1}});
    tedarikrapor = makeProvider(this, "tedarikrapor", rapor);
    adet = makeQuery(this, "adet", kAdetSql, {{"hat", FieldType::Integer, 1}});
    tedarikadet = makeProvider(this, "tedarikadet", adet);
    tdurum = makeProvider(this, "tdurum", nullptr);
    tedarikdurum = makeProvider(this, "tedarikdurum", clientdurum);
    // The company's seat rules as they stand when the workstation connects.
    const seatrules::Settings rules = seatrules::readSettings();
    for (provider::Provider *p : {tedariksefer, tedarikdurum}) {
        p->setBeforeInsert([rules](const QString &table, const QVariantMap &values,
                                   const provider::Resolver::RowContext &context) {
            checkNewSeat(rules, table, values, context);
        });
        p->setBeforeUpdate([rules](const QString &table, const QVariantMap &values,
                                   const QVariantMap &original,
                                   const provider::Resolver::RowContext &context) {
            checkChangedSeat(rules, table, values, original, context);
        });
    }
    m_reservationLapse = reservationLapse(rules.reservationLapseMinutes);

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
        if (p->name().compare(name, Qt::CaseInsensitive) == 0) {
            // A new interface begins a reading of its own, of what is committed now.
            p->reset();
            return p;
        }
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

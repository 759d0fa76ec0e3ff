/*
 * Gives one branch workstation its own set of queries, a table and the providers over them.
 * Construction checks the store's tables, builds the datasets, guards the providers with the
 * branch's rights, opens the datasets and last announces the object through the shared events hub;
 * destruction announces its release. In between, property() is how a provider is reached by name.
 * Deltas applied through the guarded providers are passed on to the server's metrics.
 */
#include "serverdb.h"

#include "servermetrics.h"

#include "company/rights.h"
#include "company/seatrules.h"
#include "company/store.h"
#include "company/tables.h"

#include "platform/db/error.h"



// The names after the colons must match those given to makeQuery in the constructor, which sets
// the type and first value of each.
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
// Joins a trip to its line's fare: hatlar.hat_no and sefer.hat hold the same line number.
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

// The query belongs to owner and is deleted with it. A parameter whose stored value is {} stays
// unassigned, so the query can be opened but finds nothing until a value is set.
db::Query *makeQuery(QObject *owner, const char *name, const QStringList &sql,
                     std::initializer_list<ParamSpec> params)
{
    auto *q = new db::Query(owner);
    q->setObjectName(QLatin1String(name));
    q->setDatabaseName(company::kStoreAlias);
    q->setSQL(sql);
    for (const ParamSpec &p : params) {
        q->setParamType(QLatin1String(p.name), p.type);
        q->ParamByName(QLatin1String(p.name)).setValue(p.stored);
    }
    return q;
}

provider::Provider *makeProvider(QObject *owner, const char *name, db::Dataset *dataset)
{
    auto *p = new provider::Provider(owner);
    p->setName(QLatin1String(name));
    p->setDataSet(dataset);
    return p;
}

} // namespace

Tseyahat::Tseyahat(const QString &branch, QObject *parent) : QObject(parent)
{
    using db::FieldType;
    // Comes first, so that a store whose tables are not as required stops the creation before a
    // dataset is made.
    tables::requireCurrent(company::store());
    clientdurum = new db::Table(this);
    clientdurum->setObjectName(QStringLiteral("clientdurum"));
    clientdurum->setDatabaseName(company::kStoreAlias);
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
    // Made without a dataset and not guarded below, yet property() hands it out like the others.
    tdurum = makeProvider(this, "tdurum", nullptr);
    tedarikdurum = makeProvider(this, "tedarikdurum", clientdurum);
    // What the branch may write, with the company's seat rules as they stand when it connects.
    const seatrules::Settings rules = seatrules::readSettings();
    // Each provider is paired with the table its writes are judged by, which must agree with the
    // dataset behind it. The report query joins two tables and is guarded as hatlar. Only the two
    // durum providers have their rows counted as seats.
    for (auto [p, table] : {std::pair{tedariksefer, "durum"}, {tedarikdurum, "durum"},
                            {tedarikhat, "hatlar"}, {tedarikgelen, "hatlar"}, {tedariksifre, "sube"},
                            {tedarikrapor, "hatlar"}, {tedarikadet, "sefer"}}) {
        rights::guard(*p, QLatin1String(table), branch, rules);
        const bool seats = qstrcmp(table, "durum") == 0;
        // seats is captured by value because the slot runs long after this loop has ended.
        connect(p, &provider::Provider::applied, this, [seats](const QJsonArray &delta, const QJsonObject &result) {
            servermetrics::countDelta(delta, result, seats);
        });
    }
    // Held as a member so that it lasts as long as this workstation's object.
    m_reservationLapse = seatrules::reservationLapse(rules.reservationLapseMinutes);

    // An error thrown by an opening leaves the constructor before created is emitted, so a failed
    // object is not counted; the datasets already made are deleted as its children. clienthat is
    // not in the list and stays closed here, while sifre opens with its parameter unassigned and
    // so without records.
    for (db::Dataset *d : std::initializer_list<db::Dataset *>{clientdurum, clientsefer, clientgelen, rapor, adet, sifre})
        d->Open();
    seyahatCreate();
}

Tseyahat::~Tseyahat()
{
    // Keeps the signals in pairs: released follows only a created that was emitted.
    if (m_created)
        seyahatDestroy();
}

// Names are matched without regard to case, and an unknown one gives null. The provider still
// belongs to this object, so the pointer must not outlive it. Asking again for the same name
// resets the same provider, and so restarts a reading already under way.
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

WorkstationEvents &Tseyahat::events()
{
    // One hub for all workstation objects, made at the first call, so the main window can connect
    // before any of them exists.
    static WorkstationEvents hub;
    return hub;
}

void Tseyahat::seyahatCreate()
{
    // An unassigned parameter reads as the empty text.
    const QVariant nereden = clienthat->Params().at(0).value;
    Q_EMIT events().created(nereden.isValid() ? nereden.toString() : QString());
    m_created = true;
}

void Tseyahat::seyahatDestroy()
{
    Q_EMIT events().released();
}

#include "Dataunit.h"

#include "company/store.h"

#include "company/tables.h"

TDatamod *Datamod = nullptr;

const QStringList TDatamod::kSeferSql = {
    QStringLiteral("select*from durum"),
    QStringLiteral(" where (hat=:hat) and"),
    QStringLiteral("           (sefer=:sefer);"),
    QStringLiteral("     "),
};
const QStringList TDatamod::kHaftasorSql = {
    QStringLiteral("select*from sefer"),
    QStringLiteral("where  gun=:gun;"),
    QStringLiteral("          "),
};
const QStringList TDatamod::kNereSql = {
    QStringLiteral("select*from hatlar"),
    QStringLiteral("where nereden=:nereden;"),
};
const QStringList TDatamod::kSefersilSql = {
    QStringLiteral("delete from sefer"),
    QStringLiteral("where hat=:hat;"),
};
const QStringList TDatamod::kKoltuksilSql = {
    QStringLiteral("delete from durum"),
    QStringLiteral("where (hat=:hat) and"),
    QStringLiteral("           (sefer=:sefer);"),
};

namespace {

// The definitions of the named fields of a table, in the order given.
QList<db::FieldDef> fieldsOf(const QString &table, const QStringList &names)
{
    const tables::TableDef &def = tables::byName(table);
    QList<db::FieldDef> out;
    for (const QString &name : names)
        for (const db::FieldDef &f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                out.append(f);
    return out;
}

QList<db::FieldDef> allFieldsOf(const QString &table) { return tables::byName(table).fields; }

} // namespace

template<typename T>
T *TDatamod::dataset(const char *name)
{
    auto *d = new T(this);
    d->setObjectName(QLatin1String(name));
    d->setDatabaseName(company::kStoreAlias);
    return d;
}

dbc::DataSource *TDatamod::source(const char *name, db::Dataset *dataset)
{
    auto *s = new dbc::DataSource(this);
    s->setObjectName(QLatin1String(name));
    s->setDataSet(dataset);
    return s;
}

TDatamod::TDatamod(QObject *parent) : forms::DataModule(parent)
{
    setObjectName(QStringLiteral("Datamod"));

    hat = dataset<db::Table>("hat");
    hat->setTableName(QStringLiteral("hatlar.db"));
    hat->setFieldDefs(allFieldsOf(QStringLiteral("hatlar")));
    sube = dataset<db::Table>("sube");
    subebagla = source("subebagla", sube);

    sefer = dataset<db::Query>("sefer");
    sefer->setSQL(kSeferSql);
    sefer->setParamType(QStringLiteral("hat"), db::FieldType::Integer);
    sefer->setParamType(QStringLiteral("sefer"), db::FieldType::Integer);
    sefer->setFieldDefs(fieldsOf(QStringLiteral("durum"),
                                 {QStringLiteral("Hat"), QStringLiteral("Sefer"), QStringLiteral("Koltuk"),
                                  QStringLiteral("Durum"), QStringLiteral("Cins"), QStringLiteral("Tarih"),
                                  QStringLiteral("Alindigi_yer")}));
    hatbagla = source("hatbagla", hat);
    seferbagla = source("seferbagla", sefer);

    haftasor = dataset<db::Query>("haftasor");
    haftasor->setSQL(kHaftasorSql);
    haftasorbagla = source("haftasorbagla", haftasor);

    calisan = dataset<db::Table>("calisan");
    calisan->setTableName(QStringLiteral("calisan.DB"));
    calisanbagla = source("calisanbagla", calisan);

    ototablo = dataset<db::Table>("ototablo");
    ototablo->setTableName(QStringLiteral("oto.db"));
    ototablo->setFieldDefs(allFieldsOf(QStringLiteral("oto")));
    otobagla = source("otobagla", ototablo);

    Stable = dataset<db::Table>("Stable");
    Stable->setTableName(QStringLiteral("sefer.DB"));
    Stable->setFieldDefs(allFieldsOf(QStringLiteral("sefer")));
    Stablebagla = source("Stablebagla", Stable);

    temizle = dataset<db::Table>("temizle");
    temizle->setTableName(QStringLiteral("durum.DB"));

    nere = dataset<db::Query>("nere");
    nere->setSQL(kNereSql);
    nere->setParamType(QStringLiteral("nereden"), db::FieldType::String);
    nere->ParamByName(QStringLiteral("nereden")).setValue(QString());
    nere->setFieldDefs(allFieldsOf(QStringLiteral("hatlar")));
    nerebagla = source("nerebagla", nere);

    sefersil = dataset<db::Query>("sefersil");
    sefersil->setSQL(kSefersilSql);
    sefersil->setParamType(QStringLiteral("hat"), db::FieldType::Integer);

    koltuksil = dataset<db::Query>("koltuksil");
    koltuksil->setSQL(kKoltuksilSql);
    koltuksil->setParamType(QStringLiteral("hat"), db::FieldType::Integer);
    koltuksil->setParamType(QStringLiteral("sefer"), db::FieldType::Integer);

    sube->setTableName(QStringLiteral("sube.db"));
    sube->setFieldDefs(allFieldsOf(QStringLiteral("sube")));

    auto field = [](db::Dataset *d, const char *name) { return d->FieldByName(QString::fromUtf8(name)); };
    hatNereden = field(hat, "Nereden");
    hatHat_no = field(hat, "Hat_no");
    hatNereye = field(hat, "Nereye");
    hatGun = field(hat, "Gun");
    hatSefer_adet = field(hat, "Sefer_adet");
    hatSehirler = field(hat, "Sehirler");
    hatFiyat = field(hat, "Fiyat");
    seferHat = field(sefer, "Hat");
    seferSefer = field(sefer, "Sefer");
    seferKoltuk = field(sefer, "Koltuk");
    seferDurum = field(sefer, "Durum");
    seferCins = field(sefer, "Cins");
    seferTarih = field(sefer, "Tarih");
    seferAlindigi_yer = field(sefer, "Alindigi_yer");
    ototabloAdi = field(ototablo, "Adi");
    ototabloSofor = field(ototablo, "Sofor");
    ototabloMuavin = field(ototablo, "Muavin");
    ototabloModel = field(ototablo, "Model");
    ototabloSube_no = field(ototablo, "Sube_no");
    ototabloHat_no = field(ototablo, "Hat_no");
    ototabloMevcut = field(ototablo, "Mevcut");
    StableSefer_no = field(Stable, "Sefer_no");
    StableGun = field(Stable, "Gun");
    StableOtobus_adi = field(Stable, "Otobus_adi");
    StableHat = field(Stable, "Hat");
    StableSre = field(Stable, "Süre");
    StableSaat = field(Stable, "Saat");
    StableNereden = field(Stable, "Nereden");
    StableNereye = field(Stable, "Nereye");
    nereNereden = field(nere, "Nereden");
    nereHat_no = field(nere, "Hat_no");
    nereNereye = field(nere, "Nereye");
    nereGun = field(nere, "Gun");
    nereSefer_adet = field(nere, "Sefer_adet");
    nereSehirler = field(nere, "Sehirler");
    nereFiyat = field(nere, "Fiyat");
    subeSube_adi = field(sube, "Sube_adi");
    subeSube_no = field(sube, "Sube_no");
    subeAlt_subeler = field(sube, "Alt_subeler");
    subeOperator = field(sube, "Operator");
    subeSifre = field(sube, "Sifre");
}

void TDatamod::DataModuleCreate()
{
    for (db::Table *table : {hat, calisan, ototablo, Stable, temizle, sube})
        table->Open();
}

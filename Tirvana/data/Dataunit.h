#pragma once

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/dbcontrols/datasource.h"
#include "platform/forms/application.h"

// The datasets and data sources the administration windows share. The current record
// of a shared dataset is how one window hands a choice to the next.
class TDatamod : public forms::DataModule
{
    Q_OBJECT

public:
    explicit TDatamod(QObject *parent = nullptr);

    // Opens the six tables; a table that cannot be opened ends start-up.
    void DataModuleCreate() override;

    // SQL texts, line by line as the store is asked them.
    static const QStringList kSeferSql;
    static const QStringList kHaftasorSql;
    static const QStringList kNereSql;
    static const QStringList kSefersilSql;
    static const QStringList kKoltuksilSql;

    db::Table *hat;
    dbc::DataSource *subebagla;
    db::Query *sefer;
    dbc::DataSource *hatbagla;
    dbc::DataSource *seferbagla;
    db::Query *haftasor;
    dbc::DataSource *haftasorbagla;
    db::Table *calisan;
    dbc::DataSource *calisanbagla;
    db::Table *ototablo;
    dbc::DataSource *otobagla;
    db::Table *Stable;
    dbc::DataSource *Stablebagla;
    db::Table *temizle;
    db::Query *nere;
    dbc::DataSource *nerebagla;
    db::Query *sefersil;
    db::Query *koltuksil;
    db::Table *sube;

    // Persistent field objects.
    db::Field *hatNereden, *hatHat_no, *hatNereye, *hatGun, *hatSefer_adet, *hatSehirler, *hatFiyat;
    db::Field *seferHat, *seferSefer, *seferKoltuk, *seferDurum, *seferCins, *seferTarih,
        *seferAlindigi_yer;
    db::Field *ototabloAdi, *ototabloSofor, *ototabloMuavin, *ototabloModel, *ototabloSube_no,
        *ototabloHat_no, *ototabloMevcut;
    db::Field *StableSefer_no, *StableGun, *StableOtobus_adi, *StableHat, *StableSre, *StableSaat,
        *StableNereden, *StableNereye;
    db::Field *nereNereden, *nereHat_no, *nereNereye, *nereGun, *nereSefer_adet, *nereSehirler,
        *nereFiyat;
    db::Field *subeSube_adi, *subeSube_no, *subeAlt_subeler, *subeOperator, *subeSifre;

private:
    template<typename T>
    T *dataset(const char *name);
    dbc::DataSource *source(const char *name, db::Dataset *dataset);
};

extern TDatamod *Datamod;

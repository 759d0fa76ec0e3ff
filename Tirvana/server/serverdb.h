#pragma once

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/provider/provider.h"
#include "platform/rpc/objectserver.h"

#include <QObject>

#include <memory>

namespace seatrules {
class ReservationLapse;
}

// The object a branch workstation gets: its own datasets over the company's tables and the
// eight providers it reads them through. Creating one raises the main window's workstation
// counter; destroying one lowers it.
// What the main window shows of the workstation objects: the counter and Label6.
class WorkstationEvents : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // An object was made; the branch label to show (empty unless its query says otherwise).
    void created(const QString &branchLabel);
    void released();
};

class Tseyahat : public QObject, public rpc::ServerObject
{
    Q_OBJECT

public:
    // Opens the stored-open datasets; an error there fails the creation before seyahatCreate.
    // What it writes is kept to the rights of the branch logged in.
    explicit Tseyahat(const QString &branch, QObject *parent = nullptr);
    ~Tseyahat() override;

    // Every object's creation and destruction, for the main window to follow.
    static WorkstationEvents &events();

    provider::Provider *property(const QString &name) override;

    static const QStringList kClientseferSql;
    static const QStringList kClienthatSql;
    static const QStringList kClientgelenSql;
    static const QStringList kRaporSql;
    static const QStringList kAdetSql;
    static const QStringList kSifreSql;

    db::Table *clientdurum;
    db::Query *clientsefer;
    provider::Provider *tedariksefer;
    db::Query *clienthat;
    provider::Provider *tedarikhat;
    provider::Provider *tedarikgelen;
    db::Query *clientgelen;
    provider::Provider *tedariksifre;
    db::Query *rapor;
    provider::Provider *tedarikrapor;
    db::Query *adet;
    provider::Provider *tedarikadet;
    provider::Provider *tdurum;
    provider::Provider *tedarikdurum;
    db::Query *sifre;

private:
    void seyahatCreate();
    void seyahatDestroy();
    bool m_created = false;
    std::shared_ptr<seatrules::ReservationLapse> m_reservationLapse;
};

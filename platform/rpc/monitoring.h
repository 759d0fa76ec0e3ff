#pragma once

#include "staticpages.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <map>
#include <optional>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace rpc {

struct MonitoringOptions
{
    // Who may read /metrics: addresses and subnets ("10.0.0.5", "192.168.1.0/24", "::1");
    // none named, loopback only.
    QStringList metricsAllow;
    // How long /healthz waits for the store to answer before it says it does not.
    int healthTimeoutMs = 5000;
};

using Subnet = QPair<QHostAddress, int>;
// The subnets of a list as written in the settings (blanks or commas between entries);
// throws Error naming an entry that is no address or subnet.
QList<Subnet> parseSubnets(const QStringList &entries);
// Whether a peer may read the metrics: on loopback when none are named, else in one of them.
bool metricsAllowed(const QList<Subnet> &allowed, const QHostAddress &peer);

// What a service's watchers read on the one port, without logging in:
//   GET /healthz  200 {"status":"ok"} when the store answers a query within the bound, else
//                 503 {"status":"unavailable","reason":…}; nothing of the store's data.
//   GET /metrics  the process's metrics (rpc::Metrics) to the addresses allowed, else 403.
class Monitoring : public QObject
{
    Q_OBJECT

public:
    // Asks the store something on a worker thread; returns empty when it answered, else why
    // not. It may take long: the answer waits at most the bound, the probe runs on.
    using Probe = std::function<QString()>;

    explicit Monitoring(QObject *parent = nullptr);
    ~Monitoring() override;

    // Throws Error when an allowed address cannot be read.
    void setOptions(const MonitoringOptions &options);
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    // Puts /healthz and /metrics among the pages; this object must outlive them.
    void addPages(StaticPages &pages);

    // A probe's result is reused this long: a flood of checks costs the store one query.
    static constexpr int kFreshMs = 1000;
    // Checks waiting for one probe at the most; more are answered 503 at once.
    static constexpr int kMaxWaiting = 64;

Q_SIGNALS:
    // The store stopped or started answering (a warning, and a line when it is back).
    void logged(const QString &line, bool healthy);

private:
    struct Waiter
    {
        StaticPages::Reply reply;
        bool head = false;
        QTimer *deadline = nullptr;
    };
    void health(const HttpRequest &request, const StaticPages::Reply &reply);
    void metrics(const HttpRequest &request, const StaticPages::Reply &reply);
    void probed(const QString &failure);
    void answer(quint64 waiter, const QString &failure);
    void note(const QString &failure);

    Probe m_probe;
    int m_timeoutMs = 5000;
    QList<Subnet> m_allowed;
    QThreadPool m_pool;
    bool m_probing = false;
    std::map<quint64, Waiter> m_waiting;
    quint64 m_lastWaiter = 0;
    std::optional<QString> m_last; // the last probe's failure, empty when the store answered
    QElapsedTimer m_lastAt;
    std::optional<bool> m_healthy;
};

} // namespace rpc

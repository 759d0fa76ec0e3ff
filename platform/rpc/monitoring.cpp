#include "monitoring.h"

#include "errors.h"
#include "metrics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace rpc {

QList<Subnet> parseSubnets(const QStringList &entries)
{
    QList<Subnet> subnets;
    for (const QString &entry : entries) {
        for (const QString &text : entry.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
            Subnet subnet;
            if (text.contains(QLatin1Char('/'))) {
                subnet = QHostAddress::parseSubnet(text);
            } else {
                const QHostAddress address(text);
                subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
            }
            if (subnet.first.isNull())
                throw Error(QStringLiteral("'%1' is no address or subnet (\"10.0.0.5\", \"192.168.1.0/24\")")
                                .arg(text));
            subnets << subnet;
        }
    }
    return subnets;
}

bool metricsAllowed(const QList<Subnet> &allowed, const QHostAddress &peer)
{
    // A listener on every address sees IPv4 peers as IPv6 ones mapped.
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    const QHostAddress address = v4 ? QHostAddress(ipv4) : peer;
    if (allowed.isEmpty())
        return address.isLoopback();
    for (const Subnet &subnet : allowed)
        if (address.isInSubnet(subnet))
            return true;
    return false;
}

Monitoring::Monitoring(QObject *parent) : QObject(parent)
{
    // One probe at a time: one that hangs on the store is not joined by others.
    m_pool.setMaxThreadCount(1);
}

Monitoring::~Monitoring()
{
    for (auto &[id, waiter] : m_waiting)
        delete waiter.deadline;
    m_waiting.clear();
    m_pool.waitForDone();
}

void Monitoring::setOptions(const MonitoringOptions &options)
{
    m_allowed = parseSubnets(options.metricsAllow);
    m_timeoutMs = options.healthTimeoutMs;
}

void Monitoring::addPages(StaticPages &pages)
{
    // The pages are asked for on the sockets' thread and made on this object's.
    pages.addDynamic(QStringLiteral("/healthz"), [this](const HttpRequest &request, const StaticPages::Reply &reply) {
        QMetaObject::invokeMethod(this, [this, request, reply] { health(request, reply); });
    });
    pages.addDynamic(QStringLiteral("/metrics"), [this](const HttpRequest &request, const StaticPages::Reply &reply) {
        QMetaObject::invokeMethod(this, [this, request, reply] { metrics(request, reply); });
    });
}

void Monitoring::metrics(const HttpRequest &request, const StaticPages::Reply &reply)
{
    if (!metricsAllowed(m_allowed, request.peer)) {
        reply(StaticPages::response(403, "text/plain; charset=utf-8",
                                    "Metrics are not served to this address (setting allow under "
                                    "[metrics])\n", !request.isHead()));
        return;
    }
    reply(StaticPages::response(200, "text/plain; version=0.0.4; charset=utf-8", Metrics::instance().text(),
                                !request.isHead()));
}

void Monitoring::health(const HttpRequest &request, const StaticPages::Reply &reply)
{
    const quint64 id = ++m_lastWaiter;
    if (!m_probe) {
        m_waiting[id] = {reply, request.isHead(), nullptr};
        return answer(id, {});
    }
    if (!m_probing && m_last && m_lastAt.isValid() && m_lastAt.elapsed() < kFreshMs) {
        m_waiting[id] = {reply, request.isHead(), nullptr};
        return answer(id, *m_last);
    }
    if (int(m_waiting.size()) >= kMaxWaiting) {
        m_waiting[id] = {reply, request.isHead(), nullptr};
        return answer(id, QStringLiteral("Too many health checks are waiting for the store"));
    }
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, id] {
        const QString failure = QStringLiteral("The store did not answer within %1 s").arg((m_timeoutMs + 999) / 1000);
        note(failure);
        answer(id, failure);
    });
    deadline->start(m_timeoutMs);
    m_waiting[id] = {reply, request.isHead(), deadline};
    if (m_probing)
        return;
    m_probing = true;
    m_pool.start([this, probe = m_probe] {
        QString failure;
        try {
            failure = probe();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Dropped when this object is gone by then.
        QMetaObject::invokeMethod(this, [this, failure] { probed(failure); }, Qt::QueuedConnection);
    });
}

void Monitoring::probed(const QString &failure)
{
    m_probing = false;
    m_last = failure;
    m_lastAt.start();
    note(failure);
    std::vector<quint64> ids;
    for (const auto &entry : m_waiting)
        ids.push_back(entry.first);
    for (quint64 id : ids)
        answer(id, failure);
}

void Monitoring::answer(quint64 id, const QString &failure)
{
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    const Waiter waiter = it->second;
    m_waiting.erase(it);
    if (waiter.deadline)
        waiter.deadline->deleteLater();
    QJsonObject body{{QStringLiteral("status"), failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("unavailable")}};
    if (!failure.isEmpty())
        body.insert(QStringLiteral("reason"), failure);
    waiter.reply(StaticPages::response(failure.isEmpty() ? 200 : 503, "application/json",
                                       QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n',
                                       !waiter.head));
}

void Monitoring::note(const QString &failure)
{
    const bool healthy = failure.isEmpty();
    if (m_healthy == healthy)
        return;
    // The first good answer is no news; every change after it is.
    if (m_healthy.has_value() || !healthy)
        Q_EMIT logged(healthy ? QStringLiteral("The store answers the health check again")
                              : QStringLiteral("The store does not answer the health check: %1").arg(failure),
                      healthy);
    m_healthy = healthy;
}

} // namespace rpc

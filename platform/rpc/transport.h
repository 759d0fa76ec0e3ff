#pragma once

#include "listener.h"
#include "loginthrottle.h"
#include "monitoring.h"
#include "staticpages.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QTimer;
class QWebSocket;
class QWebSocketServer;
QT_END_NAMESPACE

namespace rpc {

// What one client may use; each is a setting of server.ini under the same name.
struct Limits
{
    int maxConnections = 500;
    int maxConnectionsPerAddress = 100;
    // Connections not yet logged in: the rest of maxConnections is kept for workstations, and
    // when they are many, the address holding the most of them makes room for a newcomer.
    int maxUnauthenticated = 200;
    int maxUnauthenticatedPerAddress = 64;
    int loginTimeoutMs = 10000;             // an unauthenticated connection's time to log in
    qint64 maxMessageBytes = 4 * 1024 * 1024;
    int maxObjectsPerConnection = 100;
    int maxProvidersPerConnection = 2000;
    int maxPendingRequests = 1000;          // requests received and not yet answered
    qint64 maxQueuedBytes = 64 * 1024 * 1024; // replies the client has not read yet
    // Replies unread past which the client's next request waits until it reads.
    qint64 replyBacklogBytes = 1024 * 1024;
    int maxRecordsPerFetch = 100000;
    int pingIntervalMs = 30000;
    int pingTimeoutMs = 20000;              // without a pong by then the peer is dropped
    int requestTimeoutMs = 10000;           // for a new connection's TLS handshake and request head
};

struct ServerOptions
{
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 4211;
    QString certificateFile; // both set: wss://
    QString keyFile;
    // Web pages of other sites whose scripts may open a WebSocket here ("https://host:port");
    // the page's own origin and clients that send none always may.
    QStringList allowedOrigins;
    // How long a session may be resumed after its last use.
    int sessionSeconds = 12 * 3600;
    Limits limits;
    ThrottleSettings throttle;
    MonitoringOptions monitoring;
};

// Whether serving on this address needs TLS: everywhere but loopback.
bool needsTls(const QHostAddress &host);

// The server's sockets: the one port (pages and WebSocket upgrades), TLS, the limits of each
// connection, pings for dead peers, and which connections may stay while they have not
// logged in. It knows nothing of what the messages mean.
class Transport : public QObject
{
    Q_OBJECT

public:
    explicit Transport(QObject *parent = nullptr);
    ~Transport() override;

    // Throws Error with the reason when it cannot listen, or when the address needs
    // TLS and no certificate and key are given.
    void listen(const ServerOptions &options);
    void setPages(StaticPages pages);
    // Applies to connections already open too.
    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }

    QUrl endpoint() const;
    QUrl pageUrl() const;
    int connectionCount() const { return int(m_connections.size()); }
    QString addressOf(quint64 connection) const;

    // The connection has logged in: no login deadline any more, and it no longer counts
    // among those waiting to log in.
    void authenticated(quint64 connection);
    // A login is being checked: the deadline waits for its answer (checks queue up when many
    // workstations log in at once), and starts afresh when it fails.
    void loginPending(quint64 connection, bool pending);
    // Sends one text message; false when the connection has gone or was dropped for
    // leaving too much unread.
    bool send(quint64 connection, const QByteArray &text);
    // Bytes sent to a connection that it has not taken yet.
    qint64 unsent(quint64 connection) const;
    // Closes a connection for a reason of the server's; closed() follows at once.
    void drop(quint64 connection, int closeCode, const QString &reason);
    // Writes out what is queued for every client (before the program ends).
    void flush();

    // WebSocket close codes the server gives its reasons with.
    static constexpr int kPolicy = 1008;
    static constexpr int kTooBig = 1009;

Q_SIGNALS:
    void opened(quint64 connection);
    // A text message, or an empty one flagged binary.
    void received(quint64 connection, const QString &text, bool binary);
    void closed(quint64 connection);
    // A connection's unread replies fell to replyBacklogBytes or below.
    void drained(quint64 connection);
    // A line for the log: refusals, limits reached, dropped peers.
    void logged(const QString &line);

private:
    struct Connection;
    void onNewConnection();
    // Why a new connection from an address is refused; empty when it is let in, perhaps in
    // place of a connection waiting to log in (*evict).
    QString refusalOf(const QString &address, quint64 *evict) const;
    void applyLimits(Connection &c);
    void applyListenerLimits();
    void ping(Connection &c);
    void end(QWebSocket *socket);

    QWebSocketServer *m_server = nullptr;
    Listener *m_listener = nullptr;
    StaticPages m_pages;
    Limits m_limits;
    QTimer *m_pinger = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    std::map<QWebSocket *, quint64> m_bySocket;
    quint64 m_lastConnection = 0;
};

} // namespace rpc

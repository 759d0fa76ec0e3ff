#pragma once

#include "jsonrpc.h"
#include "listener.h"
#include "loginthrottle.h"
#include "monitoring.h"
#include "staticpages.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <map>
#include <memory>

namespace rpc {

// What one client may use; each is a setting of server.ini under the same name.
struct Limits
{
    // A holiday week: every branch's pages watching the popular trips (about 18 KiB each).
    int maxConnections = 2000;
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

class Sockets;
struct Backlog;

// The server's sockets: the one port (pages and WebSocket upgrades), TLS, the limits of each
// connection, pings for dead peers, and which connections may stay while they have not
// logged in. They live on a thread of their own, which also reads each message as JSON-RPC
// and writes the replies: this object's thread gets whole messages and hands back whole
// replies, so a slow peer costs it nothing. It knows nothing of what the calls mean.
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
    int connectionCount() const;
    QString addressOf(quint64 connection) const;

    // The connection has logged in: no login deadline any more, and it no longer counts
    // among those waiting to log in.
    void authenticated(quint64 connection);
    // A login is being checked: the deadline waits for its answer (checks queue up when many
    // workstations log in at once), and starts afresh when it fails.
    void loginPending(quint64 connection, bool pending);
    // Sends one text message; false when the connection has gone. One that leaves too much
    // unread is dropped.
    bool send(quint64 connection, const QByteArray &text);
    // Bytes sent to a connection that it has not taken yet.
    qint64 unsent(quint64 connection) const;
    // Whether more than replyBacklogBytes of a connection's replies are unread; if so,
    // drained() follows once they are not.
    bool backlogged(quint64 connection);
    // Closes a connection for a reason of the server's; closed() follows at once.
    void drop(quint64 connection, int closeCode, const QString &reason);
    // Writes out what is queued for every client (before the program ends).
    void flush();

    // WebSocket close codes the server gives its reasons with.
    static constexpr int kPolicy = 1008;
    static constexpr int kTooBig = 1009;

Q_SIGNALS:
    void opened(quint64 connection);
    // A message as read; a binary one is a call carrying its error.
    void received(quint64 connection, const rpc::Message &message);
    void closed(quint64 connection);
    // A connection's unread replies fell to replyBacklogBytes or below, after backlogged().
    void drained(quint64 connection);
    // A connection has not logged in by its deadline: it is dropped unless a login of it is
    // on its way.
    void loginExpired(quint64 connection);
    // A line for the log: refusals, limits reached, dropped peers.
    void logged(const QString &line);

private:
    // Runs on the sockets' thread and waits for it.
    void onSockets(const std::function<void(Sockets &)> &work);
    // Runs later on the sockets' thread.
    void toSockets(std::function<void(Sockets &)> work);
    // Raises the process's limit of open files to fit maxConnections; logs when it cannot.
    void fitOpenFiles();
    void forget(quint64 connection);

    QThread m_thread;
    Sockets *m_sockets = nullptr;
    Limits m_limits;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_secure = false;
    struct Peer
    {
        QString address;
        std::shared_ptr<Backlog> backlog;
    };
    std::map<quint64, Peer> m_peers;
};

} // namespace rpc

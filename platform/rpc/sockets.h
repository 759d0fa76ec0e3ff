#pragma once

#include "jsonrpc.h"
#include "listener.h"
#include "transport.h"

#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QTimer;
class QWebSocket;
class QWebSocketServer;
QT_END_NAMESPACE

namespace rpc {

// A connection's replies not yet taken by its peer, read by both threads: handed to the
// socket thread and not written yet (posted), and written but still in the socket (buffered).
struct Backlog
{
    std::atomic<qint64> posted{0};
    std::atomic<qint64> buffered{0};
    // The windows' thread waits to hear that the backlog is small again.
    std::atomic<bool> awaited{false};
    qint64 total() const { return posted.load() + buffered.load(); }
};

// Where the sockets listen, once they do.
struct ListeningAt
{
    QHostAddress address;
    quint16 port = 0;
    bool secure = false;
};

// What the socket thread tells the windows' thread; each is called on the socket thread.
struct SocketEvents
{
    std::function<void(quint64 connection, const QString &address, std::shared_ptr<Backlog> backlog)> opened;
    std::function<void(quint64 connection, Message message)> received;
    std::function<void(quint64 connection)> closed;
    // The backlog awaited fell to replyBacklogBytes or below.
    std::function<void(quint64 connection)> drained;
    // Not logged in by the deadline: whether a login is on its way is not known here.
    std::function<void(quint64 connection)> loginExpired;
    std::function<void(const QString &line)> logged;
};

// The sockets of the transport, on a thread of their own: the port, TLS, framing, reading
// messages as JSON-RPC, writing replies, pings and the limits of each connection. Every
// method but connectionCount() is called on that thread.
class Sockets : public QObject
{
    Q_OBJECT

public:
    explicit Sockets(SocketEvents events);
    ~Sockets() override;

    // The reason it cannot listen, empty when it does.
    QString listen(const ServerOptions &options, ListeningAt *at);
    void setPages(StaticPages pages);
    void setLimits(const Limits &limits);
    void authenticated(quint64 connection);
    void loginPending(quint64 connection, bool pending);
    void send(quint64 connection, const QByteArray &text);
    void drop(quint64 connection, int closeCode, const QString &reason);
    void flush();
    // Any thread.
    int connectionCount() const { return m_open.load(); }

private:
    struct Connection;
    void onNewConnection();
    QString refusalOf(const QString &address, quint64 *evict) const;
    void applyLimits(Connection &c);
    void applyListenerLimits();
    void ping(Connection &c);
    void end(QWebSocket *socket);
    void wrote(Connection &c);

    SocketEvents m_events;
    QWebSocketServer *m_server = nullptr;
    Listener *m_listener = nullptr;
    StaticPages m_pages;
    Limits m_limits;
    QTimer *m_pinger = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    std::map<QWebSocket *, quint64> m_bySocket;
    quint64 m_lastConnection = 0;
    std::atomic<int> m_open{0};
};

} // namespace rpc

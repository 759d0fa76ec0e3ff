#include "sockets.h"

#include "errors.h"
#include "metrics.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace rpc {

namespace {

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

QSslConfiguration tlsFrom(const ServerOptions &options)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificate(readFile(options.certificateFile), QSsl::Pem);
    const QByteArray keyText = readFile(options.keyFile);
    QSslKey key(keyText, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        throw Error(QStringLiteral("The TLS certificate or key cannot be read"));
    ssl.setLocalCertificate(certificate);
    ssl.setPrivateKey(key);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    return ssl;
}

// Every server of the process counts into the one gauge.
Gauge &openConnections()
{
    static Gauge &gauge = Metrics::instance().gauge("tirvana_connections_open",
                                                    "WebSocket connections open (logged in or not)");
    return gauge;
}

} // namespace

struct Sockets::Connection
{
    QWebSocket *socket = nullptr;
    quint64 id = 0;
    QString address;
    bool authenticated = false;
    QTimer *loginTimer = nullptr;
    QTimer *pongTimer = nullptr;
    std::shared_ptr<Backlog> backlog = std::make_shared<Backlog>();
};

Sockets::Sockets(SocketEvents events) : m_events(std::move(events))
{
    m_pinger = new QTimer(this);
    connect(m_pinger, &QTimer::timeout, this, [this] {
        for (auto &entry : m_connections)
            ping(*entry.second);
    });
    openConnections();
}

Sockets::~Sockets()
{
    openConnections().add(-double(m_connections.size()));
    for (auto &[id, c] : m_connections) {
        disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        delete c->socket;
    }
}

void Sockets::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_pinger->start(limits.pingIntervalMs);
    for (auto &entry : m_connections)
        applyLimits(*entry.second);
    applyListenerLimits();
}

void Sockets::applyLimits(Connection &c)
{
    // Qt refuses a larger frame from its header and a larger message as it grows, before
    // either is buffered, and closes with 1009.
    c.socket->setMaxAllowedIncomingFrameSize(quint64(m_limits.maxMessageBytes));
    c.socket->setMaxAllowedIncomingMessageSize(quint64(m_limits.maxMessageBytes));
    if (!c.authenticated)
        c.loginTimer->start(m_limits.loginTimeoutMs);
}

void Sockets::applyListenerLimits()
{
    if (m_listener)
        m_listener->setLimits({m_limits.maxConnections, m_limits.maxConnectionsPerAddress,
                               m_limits.requestTimeoutMs});
}

QString Sockets::listen(const ServerOptions &options, ListeningAt *at)
{
    const bool secure = !options.certificateFile.isEmpty() && !options.keyFile.isEmpty();
    setLimits(options.limits);
    delete m_listener;
    delete m_server;
    // The listener owns the port; the WebSocket server only takes the connections it hands over.
    m_server = new QWebSocketServer(QStringLiteral("Tirvana"), QWebSocketServer::NonSecureMode, this);
    m_listener = new Listener(m_server, this);
    m_listener->setPages(m_pages);
    m_listener->setAllowedOrigins(options.allowedOrigins);
    applyListenerLimits();
    connect(m_listener, &Listener::logged, this, [this](const QString &line) { m_events.logged(line); });
    try {
        if (secure)
            m_listener->setTls(tlsFrom(options));
    } catch (const Error &e) {
        return e.text();
    }
    if (!m_listener->listen(options.host, options.port))
        return QStringLiteral("Cannot listen on %1:%2: %3")
            .arg(options.host.toString())
            .arg(options.port)
            .arg(m_listener->errorString());
    connect(m_server, &QWebSocketServer::newConnection, this, &Sockets::onNewConnection);
    *at = {m_listener->serverAddress(), m_listener->serverPort(), m_listener->isSecure()};
    return {};
}

void Sockets::setPages(StaticPages pages)
{
    m_pages = std::move(pages);
    if (m_listener)
        m_listener->setPages(m_pages);
}

QString Sockets::refusalOf(const QString &address, quint64 *evict) const
{
    int fromAddress = 0;
    int waiting = 0;
    std::map<QString, int> waitingFrom;
    for (const auto &entry : m_connections) {
        const Connection &c = *entry.second;
        fromAddress += c.address == address;
        if (!c.authenticated) {
            ++waiting;
            ++waitingFrom[c.address];
        }
    }
    const Limits &l = m_limits;
    if (int(m_connections.size()) >= l.maxConnections)
        return QStringLiteral("Too many connections: at most %1 (setting maxConnections)").arg(l.maxConnections);
    if (fromAddress >= l.maxConnectionsPerAddress)
        return QStringLiteral("Too many connections from %1: at most %2 (setting maxConnectionsPerAddress)")
            .arg(address).arg(l.maxConnectionsPerAddress);
    if (waitingFrom[address] >= l.maxUnauthenticatedPerAddress)
        return QStringLiteral("Too many connections from %1 waiting to log in: at most %2 "
                              "(setting maxUnauthenticatedPerAddress)")
            .arg(address).arg(l.maxUnauthenticatedPerAddress);
    if (waiting < l.maxUnauthenticated)
        return {};
    // Those that never log in must not keep the others out: the address holding the most of
    // them gives up its oldest, unless that would be this one's own turn.
    const auto heaviest = std::max_element(waitingFrom.begin(), waitingFrom.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
    if (heaviest->second > waitingFrom[address] + 1) {
        for (const auto &entry : m_connections)
            if (!entry.second->authenticated && entry.second->address == heaviest->first) {
                *evict = entry.first;
                return {};
            }
    }
    return QStringLiteral("Too many connections waiting to log in: at most %1 (setting maxUnauthenticated)")
        .arg(l.maxUnauthenticated);
}

void Sockets::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const QString address = socket->peerAddress().toString();
        quint64 evict = 0;
        const QString refusal = refusalOf(address, &evict);
        if (evict)
            drop(evict, Transport::kPolicy, QStringLiteral("Made room for another connection: too many waiting "
                                                           "to log in (setting maxUnauthenticated)"));
        if (!refusal.isEmpty()) {
            m_events.logged(QStringLiteral("Refused a connection from %1: %2").arg(address, refusal));
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(
                makeError(QJsonValue::Null, ErrorCode::LimitReached, refusal)).toJson(QJsonDocument::Compact)));
            socket->close(QWebSocketProtocol::CloseCode(Transport::kPolicy), refusal.left(120));
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(2000, socket, &QWebSocket::abort);
            continue;
        }
        auto owned = std::make_unique<Connection>();
        Connection &c = *owned;
        c.socket = socket;
        c.id = ++m_lastConnection;
        c.address = address;
        c.loginTimer = new QTimer(socket);
        c.loginTimer->setSingleShot(true);
        c.pongTimer = new QTimer(socket);
        c.pongTimer->setSingleShot(true);
        m_connections.emplace(c.id, std::move(owned));
        m_bySocket.emplace(socket, c.id);
        ++m_open;
        openConnections().add(1);
        applyLimits(c);
        const quint64 id = c.id;
        connect(c.loginTimer, &QTimer::timeout, this, [this, id] { m_events.loginExpired(id); });
        connect(c.pongTimer, &QTimer::timeout, this, [this, id] {
            drop(id, QWebSocketProtocol::CloseCodeGoingAway,
                 QStringLiteral("No answer to a ping within %1 s (setting pingTimeout)")
                     .arg(seconds(m_limits.pingTimeoutMs)));
        });
        connect(socket, &QWebSocket::pong, c.pongTimer, &QTimer::stop);
        connect(socket, &QWebSocket::bytesWritten, this, [this, id] {
            const auto it = m_connections.find(id);
            if (it != m_connections.end())
                wrote(*it->second);
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) {
            m_events.received(id, parseMessage(text.toUtf8()));
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray &) {
            Message message;
            Call call;
            call.error = makeError(QJsonValue::Null, ErrorCode::InvalidRequest,
                                   QStringLiteral("Binary messages are not understood"));
            message.calls.push_back(call);
            m_events.received(id, std::move(message));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket->closeCode() == Transport::kTooBig)
                m_events.logged(QStringLiteral("Closed the connection of %1: a message larger than %2 "
                                               "bytes (setting maxMessageBytes)")
                                    .arg(socket->peerAddress().toString())
                                    .arg(m_limits.maxMessageBytes));
            end(socket);
        });
        m_events.opened(id, address, c.backlog);
    }
}

void Sockets::end(QWebSocket *socket)
{
    const auto it = m_bySocket.find(socket);
    if (it == m_bySocket.end())
        return;
    const quint64 id = it->second;
    m_bySocket.erase(it);
    m_connections.erase(id);
    --m_open;
    openConnections().add(-1);
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    m_events.closed(id);
}

void Sockets::authenticated(quint64 connection)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    it->second->authenticated = true;
    it->second->loginTimer->stop();
}

void Sockets::loginPending(quint64 connection, bool pending)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second->authenticated)
        return;
    if (pending)
        it->second->loginTimer->stop();
    else
        it->second->loginTimer->start(m_limits.loginTimeoutMs);
}

void Sockets::send(quint64 connection, const QByteArray &text)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    QWebSocket *socket = c.socket;
    const qint64 waiting = socket->bytesToWrite();
    c.backlog->posted -= text.size();
    if (waiting > m_limits.maxQueuedBytes) {
        drop(connection, Transport::kPolicy,
             QStringLiteral("%1 bytes of replies not read (setting maxQueuedBytes)").arg(waiting));
        return;
    }
    socket->sendTextMessage(QString::fromUtf8(text));
    // Written now rather than on the next turn of the event loop: one wait for the socket less.
    socket->flush();
    wrote(c);
}

void Sockets::wrote(Connection &c)
{
    Backlog &b = *c.backlog;
    b.buffered = c.socket->bytesToWrite();
    if (b.awaited.load() && b.total() <= m_limits.replyBacklogBytes && b.awaited.exchange(false))
        m_events.drained(c.id);
}

void Sockets::drop(quint64 connection, int closeCode, const QString &reason)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    QWebSocket *socket = it->second->socket;
    m_events.logged(QStringLiteral("Closed the connection of %1: %2").arg(it->second->address, reason));
    end(socket);
    // The reason goes to a peer that still reads; one that does not is cut off shortly.
    socket->close(QWebSocketProtocol::CloseCode(closeCode), reason.left(120));
    QTimer::singleShot(2000, socket, &QWebSocket::abort);
}

void Sockets::ping(Connection &c)
{
    if (c.pongTimer->isActive())
        return;
    c.pongTimer->start(m_limits.pingTimeoutMs);
    c.socket->ping();
}

void Sockets::flush()
{
    for (auto &entry : m_connections)
        entry.second->socket->flush();
}

} // namespace rpc

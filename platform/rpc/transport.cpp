#include "transport.h"

#include "errors.h"
#include "jsonrpc.h"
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

bool needsTls(const QHostAddress &host)
{
    return !host.isLoopback();
}

struct Transport::Connection
{
    QWebSocket *socket = nullptr;
    quint64 id = 0;
    QString address;
    bool authenticated = false;
    QTimer *loginTimer = nullptr;
    QTimer *pongTimer = nullptr;
};

Transport::Transport(QObject *parent) : QObject(parent)
{
    m_pinger = new QTimer(this);
    connect(m_pinger, &QTimer::timeout, this, [this] {
        for (auto &entry : m_connections)
            ping(*entry.second);
    });
    m_pinger->start(m_limits.pingIntervalMs);
    openConnections();
}

Transport::~Transport()
{
    openConnections().add(-double(m_connections.size()));
    for (auto &[id, c] : m_connections) {
        disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

void Transport::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_pinger->start(limits.pingIntervalMs);
    for (auto &entry : m_connections)
        applyLimits(*entry.second);
    applyListenerLimits();
}

void Transport::applyLimits(Connection &c)
{
    // Qt refuses a larger frame from its header and a larger message as it grows, before
    // either is buffered, and closes with 1009.
    c.socket->setMaxAllowedIncomingFrameSize(quint64(m_limits.maxMessageBytes));
    c.socket->setMaxAllowedIncomingMessageSize(quint64(m_limits.maxMessageBytes));
    if (!c.authenticated)
        c.loginTimer->start(m_limits.loginTimeoutMs);
}

void Transport::applyListenerLimits()
{
    if (m_listener)
        m_listener->setLimits({m_limits.maxConnections, m_limits.maxConnectionsPerAddress,
                               m_limits.requestTimeoutMs});
}

void Transport::listen(const ServerOptions &options)
{
    const bool secure = !options.certificateFile.isEmpty() && !options.keyFile.isEmpty();
    if (!secure && needsTls(options.host))
        throw Error(QStringLiteral("Listening on %1 needs a TLS certificate and key")
                              .arg(options.host.toString()));
    setLimits(options.limits);
    delete m_listener;
    delete m_server;
    // The listener owns the port; the WebSocket server only takes the connections it hands over.
    m_server = new QWebSocketServer(QStringLiteral("Tirvana"), QWebSocketServer::NonSecureMode, this);
    m_listener = new Listener(m_server, this);
    m_listener->setPages(m_pages);
    m_listener->setAllowedOrigins(options.allowedOrigins);
    applyListenerLimits();
    connect(m_listener, &Listener::logged, this, &Transport::logged);
    if (secure)
        m_listener->setTls(tlsFrom(options));
    if (!m_listener->listen(options.host, options.port))
        throw Error(QStringLiteral("Cannot listen on %1:%2: %3")
                              .arg(options.host.toString())
                              .arg(options.port)
                              .arg(m_listener->errorString()));
    connect(m_server, &QWebSocketServer::newConnection, this, &Transport::onNewConnection);
}

void Transport::setPages(StaticPages pages)
{
    m_pages = std::move(pages);
    if (m_listener)
        m_listener->setPages(m_pages);
}

QUrl Transport::endpoint() const
{
    if (!m_listener || !m_listener->isListening())
        return {};
    QUrl url;
    url.setScheme(m_listener->isSecure() ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_listener->serverAddress().toString());
    url.setPort(m_listener->serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

QUrl Transport::pageUrl() const
{
    QUrl url = endpoint();
    if (url.isEmpty())
        return url;
    url.setScheme(m_listener->isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    const QHostAddress host = m_listener->serverAddress();
    // Listening on every address: this machine's browser comes in by its own name.
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6)
        url.setHost(QStringLiteral("localhost"));
    return url;
}

QString Transport::addressOf(quint64 connection) const
{
    const auto it = m_connections.find(connection);
    return it == m_connections.end() ? QString() : it->second->address;
}

QString Transport::refusalOf(const QString &address, quint64 *evict) const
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

void Transport::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const QString address = socket->peerAddress().toString();
        quint64 evict = 0;
        const QString refusal = refusalOf(address, &evict);
        if (evict)
            drop(evict, kPolicy, QStringLiteral("Made room for another connection: too many waiting "
                                                "to log in (setting maxUnauthenticated)"));
        if (!refusal.isEmpty()) {
            Q_EMIT logged(QStringLiteral("Refused a connection from %1: %2").arg(address, refusal));
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(
                makeError(QJsonValue::Null, ErrorCode::LimitReached, refusal)).toJson(QJsonDocument::Compact)));
            socket->close(QWebSocketProtocol::CloseCode(kPolicy), refusal.left(120));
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
        openConnections().add(1);
        applyLimits(c);
        const quint64 id = c.id;
        connect(c.loginTimer, &QTimer::timeout, this, [this, id] {
            drop(id, kPolicy, QStringLiteral("Not logged in within %1 s (setting loginTimeout)")
                                  .arg(seconds(m_limits.loginTimeoutMs)));
        });
        connect(c.pongTimer, &QTimer::timeout, this, [this, id] {
            drop(id, QWebSocketProtocol::CloseCodeGoingAway,
                 QStringLiteral("No answer to a ping within %1 s (setting pingTimeout)")
                     .arg(seconds(m_limits.pingTimeoutMs)));
        });
        connect(socket, &QWebSocket::pong, c.pongTimer, &QTimer::stop);
        connect(socket, &QWebSocket::bytesWritten, this, [this, id, socket] {
            if (socket->bytesToWrite() <= m_limits.replyBacklogBytes)
                Q_EMIT drained(id);
        });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { Q_EMIT received(id, text, false); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray &) { Q_EMIT received(id, QString(), true); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket->closeCode() == kTooBig)
                Q_EMIT logged(QStringLiteral("Closed the connection of %1: a message larger than %2 "
                                             "bytes (setting maxMessageBytes)")
                                  .arg(socket->peerAddress().toString())
                                  .arg(m_limits.maxMessageBytes));
            end(socket);
        });
        Q_EMIT opened(id);
    }
}

void Transport::end(QWebSocket *socket)
{
    const auto it = m_bySocket.find(socket);
    if (it == m_bySocket.end())
        return;
    const quint64 id = it->second;
    m_bySocket.erase(it);
    m_connections.erase(id);
    openConnections().add(-1);
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    Q_EMIT closed(id);
}

void Transport::authenticated(quint64 connection)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    it->second->authenticated = true;
    it->second->loginTimer->stop();
}

void Transport::loginPending(quint64 connection, bool pending)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second->authenticated)
        return;
    if (pending)
        it->second->loginTimer->stop();
    else
        it->second->loginTimer->start(m_limits.loginTimeoutMs);
}

qint64 Transport::unsent(quint64 connection) const
{
    const auto it = m_connections.find(connection);
    return it == m_connections.end() ? 0 : it->second->socket->bytesToWrite();
}

bool Transport::send(quint64 connection, const QByteArray &text)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return false;
    QWebSocket *socket = it->second->socket;
    const qint64 waiting = socket->bytesToWrite();
    if (waiting > m_limits.maxQueuedBytes) {
        drop(connection, kPolicy,
             QStringLiteral("%1 bytes of replies not read (setting maxQueuedBytes)").arg(waiting));
        return false;
    }
    socket->sendTextMessage(QString::fromUtf8(text));
    // Written now rather than on the next turn of the event loop: one wait for the socket less.
    socket->flush();
    return true;
}

void Transport::drop(quint64 connection, int closeCode, const QString &reason)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    QWebSocket *socket = it->second->socket;
    Q_EMIT logged(QStringLiteral("Closed the connection of %1: %2").arg(it->second->address, reason));
    end(socket);
    // The reason goes to a peer that still reads; one that does not is cut off shortly.
    socket->close(QWebSocketProtocol::CloseCode(closeCode), reason.left(120));
    QTimer::singleShot(2000, socket, &QWebSocket::abort);
}

void Transport::ping(Connection &c)
{
    if (c.pongTimer->isActive())
        return;
    c.pongTimer->start(m_limits.pingTimeoutMs);
    c.socket->ping();
}

void Transport::flush()
{
    for (auto &entry : m_connections)
        entry.second->socket->flush();
}

} // namespace rpc

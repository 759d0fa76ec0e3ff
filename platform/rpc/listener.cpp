/*
 * Accepts connections on one port and decides what each one is once its request head has come. A
 * new socket waits in m_waiting under a timer, and the limits are checked against that same map.
 * onReadable() peeks until the head is whole or too long, takes the socket off the map, and then
 * hands it to the WebSocket server, refuses it or has m_pages answer it. forget() disposes of
 * sockets that close or time out while still waiting; after that stage each path arranges the
 * closing itself.
 */
#include "listener.h"

#include "jsonrpc.h"

#include <QPointer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocketServer>

namespace rpc {

Listener::Listener(QWebSocketServer *webSockets, QObject *parent)
    : QTcpServer(parent)
    , m_webSockets(webSockets)
{
}

// Holds for connections accepted from now on; m_secure also picks the scheme, https or http, that
// originAllowed() takes as the server's own.
void Listener::setTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    m_secure = true;
}

void Listener::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (m_secure) {
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(m_tls);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = socket->peerAddress().toString();
    // Counts waiting sockets only, so open WebSockets do not use up the share: with a limit of
    // 100, an address is refused its 101st waiting connection.
    int fromAddress = 0;
    for (const auto &entry : m_waiting)
        fromAddress += entry.second == address ? 1 : 0;
    if (int(m_waiting.size()) >= m_limits.maxWaiting || fromAddress >= m_limits.maxWaitingPerAddress) {
        Q_EMIT logged(QStringLiteral("Refused a connection from %1: too many waiting to be served "
                                     "(settings maxConnections, maxConnectionsPerAddress)").arg(address));
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_waiting.emplace(socket, address);
    // A child of the socket, so it dies with it; onReadable() finds it by its name.
    auto *timer = new QTimer(socket);
    timer->setObjectName(QStringLiteral("requestTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] {
        Q_EMIT logged(QStringLiteral("Closed the connection of %1: no whole request within %2 s "
                                     "(setting requestTimeout)")
                          .arg(m_waiting[socket]).arg((m_limits.requestTimeoutMs + 999) / 1000));
        // After the log line, which still needs the address, and before abort(), whose
        // disconnected signal can call forget() again: that second call finds nothing to erase.
        // deleteLater() leaves the socket usable for the abort.
        forget(socket);
        socket->abort();
    });
    timer->start(m_limits.requestTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    if (m_secure)
        static_cast<QSslSocket *>(socket)->startServerEncryption();
}

void Listener::forget(QTcpSocket *socket)
{
    if (m_waiting.erase(socket))
        socket->deleteLater();
}

namespace {

// The value of a header of a request head, without regard to the name's case.
QByteArray header(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    // Entry 0 is the request line. Only the first colon splits, so a port in the Host value
    // survives, and trimmed() takes off the '\r' that the split leaves.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// An origin as browsers write it, with the default port spelled out.
QString normalOrigin(const QUrl &url)
{
    // An https origin without a port and the same host with port 443 come out equal.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1://%2:%3").arg(url.scheme().toLower(), url.host().toLower()).arg(port);
}

} // namespace

bool Listener::originAllowed(const QByteArray &head) const
{
    const QByteArray origin = header(head, "Origin");
    if (origin.isEmpty())
        return true;
    const QUrl from(QString::fromLatin1(origin));
    // Built from the Host header, which holds the name the client used to reach this server.
    const QUrl own(QStringLiteral("%1://%2").arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"),
                                                 QString::fromLatin1(header(head, "Host"))));
    if (from.isValid() && own.isValid() && normalOrigin(from) == normalOrigin(own))
        return true;
    for (const QString &allowed : m_allowedOrigins)
        if (from.isValid() && normalOrigin(from) == normalOrigin(QUrl(allowed.trimmed())))
            return true;
    return false;
}

void Listener::onReadable(QTcpSocket *socket)
{
    if (!m_waiting.count(socket))
        return;
    // The 4 extra bytes let a head of exactly kMaxHeadBytes be seen with its closing blank line.
    // More than kMaxHeadBytes without one means the head is too long; it then goes on, cut off, as
    // an ordinary request.
    const QByteArray seen = socket->peek(StaticPages::kMaxHeadBytes + 4);
    const int end = seen.indexOf("\r\n\r\n");
    if (end < 0 && seen.size() <= StaticPages::kMaxHeadBytes)
        return; // the rest of the head is still to come
    const QByteArray head = end < 0 ? seen : seen.left(end + 2);
    const bool upgrade = end >= 0 && head.startsWith("GET ")
                         && header(head, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    // These three steps come before any hand-over: a timer or signal left behind could still abort
    // or delete a socket that the WebSocket server has taken on.
    m_waiting.erase(socket);
    delete socket->findChild<QTimer *>(QStringLiteral("requestTimer"));
    disconnect(socket, nullptr, this, nullptr);
    if (upgrade && !originAllowed(head)) {
        Q_EMIT logged(QStringLiteral("Refused a WebSocket from %1: a page of another site (%2)")
                          .arg(socket->peerAddress().toString(),
                               printable(QString::fromLatin1(header(head, "Origin")))));
        socket->read(end + 4);
        socket->write(StaticPages::response(403, "text/plain; charset=utf-8",
                                            "A page of another site may not connect here\n"));
        // forget() is no longer connected, so the socket has to delete itself. The abort after 5 s
        // ends a connection whose peer does not close; it lapses if the socket is gone by then.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        QTimer::singleShot(5000, socket, &QTcpSocket::abort);
        return;
    }
    if (upgrade) {
        // The head stays unread: the WebSocket server reads it as its handshake.
        m_webSockets->handleConnection(socket);
        return;
    }
    socket->read(end < 0 ? seen.size() : end + 4);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Unread bytes left at close make the system send a reset that can overtake the reply.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    const QString requestLine = printable(QString::fromLatin1(head.left(head.indexOf('\r'))));
    // A page made by the program may reply later, perhaps after the peer has gone.
    const auto write = [this, guarded = QPointer<QTcpSocket>(socket), requestLine](const QByteArray &reply) {
        // A socket that has closed deletes itself, which leaves the guard null.
        if (!guarded)
            return;
        // A refusal of the client's request is logged; a page saying the service is not well
        // is no refusal.
        if (reply.startsWith("HTTP/1.1 4"))
            Q_EMIT logged(QStringLiteral("Refused a request from %1: %2 (%3)")
                              .arg(guarded->peerAddress().toString(),
                                   QString::fromLatin1(reply.left(reply.indexOf('\r')).mid(9)), requestLine));
        guarded->write(reply);
        // Closes only once the written reply has gone out.
        guarded->disconnectFromHost();
        QTimer::singleShot(5000, guarded, &QTcpSocket::abort);
    };
    // A page made on another thread replies from there; the socket is written on its own.
    m_pages.answer(head, socket->peerAddress(), [this, write](const QByteArray &reply) {
        // The queued call holds its own copies of the reply and the guard, since onReadable() may
        // have returned long before. The guard is tested on the listener's thread, where the
        // socket lives, so the socket cannot vanish between test and write.
        if (QThread::currentThread() == thread())
            write(reply);
        else
            QMetaObject::invokeMethod(this, [write, reply] { write(reply); }, Qt::QueuedConnection);
    });
}

} // namespace rpc

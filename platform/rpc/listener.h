#pragma once

#include "staticpages.h"

#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>

#include <map>

QT_BEGIN_NAMESPACE
class QWebSocketServer;
QT_END_NAMESPACE

namespace rpc {

// What a connection may do before it is a WebSocket or has its page.
struct ListenerLimits
{
    int maxWaiting = 500;          // connections whose request head has not come yet
    int maxWaitingPerAddress = 100;
    int requestTimeoutMs = 10000;  // for the TLS handshake and the request head together
};

// The server's one port: it reads each connection's request head without taking it, hands a
// WebSocket upgrade to the WebSocket server and answers any other request from the pages,
// then closes. With a TLS configuration every connection is TLS (https:// and wss://).
class Listener : public QTcpServer
{
    Q_OBJECT

public:
    Listener(QWebSocketServer *webSockets, QObject *parent = nullptr);

    void setTls(const QSslConfiguration &configuration);
    bool isSecure() const { return m_secure; }
    void setPages(StaticPages pages) { m_pages = std::move(pages); }
    void setLimits(const ListenerLimits &limits) { m_limits = limits; }
    // Origins ("https://host:port") of other sites whose pages may open a WebSocket here.
    void setAllowedOrigins(const QStringList &origins) { m_allowedOrigins = origins; }
    int waitingCount() const { return int(m_waiting.size()); }

Q_SIGNALS:
    // One line for the log: a page served or refused, a connection cut off.
    void logged(const QString &line);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadable(QTcpSocket *socket);
    void forget(QTcpSocket *socket);
    // Whether a WebSocket upgrade may go on: no Origin (not a browser), the page's own, or
    // one allowed by a setting.
    bool originAllowed(const QByteArray &head) const;

    QWebSocketServer *m_webSockets;
    StaticPages m_pages;
    ListenerLimits m_limits;
    QStringList m_allowedOrigins;
    QSslConfiguration m_tls;
    bool m_secure = false;
    std::map<QTcpSocket *, QString> m_waiting; // by socket, its peer's address
};

} // namespace rpc

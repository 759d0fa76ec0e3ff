#pragma once

#include "typelibrary.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QWebSocket;
class QWebSocketServer;
QT_END_NAMESPACE

namespace provider { class Provider; }

namespace rpc {

// One object a client created: it hands out a provider for each of its property names.
class ServerObject
{
public:
    virtual ~ServerObject() = default;
    virtual provider::Provider *property(const QString &name) = 0;
};

struct ServerOptions
{
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 4211;
    QString certificateFile; // both set: wss://
    QString keyFile;
    qint64 maxMessageSize = 4 * 1024 * 1024;
};

// Serves the objects of one class to WebSocket clients with JSON-RPC 2.0, on the thread's
// event loop, one request at a time. A connection authenticates as a branch before it may
// create objects; closing it releases everything it holds.
class ObjectServer : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<ServerObject>()>;
    using Authenticator = std::function<bool(const QString &branch, const QString &password)>;
    // Called with an object creation's error text (shown on the server).
    using CreationErrorHandler = std::function<void(const QString &text)>;

    ObjectServer(TypeLibrary library, Factory factory, Authenticator authenticator,
                 QObject *parent = nullptr);
    ~ObjectServer() override;

    void setCreationErrorHandler(CreationErrorHandler handler) { m_onCreationError = std::move(handler); }

    // Throws db::Error with the reason when it cannot listen, or when the address is not
    // loopback and no certificate and key are given.
    void listen(const ServerOptions &options);
    QUrl endpoint() const;
    int objectCount() const { return m_objectCount; }
    // Writes out what is queued for every client (before the program ends).
    void flush();
    const TypeLibrary &library() const { return m_library; }

Q_SIGNALS:
    void objectCountChanged(int count);
    void lastObjectReleased();

private:
    struct Session;
    void onNewConnection();
    void onMessage(Session *session, const QString &text);
    void onDisconnected(QWebSocket *socket);
    QJsonValue dispatch(Session &session, const QString &method, const QJsonObject &params);
    provider::Provider &providerOf(Session &session, const QJsonObject &params);
    ServerObject &objectOf(Session &session, const QJsonObject &params, int *handle);
    void releaseObject(Session &session, int handle);

    TypeLibrary m_library;
    Factory m_factory;
    Authenticator m_authenticate;
    CreationErrorHandler m_onCreationError;
    QWebSocketServer *m_server = nullptr;
    ServerOptions m_options;
    std::map<QWebSocket *, std::unique_ptr<Session>> m_sessions;
    int m_objectCount = 0;
};

} // namespace rpc

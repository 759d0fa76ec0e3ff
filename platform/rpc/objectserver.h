#pragma once

#include "jsonrpc.h"
#include "listener.h"
#include "loginthrottle.h"
#include "typelibrary.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QTimer;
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

// What one client may use; each is a setting of server.ini under the same name.
struct Limits
{
    int maxConnections = 500;
    int maxConnectionsPerAddress = 100;
    int loginTimeoutMs = 30000;             // an unauthenticated connection's time to log in
    qint64 maxMessageBytes = 4 * 1024 * 1024;
    int maxObjectsPerConnection = 100;
    int maxProvidersPerConnection = 2000;
    int maxPendingRequests = 1000;          // requests received and not yet answered
    qint64 maxQueuedBytes = 64 * 1024 * 1024; // replies the client has not read yet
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
    Limits limits;
    ThrottleSettings throttle;
};

// How a login is checked: the stored hashes of a branch (read on the server's thread, none
// for an unknown branch) and a check of a password against one of them (run on a worker
// thread). An unknown branch is checked against the stand-in hash so that it costs the same;
// the hash is asked for on the worker thread (made there at start, so as not to delay it).
struct Credentials
{
    std::function<QStringList(const QString &branch)> storedHashes;
    std::function<bool(const QString &hash, const QString &password)> verify;
    std::function<QString()> standInHash;
};

// Serves the objects of one class to WebSocket clients with JSON-RPC 2.0, on the thread's
// event loop; a connection's requests are answered in the order they came. A connection
// authenticates as a branch before it may create objects; closing it, or its silence,
// releases everything it holds.
class ObjectServer : public QObject
{
    Q_OBJECT

public:
    // Who calls a method the program added: a connection (unique for the server's life) and
    // the branch it logged in as.
    struct Caller
    {
        quint64 connection = 0;
        QString branch;
    };
    // Throws RpcError (or std::exception: a server error) with what the client is to read.
    using Method = std::function<QJsonValue(const Caller &caller, const QJsonObject &params)>;
    using Factory = std::function<std::unique_ptr<ServerObject>()>;
    // Called with an object creation's error text (shown on the server).
    using CreationErrorHandler = std::function<void(const QString &text)>;

    ObjectServer(TypeLibrary library, Factory factory, Credentials credentials,
                 QObject *parent = nullptr);
    ~ObjectServer() override;

    void setCreationErrorHandler(CreationErrorHandler handler) { m_onCreationError = std::move(handler); }
    // A method of the program's own, for logged-in connections, and its OpenRPC method
    // object for rpc.discover.
    void addMethod(const QString &name, Method method, const QJsonObject &description);
    // Sends a JSON-RPC notification to one connection; false when it has gone.
    bool notify(quint64 connection, const QString &method, const QJsonObject &params);
    // Applies to connections already open too.
    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_options.limits; }
    void setThrottle(const ThrottleSettings &settings) { m_throttle.setSettings(settings); }

    // Throws db::Error with the reason when it cannot listen, or when the address is not
    // loopback and no certificate and key are given.
    void listen(const ServerOptions &options);
    // The web pages answered to plain HTTP requests on the same port.
    void setPages(StaticPages pages);
    QUrl endpoint() const;
    // Where a browser finds the pages: the endpoint as http:// or https://.
    QUrl pageUrl() const;
    int objectCount() const { return m_objectCount; }
    int connectionCount() const { return int(m_sessions.size()); }
    // Writes out what is queued for every client (before the program ends).
    void flush();
    const TypeLibrary &library() const { return m_library; }
    // The answer of rpc.discover: an OpenRPC document carrying the type library.
    const QJsonObject &discoveryDocument() const { return m_discovery; }

Q_SIGNALS:
    void objectCountChanged(int count);
    void lastObjectReleased();
    // A connection has ended; what the program keeps for it can go.
    void connectionClosed(quint64 connection);
    // A line for the head office's log: refusals, limits reached, dropped peers, lockouts.
    void logged(const QString &line);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;
    struct Pending;

    void onNewConnection();
    void onMessage(const SessionPtr &session, const QString &text);
    void pump(const SessionPtr &session);
    void startLogin(const SessionPtr &session, Pending pending);
    void finishLogin(const std::weak_ptr<Session> &session, Pending pending, bool ok);
    void answer(const SessionPtr &session, const Pending &pending, const QJsonObject &reply);
    void sendText(const SessionPtr &session, const QByteArray &text);
    void ping(const SessionPtr &session);
    // Closes a connection for a reason of the server's and releases what it held at once.
    void drop(const SessionPtr &session, int closeCode, const QString &reason);
    void endSession(QWebSocket *socket);
    // A line of the service's log at a level; refusals and drops (warnings) also go to logged().
    void log(const QString &line, QtMsgType level = QtWarningMsg);
    QString peerOf(const Session &session) const;
    void applyLimits(Session &session);
    void applyListenerLimits();

    QJsonValue dispatch(Session &session, const Call &call);
    provider::Provider &providerOf(Session &session, const QJsonObject &params);
    ServerObject &objectOf(Session &session, const QJsonObject &params, int *handle);
    void releaseObject(Session &session, int handle);
    QJsonObject getRecords(provider::Provider &provider, int count, bool metadata);

    TypeLibrary m_library;
    QJsonObject m_discovery;
    Factory m_factory;
    Credentials m_credentials;
    CreationErrorHandler m_onCreationError;
    QWebSocketServer *m_server = nullptr;
    Listener *m_listener = nullptr;
    StaticPages m_pages;
    ServerOptions m_options;
    LoginThrottle m_throttle;
    std::map<QWebSocket *, SessionPtr> m_sessions;
    std::map<quint64, std::weak_ptr<Session>> m_byConnection;
    quint64 m_lastConnection = 0;
    std::map<QString, Method> m_methods;
    int m_objectCount = 0;
    QThreadPool m_passwordChecks;
};

} // namespace rpc

#pragma once

#include "jsonrpc.h"
#include "loglimiter.h"
#include "logins.h"
#include "methodtable.h"
#include "monitoring.h"
#include "transport.h"
#include "typelibrary.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace provider { class Provider; }

namespace rpc {

// One object a client created: it hands out a provider for each of its property names.
class ServerObject
{
public:
    virtual ~ServerObject() = default;
    virtual provider::Provider *property(const QString &name) = 0;
};

// Serves the objects of one class to WebSocket clients with JSON-RPC 2.0, on the thread's
// event loop; a connection's requests are answered in the order they came. A connection
// logs in as a branch before it may create objects; closing it, or its silence, releases
// everything it holds. The sockets are the transport's, the logins the login step's; every
// method, the protocol's own and the program's, is an entry of one method table.
class ObjectServer : public QObject
{
    Q_OBJECT

public:
    using Caller = rpc::Caller;
    using Method = MethodTable::Method;
    // Makes the object a logged-in caller asked for.
    using Factory = std::function<std::unique_ptr<ServerObject>(const Caller &caller)>;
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
    void setLimits(const Limits &limits) { m_transport.setLimits(limits); }
    const Limits &limits() const { return m_transport.limits(); }
    void setThrottle(const ThrottleSettings &settings) { m_logins.setThrottle(settings); }

    // Throws Error with the reason when it cannot listen, or when the address is not
    // loopback and no certificate and key are given.
    void listen(const ServerOptions &options);
    // The web pages answered to plain HTTP requests on the same port; the page's module of
    // error codes (/errorcodes.js), /healthz and /metrics are added to them.
    void setPages(StaticPages pages);
    // What /healthz asks the store, on a worker thread (see Monitoring::Probe); without one
    // it answers 200 while the server runs.
    void setHealthProbe(Monitoring::Probe probe) { m_monitoring.setProbe(std::move(probe)); }
    // Where sessions outlive the server (in memory unless set).
    void setSessionStore(SessionStore store) { m_logins.setSessionStore(std::move(store)); }
    // Who reads /metrics and how long /healthz waits; listen() takes them from its options.
    // Throws Error naming an address that cannot be read.
    void setMonitoring(const MonitoringOptions &options) { m_monitoring.setOptions(options); }
    QUrl endpoint() const { return m_transport.endpoint(); }
    // Where a browser finds the pages: the endpoint as http:// or https://.
    QUrl pageUrl() const { return m_transport.pageUrl(); }
    int objectCount() const { return m_objectCount; }
    int connectionCount() const { return m_transport.connectionCount(); }
    // Writes out what is queued for every client (before the program ends).
    void flush() { m_transport.flush(); }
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
    // A request has been answered: whatever it wrote is in the store.
    void answered();

private:
    struct Pending
    {
        std::shared_ptr<Answer> answer;
        Call call;
        std::chrono::steady_clock::time_point arrived;
    };
    struct Session
    {
        quint64 connection = 0;
        QString address;
        QString branch; // empty until logged in
        QString token;  // the session it logged in with or resumed
        int nextHandle = 1;
        std::map<int, std::unique_ptr<ServerObject>> objects;
        std::map<int, QPointer<provider::Provider>> providers;
        std::deque<Pending> queue;
        bool busy = false;   // a request is being answered; the others wait their turn
        bool waitingForReader = false; // too many replies unread: the next waits for them
        bool closed = false;
    };
    using SessionPtr = std::shared_ptr<Session>;

    void addSessionMethods();
    void addObjectMethods();
    void addProviderMethods();
    void onOpened(quint64 connection);
    void onMessage(quint64 connection, const Message &message);
    void onLoginExpired(quint64 connection);
    void onClosed(quint64 connection);
    void pump(const SessionPtr &session);
    void answer(const SessionPtr &session, const Pending &pending, const QJsonObject &reply);
    // Counts an answered request by method and error code, and the time it took.
    void count(const Pending &pending, const QJsonObject &reply);
    void logIn(Session &session, const QString &branch, const QString &token);
    // A line of the service's log at a level; refusals and drops (warnings) also go to logged().
    void log(const QString &line, QtMsgType level = QtWarningMsg);
    QString peerOf(const Session &session) const;

    Session &sessionOf(const Caller &caller);
    provider::Provider &providerOf(Session &session, const QJsonObject &params);
    ServerObject &objectOf(Session &session, const QJsonObject &params);
    void releaseObject(Session &session, int handle);
    QJsonObject getRecords(provider::Provider &provider, int count, bool metadata);

    TypeLibrary m_library;
    QJsonObject m_discovery;
    Factory m_factory;
    CreationErrorHandler m_onCreationError;
    Transport m_transport;
    Logins m_logins;
    MethodTable m_methods;
    Monitoring m_monitoring;
    LogLimiter *m_refusalLog;
    std::map<quint64, SessionPtr> m_sessions;
    int m_objectCount = 0;
};

} // namespace rpc

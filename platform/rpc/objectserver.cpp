#include "objectserver.h"

#include "openrpc.h"

#include "platform/db/error.h"
#include "platform/provider/provider.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>

Q_LOGGING_CATEGORY(lcServer, "tirvana.server")

namespace rpc {

namespace {
// WebSocket close codes the server gives its reasons with.
constexpr int kPolicy = 1008;     // a limit or a rule of the server
constexpr int kTooBig = 1009;

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }
} // namespace

struct ObjectServer::Pending
{
    std::shared_ptr<Answer> answer;
    Call call;
};

struct ObjectServer::Session
{
    QWebSocket *socket = nullptr;
    quint64 connection = 0;
    QString address;
    QString branch; // empty until authenticated
    int nextHandle = 1;
    std::map<int, std::unique_ptr<ServerObject>> objects;
    std::map<int, QPointer<provider::Provider>> providers;
    std::deque<Pending> queue;
    bool busy = false;   // a request is being answered; the others wait their turn
    bool closed = false;
    QTimer *loginTimer = nullptr;
    QTimer *pongTimer = nullptr;
};

ObjectServer::ObjectServer(TypeLibrary library, Factory factory, Credentials credentials,
                           QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_discovery(openRpcDocument(m_library))
    , m_factory(std::move(factory))
    , m_credentials(std::move(credentials))
{
    // Names and DISPIDs are read from the type library as the document publishes it.
    m_library = TypeLibrary(m_discovery.value(QLatin1String(kTypeLibraryField)).toObject(), m_library.className());
    // Password checks are slow on purpose; one core stays for the windows and the requests.
    m_passwordChecks.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    if (m_credentials.standInHash)
        m_passwordChecks.start([standIn = m_credentials.standInHash] { standIn(); });
    auto *pinger = new QTimer(this);
    connect(pinger, &QTimer::timeout, this, [this] {
        std::vector<SessionPtr> all;
        for (auto &entry : m_sessions)
            all.push_back(entry.second);
        for (const SessionPtr &s : all)
            ping(s);
    });
    pinger->setObjectName(QStringLiteral("pinger"));
    pinger->start(m_options.limits.pingIntervalMs);
}

ObjectServer::~ObjectServer()
{
    m_passwordChecks.clear();
    m_passwordChecks.waitForDone();
    // Objects go before the server, as a dying server releases its clients' objects.
    for (auto &[socket, session] : m_sessions) {
        disconnect(socket, nullptr, this, nullptr);
        session->closed = true;
        session->queue.clear();
        session->objects.clear();
        socket->abort();
        socket->deleteLater();
    }
    m_sessions.clear();
}

void ObjectServer::log(const QString &line, QtMsgType level)
{
    switch (level) {
    case QtInfoMsg: qCInfo(lcServer).noquote() << line; break;
    case QtCriticalMsg: qCCritical(lcServer).noquote() << line; break;
    default: qCWarning(lcServer).noquote() << line; break;
    }
    Q_EMIT logged(line);
}


QString ObjectServer::peerOf(const Session &session) const
{
    return session.branch.isEmpty() ? session.address
                                    : QStringLiteral("%1 (%2)").arg(session.address, session.branch);
}

void ObjectServer::setLimits(const Limits &limits)
{
    m_options.limits = limits;
    if (auto *pinger = findChild<QTimer *>(QStringLiteral("pinger")))
        pinger->start(limits.pingIntervalMs);
    for (auto &entry : m_sessions)
        applyLimits(*entry.second);
    applyListenerLimits();
}

void ObjectServer::applyLimits(Session &session)
{
    // Qt refuses a larger frame from its header and a larger message as it grows, before
    // either is buffered, and closes with 1009.
    session.socket->setMaxAllowedIncomingFrameSize(quint64(m_options.limits.maxMessageBytes));
    session.socket->setMaxAllowedIncomingMessageSize(quint64(m_options.limits.maxMessageBytes));
    if (session.branch.isEmpty())
        session.loginTimer->start(m_options.limits.loginTimeoutMs);
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

void ObjectServer::listen(const ServerOptions &options)
{
    m_options = options;
    m_throttle.setSettings(options.throttle);
    setLimits(options.limits);
    const bool secure = !options.certificateFile.isEmpty() && !options.keyFile.isEmpty();
    if (!secure && !options.host.isLoopback())
        throw db::Error(QStringLiteral("Listening on %1 needs a TLS certificate and key")
                            .arg(options.host.toString()));
    delete m_listener;
    delete m_server;
    // The listener owns the port; this server only takes the connections it hands over.
    m_server = new QWebSocketServer(QStringLiteral("Tirvana"), QWebSocketServer::NonSecureMode, this);
    m_listener = new Listener(m_server, this);
    m_listener->setPages(m_pages);
    applyListenerLimits();
    connect(m_listener, &Listener::logged, this, [this](const QString &line) { log(line); });
    if (secure) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const QSslCertificate certificate(readFile(options.certificateFile), QSsl::Pem);
        const QSslKey key(readFile(options.keyFile), QSsl::Rsa, QSsl::Pem);
        const QSslKey ecKey = key.isNull() ? QSslKey(readFile(options.keyFile), QSsl::Ec, QSsl::Pem) : key;
        if (certificate.isNull() || ecKey.isNull())
            throw db::Error(QStringLiteral("The TLS certificate or key cannot be read"));
        ssl.setLocalCertificate(certificate);
        ssl.setPrivateKey(ecKey);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_listener->setTls(ssl);
    }
    if (!m_listener->listen(options.host, options.port))
        throw db::Error(QStringLiteral("Cannot listen on %1:%2: %3")
                            .arg(options.host.toString())
                            .arg(options.port)
                            .arg(m_listener->errorString()));
    connect(m_server, &QWebSocketServer::newConnection, this, &ObjectServer::onNewConnection);
}

void ObjectServer::setPages(StaticPages pages)
{
    m_pages = std::move(pages);
    if (m_listener)
        m_listener->setPages(m_pages);
}

void ObjectServer::applyListenerLimits()
{
    if (!m_listener)
        return;
    const Limits &l = m_options.limits;
    m_listener->setLimits({l.maxConnections, l.maxConnectionsPerAddress, l.requestTimeoutMs});
}

void ObjectServer::flush()
{
    for (auto &entry : m_sessions)
        entry.first->flush();
}

QUrl ObjectServer::endpoint() const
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

QUrl ObjectServer::pageUrl() const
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

void ObjectServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        const Limits &limits = m_options.limits;
        const QString address = socket->peerAddress().toString();
        int fromAddress = 0;
        for (const auto &entry : m_sessions)
            fromAddress += entry.second->address == address ? 1 : 0;
        QString refusal;
        if (int(m_sessions.size()) >= limits.maxConnections)
            refusal = QStringLiteral("Too many connections: at most %1 (setting maxConnections)")
                          .arg(limits.maxConnections);
        else if (fromAddress >= limits.maxConnectionsPerAddress)
            refusal = QStringLiteral("Too many connections from %1: at most %2 (setting maxConnectionsPerAddress)")
                          .arg(address).arg(limits.maxConnectionsPerAddress);
        if (!refusal.isEmpty()) {
            log(QStringLiteral("Refused a connection from %1: %2").arg(address, refusal));
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(
                makeError(QJsonValue::Null, ErrorCode::LimitReached, refusal)).toJson(QJsonDocument::Compact)));
            socket->close(QWebSocketProtocol::CloseCode(kPolicy), refusal.left(120));
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(2000, socket, &QWebSocket::abort);
            continue;
        }
        auto session = std::make_shared<Session>();
        session->socket = socket;
        session->connection = ++m_lastConnection;
        session->address = address;
        session->loginTimer = new QTimer(socket);
        session->loginTimer->setSingleShot(true);
        session->pongTimer = new QTimer(socket);
        session->pongTimer->setSingleShot(true);
        m_sessions.emplace(socket, session);
        m_byConnection.emplace(session->connection, session);
        applyLimits(*session);
        const std::weak_ptr<Session> weak = session;
        connect(session->loginTimer, &QTimer::timeout, this, [this, weak] {
            if (const SessionPtr s = weak.lock())
                drop(s, kPolicy, QStringLiteral("Not logged in within %1 s (setting loginTimeout)")
                                     .arg(seconds(m_options.limits.loginTimeoutMs)));
        });
        connect(session->pongTimer, &QTimer::timeout, this, [this, weak] {
            if (const SessionPtr s = weak.lock())
                drop(s, QWebSocketProtocol::CloseCodeGoingAway,
                     QStringLiteral("No answer to a ping within %1 s (setting pingTimeout)")
                         .arg(seconds(m_options.limits.pingTimeoutMs)));
        });
        connect(socket, &QWebSocket::pong, this, [weak] {
            if (const SessionPtr s = weak.lock())
                s->pongTimer->stop();
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, weak](const QString &text) {
            if (const SessionPtr s = weak.lock())
                onMessage(s, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, weak](const QByteArray &) {
            const SessionPtr s = weak.lock();
            if (!s)
                return;
            Message m;
            Call call;
            call.error = makeError(QJsonValue::Null, ErrorCode::InvalidRequest,
                                   QStringLiteral("Binary messages are not understood"));
            m.calls.push_back(call);
            auto answer = std::make_shared<Answer>(m);
            s->queue.push_back({answer, call});
            pump(s);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const auto it = m_sessions.find(socket);
            if (it != m_sessions.end() && socket->closeCode() == kTooBig)
                log(QStringLiteral("Closed the connection of %1: a message larger than %2 bytes "
                                   "(setting maxMessageBytes)")
                        .arg(peerOf(*it->second)).arg(m_options.limits.maxMessageBytes));
            endSession(socket);
        });
    }
}

void ObjectServer::endSession(QWebSocket *socket)
{
    const auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const SessionPtr session = it->second;
    m_sessions.erase(it);
    m_byConnection.erase(session->connection);
    session->closed = true;
    session->queue.clear();
    session->providers.clear();
    session->loginTimer->stop();
    session->pongTimer->stop();
    // A dead client's objects are released as if it had released them.
    std::vector<int> handles;
    for (const auto &o : session->objects)
        handles.push_back(o.first);
    for (int h : handles)
        releaseObject(*session, h);
    disconnect(socket, nullptr, this, nullptr);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    Q_EMIT connectionClosed(session->connection);
}

void ObjectServer::addMethod(const QString &name, Method method, const QJsonObject &description)
{
    m_methods[name] = std::move(method);
    QJsonArray methods = m_discovery.value(QLatin1String("methods")).toArray();
    methods.append(description);
    m_discovery.insert(QStringLiteral("methods"), methods);
}

bool ObjectServer::notify(quint64 connection, const QString &method, const QJsonObject &params)
{
    const auto it = m_byConnection.find(connection);
    const SessionPtr session = it != m_byConnection.end() ? it->second.lock() : nullptr;
    if (!session || session->closed)
        return false;
    const QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    sendText(session, QJsonDocument(message).toJson(QJsonDocument::Compact));
    return !session->closed;
}

void ObjectServer::drop(const SessionPtr &session, int closeCode, const QString &reason)
{
    if (session->closed)
        return;
    log(QStringLiteral("Closed the connection of %1: %2").arg(peerOf(*session), reason));
    QWebSocket *socket = session->socket;
    endSession(socket);
    // The reason goes to a peer that still reads; one that does not is cut off shortly.
    socket->close(QWebSocketProtocol::CloseCode(closeCode), reason.left(120));
    QTimer::singleShot(2000, socket, &QWebSocket::abort);
}

void ObjectServer::ping(const SessionPtr &session)
{
    if (session->closed || session->pongTimer->isActive())
        return;
    session->pongTimer->start(m_options.limits.pingTimeoutMs);
    session->socket->ping();
}

void ObjectServer::onMessage(const SessionPtr &session, const QString &text)
{
    if (session->closed)
        return;
    const Message message = parseMessage(text.toUtf8());
    if (session->queue.size() + message.calls.size() > size_t(m_options.limits.maxPendingRequests)) {
        drop(session, kPolicy, QStringLiteral("More than %1 requests waiting for their answers "
                                              "(setting maxPendingRequests)")
                                   .arg(m_options.limits.maxPendingRequests));
        return;
    }
    auto answer = std::make_shared<Answer>(message);
    for (const Call &call : message.calls)
        session->queue.push_back({answer, call});
    pump(session);
}

void ObjectServer::pump(const SessionPtr &session)
{
    while (!session->busy && !session->closed && !session->queue.empty()) {
        Pending pending = std::move(session->queue.front());
        session->queue.pop_front();
        if (!pending.call.error && pending.call.method == QLatin1String("session.login")) {
            startLogin(session, std::move(pending));
            continue;
        }
        // A handler may run an event loop (a message box); requests that come meanwhile wait.
        session->busy = true;
        const QJsonObject reply = replyTo(pending.call, [&](const Call &call) {
            try {
                return dispatch(*session, call);
            } catch (const RpcError &) {
                throw;
            } catch (const std::exception &e) {
                log(QStringLiteral("%1 of %2 failed: %3").arg(printable(call.method), peerOf(*session),
                                                              QString::fromUtf8(e.what())),
                    QtCriticalMsg);
                throw;
            }
        });
        session->busy = false;
        if (session->closed)
            return;
        answer(session, pending, reply);
    }
}

void ObjectServer::answer(const SessionPtr &session, const Pending &pending, const QJsonObject &reply)
{
    if (pending.answer->add(pending.call, reply))
        sendText(session, pending.answer->text());
}

void ObjectServer::sendText(const SessionPtr &session, const QByteArray &text)
{
    if (text.isEmpty() || session->closed)
        return;
    const qint64 waiting = session->socket->bytesToWrite();
    if (waiting > m_options.limits.maxQueuedBytes) {
        drop(session, kPolicy, QStringLiteral("%1 bytes of replies not read (setting maxQueuedBytes)").arg(waiting));
        return;
    }
    session->socket->sendTextMessage(QString::fromUtf8(text));
    // Written now rather than on the next turn of the event loop: one wait for the socket less.
    session->socket->flush();
}

void ObjectServer::startLogin(const SessionPtr &session, Pending pending)
{
    QString branch;
    QString password;
    QStringList hashes;
    try {
        if (!pending.call.params.isObject())
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Parameters are passed by name, as an object"));
        branch = stringParam(pending.call.params.toObject(), "branch");
        password = stringParam(pending.call.params.toObject(), "password");
        const qint64 locked = m_throttle.lockedFor(branch, session->address);
        if (locked > 0)
            throw RpcError(ErrorCode::LoginsLocked,
                           QStringLiteral("Too many failed logins: try again in %1 s").arg(seconds(int(locked))),
                           QJsonObject{{QStringLiteral("retryAfter"), seconds(int(locked)).toInt()}});
        hashes = m_credentials.storedHashes(branch);
    } catch (const RpcError &e) {
        answer(session, pending, makeError(pending.call.id, e.code(), e.message(), e.data()));
        return;
    } catch (const std::exception &e) {
        answer(session, pending, makeError(pending.call.id, ErrorCode::ServerError, QString::fromUtf8(e.what())));
        return;
    }
    session->busy = true;
    const bool known = !hashes.isEmpty();
    const auto verify = m_credentials.verify;
    const auto standIn = m_credentials.standInHash;
    const std::weak_ptr<Session> weak = session;
    m_passwordChecks.start([this, weak, pending, hashes, password, verify, standIn, known]() mutable {
        if (!known && standIn)
            hashes << standIn();
        bool ok = false;
        for (const QString &hash : hashes)
            ok = verify(hash, password) || ok;
        ok = ok && known;
        QMetaObject::invokeMethod(this, [this, weak, pending, ok] { finishLogin(weak, pending, ok); },
                                  Qt::QueuedConnection);
    });
}

void ObjectServer::finishLogin(const std::weak_ptr<Session> &weak, Pending pending, bool ok)
{
    const SessionPtr session = weak.lock();
    if (!session || session->closed)
        return;
    const QString branch = pending.call.params.toObject().value(QLatin1String("branch")).toString();
    if (ok) {
        log(QStringLiteral("Branch %1 logged in from %2").arg(branch, session->address), QtInfoMsg);
        m_throttle.succeeded(branch, session->address);
        session->branch = branch;
        session->loginTimer->stop();
        session->busy = false;
        answer(session, pending, makeResult(pending.call.id, QJsonObject{{QStringLiteral("branch"), branch}}));
        pump(session);
        return;
    }
    bool lockedOut = false;
    const int delay = m_throttle.failed(branch, session->address, &lockedOut);
    log(QStringLiteral("Failed login as branch '%1' from %2").arg(printable(branch), session->address));
    if (lockedOut)
        log(QStringLiteral("Logins as branch '%1' and from %2 locked out for %3 s after failed passwords")
                .arg(printable(branch), session->address).arg(m_throttle.settings().lockoutSeconds));
    const QJsonObject reply = makeError(pending.call.id, ErrorCode::NotAuthenticated,
                                        QStringLiteral("Wrong branch name or password"));
    QTimer::singleShot(delay, this, [this, weak, pending, reply] {
        const SessionPtr s = weak.lock();
        if (!s || s->closed)
            return;
        s->busy = false;
        answer(s, pending, reply);
        pump(s);
    });
}

ServerObject &ObjectServer::objectOf(Session &session, const QJsonObject &params, int *handle)
{
    *handle = intParam(params, "object");
    const auto it = session.objects.find(*handle);
    if (it == session.objects.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown object %1").arg(*handle));
    return *it->second;
}

provider::Provider &ObjectServer::providerOf(Session &session, const QJsonObject &params)
{
    const int handle = intParam(params, "provider");
    const auto it = session.providers.find(handle);
    if (it == session.providers.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown provider %1").arg(handle));
    if (!it->second)
        throw RpcError(ErrorCode::ServerError,
                       QStringLiteral("Invalid provider. Provider was freed by the application server"));
    return *it->second;
}

void ObjectServer::releaseObject(Session &session, int handle)
{
    const auto it = session.objects.find(handle);
    if (it == session.objects.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown object %1").arg(handle));
    std::unique_ptr<ServerObject> object = std::move(it->second);
    session.objects.erase(it);
    object.reset(); // its providers go with it; handles to them now answer "Invalid provider"
    --m_objectCount;
    log(QStringLiteral("Object %1 of %2 released; %3 live").arg(handle).arg(peerOf(session)).arg(m_objectCount),
        QtInfoMsg);
    Q_EMIT objectCountChanged(m_objectCount);
    if (m_objectCount == 0)
        Q_EMIT lastObjectReleased();
}

QJsonObject ObjectServer::getRecords(provider::Provider &p, int count, bool metadata)
{
    const int cap = m_options.limits.maxRecordsPerFetch;
    if (count < -1)
        throw RpcError(ErrorCode::InvalidParams, QStringLiteral("count is -1 (all) or a number of records"));
    const QString fewer = QStringLiteral("at most %1 records per fetch (setting maxRecordsPerFetch): "
                                         "fetch them in parts with a count").arg(cap);
    if (count > cap)
        throw RpcError(ErrorCode::LimitReached, QStringLiteral("Too many records asked for: %1").arg(fewer));
    if (count >= 0)
        return p.getRecords(count, metadata);
    // All that remain, unless they are more than the cap: then nothing is sent and the
    // fetch starts again from the first record.
    QJsonObject packet = p.getRecords(cap + 1, metadata);
    if (packet.value(QLatin1String("rows")).toArray().size() > cap) {
        p.reset();
        throw RpcError(ErrorCode::LimitReached, QStringLiteral("More records than %1").arg(fewer));
    }
    return packet;
}

QJsonValue ObjectServer::dispatch(Session &session, const Call &call)
{
    const QString &method = call.method;
    if (method == QLatin1String("rpc.discover"))
        return m_discovery;
    if (!call.params.isUndefined() && !call.params.isObject())
        throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Parameters are passed by name, as an object"));
    const QJsonObject params = call.params.toObject();
    if (session.branch.isEmpty())
        throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Not logged in: call session.login first"));
    const Limits &limits = m_options.limits;

    if (method == QLatin1String("object.create")) {
        const bool byProgId = params.contains(QLatin1String("progid"));
        const QString name = byProgId ? stringParam(params, "progid") : stringParam(params, "clsid");
        const bool known = byProgId ? name.compare(m_library.progId(), Qt::CaseInsensitive) == 0
                                    : name.compare(m_library.clsid(), Qt::CaseInsensitive) == 0;
        if (!known)
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Class not registered: %1").arg(name));
        if (int(session.objects.size()) >= limits.maxObjectsPerConnection) {
            const QString text = QStringLiteral("At most %1 objects per connection (setting maxObjectsPerConnection)")
                                     .arg(limits.maxObjectsPerConnection);
            log(QStringLiteral("Refused to %1: %2").arg(peerOf(session), text));
            throw RpcError(ErrorCode::LimitReached, text);
        }
        std::unique_ptr<ServerObject> object;
        try {
            object = m_factory();
        } catch (const std::exception &e) {
            QString text = QString::fromUtf8(e.what());
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            log(QStringLiteral("Could not create an object for %1: %2").arg(peerOf(session), text), QtCriticalMsg);
            if (m_onCreationError)
                m_onCreationError(text);
            throw RpcError(ErrorCode::ServerError, text);
        }
        const int handle = session.nextHandle++;
        session.objects.emplace(handle, std::move(object));
        ++m_objectCount;
        log(QStringLiteral("Object %1 created for %2; %3 live").arg(handle).arg(peerOf(session)).arg(m_objectCount),
            QtInfoMsg);
        Q_EMIT objectCountChanged(m_objectCount);
        return QJsonObject{{QStringLiteral("object"), handle}};
    }
    if (method == QLatin1String("object.get")) {
        int objectHandle = 0;
        ServerObject &object = objectOf(session, params, &objectHandle);
        QString name;
        if (params.contains(QLatin1String("dispid"))) {
            name = m_library.nameOfDispid(intParam(params, "dispid"));
            if (name.isEmpty())
                throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Unknown DISPID %1").arg(intParam(params, "dispid")));
        } else {
            name = stringParam(params, "name");
            if (m_library.dispidOf(name) < 0)
                throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Unknown name %1").arg(name));
            name = m_library.nameOfDispid(m_library.dispidOf(name));
        }
        // Handles of freed providers count too: the client releases what it no longer uses.
        if (int(session.providers.size()) >= limits.maxProvidersPerConnection) {
            const QString text = QStringLiteral("At most %1 provider handles per connection "
                                                "(setting maxProvidersPerConnection): release some")
                                     .arg(limits.maxProvidersPerConnection);
            log(QStringLiteral("Refused to %1: %2").arg(peerOf(session), text));
            throw RpcError(ErrorCode::LimitReached, text);
        }
        provider::Provider *p = object.property(name);
        if (!p)
            throw RpcError(ErrorCode::InternalError, QStringLiteral("No provider %1").arg(name));
        const int handle = session.nextHandle++;
        session.providers.emplace(handle, QPointer<provider::Provider>(p));
        return QJsonObject{{QStringLiteral("provider"), handle}};
    }
    if (method == QLatin1String("object.providerNames")) {
        int handle = 0;
        objectOf(session, params, &handle);
        return QJsonArray::fromStringList(m_library.memberNames());
    }
    if (method == QLatin1String("object.release")) {
        releaseObject(session, intParam(params, "object"));
        return QJsonObject{};
    }
    if (method == QLatin1String("provider.release")) {
        const int handle = intParam(params, "provider");
        if (!session.providers.erase(handle))
            throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown provider %1").arg(handle));
        return QJsonObject{};
    }
    if (method == QLatin1String("provider.getRecords")) {
        provider::Provider &p = providerOf(session, params);
        const int count = intParam(params, "count");
        const bool metadata = boolParam(params, "metadata", false);
        // New parameter values and the fetch in one request: a workstation's usual read.
        if (params.contains(QLatin1String("params")))
            p.setParams(objectParam(params, "params"));
        return getRecords(p, count, metadata);
    }
    if (method == QLatin1String("provider.getMetaData"))
        return QJsonObject{{QStringLiteral("metadata"), providerOf(session, params).getMetaData()}};
    if (method == QLatin1String("provider.getParams"))
        return providerOf(session, params).getParams();
    if (method == QLatin1String("provider.setParams")) {
        provider::Provider &p = providerOf(session, params);
        p.setParams(objectParam(params, "params"));
        return QJsonObject{};
    }
    if (method == QLatin1String("provider.applyUpdates")) {
        provider::Provider &p = providerOf(session, params);
        const int maxErrors = intParam(params, "maxErrors");
        if (maxErrors < -1)
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("maxErrors is -1 (any) or a number of errors"));
        return p.applyUpdates(arrayParam(params, "delta"), maxErrors);
    }
    if (method == QLatin1String("provider.reset")) {
        providerOf(session, params).reset();
        return QJsonObject{};
    }
    if (const auto own = m_methods.find(method); own != m_methods.end())
        return own->second(Caller{session.connection, session.branch}, params);
    throw RpcError(ErrorCode::MethodNotFound, QStringLiteral("Method not found: %1").arg(method));
}

} // namespace rpc

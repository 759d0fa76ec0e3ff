#include "objectserver.h"

#include "jsonrpc.h"

#include "platform/db/error.h"
#include "platform/provider/provider.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

namespace rpc {

struct ObjectServer::Session
{
    QWebSocket *socket = nullptr;
    QString branch; // empty until authenticated
    int nextHandle = 1;
    std::map<int, std::unique_ptr<ServerObject>> objects;
    std::map<int, QPointer<provider::Provider>> providers;
};

ObjectServer::ObjectServer(TypeLibrary library, Factory factory, Authenticator authenticator,
                           QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_factory(std::move(factory))
    , m_authenticate(std::move(authenticator))
{}

ObjectServer::~ObjectServer()
{
    // Objects go before the server, as a dying server releases its clients' objects.
    for (auto &[socket, session] : m_sessions) {
        disconnect(socket, nullptr, this, nullptr);
        session->objects.clear();
        socket->abort();
        socket->deleteLater();
    }
    m_sessions.clear();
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
    const bool secure = !options.certificateFile.isEmpty() && !options.keyFile.isEmpty();
    if (!secure && !options.host.isLoopback())
        throw db::Error(QStringLiteral("Listening on %1 needs a TLS certificate and key")
                            .arg(options.host.toString()));
    delete m_server;
    m_server = new QWebSocketServer(QStringLiteral("Tirvana"),
                                    secure ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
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
        m_server->setSslConfiguration(ssl);
    }
    if (!m_server->listen(options.host, options.port))
        throw db::Error(QStringLiteral("Cannot listen on %1:%2: %3")
                            .arg(options.host.toString())
                            .arg(options.port)
                            .arg(m_server->errorString()));
    connect(m_server, &QWebSocketServer::newConnection, this, &ObjectServer::onNewConnection);
}

void ObjectServer::flush()
{
    for (auto &entry : m_sessions)
        entry.first->flush();
}

QUrl ObjectServer::endpoint() const
{
    if (!m_server || !m_server->isListening())
        return {};
    QUrl url;
    url.setScheme(m_server->secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss")
                                                                          : QStringLiteral("ws"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(m_server->serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

void ObjectServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Qt refuses anything far beyond our limit before it is buffered whole.
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageSize) * 2);
        auto session = std::make_unique<Session>();
        session->socket = socket;
        Session *s = session.get();
        m_sessions.emplace(socket, std::move(session));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, s](const QString &text) { onMessage(s, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [s](const QByteArray &) {
            s->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(makeError(
                QJsonValue::Null, ErrorCode::InvalidRequest, QStringLiteral("Binary messages are not understood"))).toJson(QJsonDocument::Compact)));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    }
}

void ObjectServer::onDisconnected(QWebSocket *socket)
{
    const auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    std::unique_ptr<Session> session = std::move(it->second);
    m_sessions.erase(it);
    // A dead client's objects are released as if it had released them.
    std::vector<int> handles;
    for (const auto &o : session->objects)
        handles.push_back(o.first);
    for (int h : handles)
        releaseObject(*session, h);
    socket->deleteLater();
}

void ObjectServer::onMessage(Session *session, const QString &text)
{
    QJsonValue id = QJsonValue::Null;
    QJsonObject reply;
    bool notification = false;
    try {
        if (text.size() > m_options.maxMessageSize)
            throw RpcError(ErrorCode::MessageTooLarge,
                           QStringLiteral("Message too large (limit %1 bytes)").arg(m_options.maxMessageSize));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw RpcError(ErrorCode::ParseError, QStringLiteral("Parse error: %1").arg(parseError.errorString()));
        if (!doc.isObject())
            throw RpcError(ErrorCode::InvalidRequest, QStringLiteral("A request must be a JSON object"));
        const QJsonObject request = doc.object();
        if (request.contains(QLatin1String("id"))) {
            const QJsonValue rid = request.value(QLatin1String("id"));
            if (!rid.isString() && !rid.isDouble() && !rid.isNull())
                throw RpcError(ErrorCode::InvalidRequest, QStringLiteral("The id must be a number or a string"));
            id = rid;
        } else {
            notification = true;
        }
        if (request.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0"))
            throw RpcError(ErrorCode::InvalidRequest, QStringLiteral("Only JSON-RPC 2.0 is spoken here"));
        const QJsonValue method = request.value(QLatin1String("method"));
        if (!method.isString())
            throw RpcError(ErrorCode::InvalidRequest, QStringLiteral("The method must be a string"));
        const QJsonValue params = request.value(QLatin1String("params"));
        if (!params.isUndefined() && !params.isObject())
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Parameters are passed by name, as an object"));
        reply = makeResult(id, dispatch(*session, method.toString(), params.toObject()));
    } catch (const RpcError &e) {
        reply = makeError(id, e.code(), e.message());
    } catch (const std::exception &e) {
        reply = makeError(id, ErrorCode::ServerError, QString::fromUtf8(e.what()));
    }
    // The session may be gone if the handler ran an event loop during which the client left.
    if (notification || !m_sessions.count(session->socket))
        return;
    session->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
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
    Q_EMIT objectCountChanged(m_objectCount);
    if (m_objectCount == 0)
        Q_EMIT lastObjectReleased();
}

QJsonValue ObjectServer::dispatch(Session &session, const QString &method, const QJsonObject &params)
{
    if (method == QLatin1String("rpc.discover"))
        return m_library.document();
    if (method == QLatin1String("session.login")) {
        const QString branch = stringParam(params, "branch");
        const QString password = stringParam(params, "password");
        if (!m_authenticate(branch, password))
            throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Wrong branch name or password"));
        session.branch = branch;
        return QJsonObject{{QStringLiteral("branch"), branch}};
    }
    if (session.branch.isEmpty())
        throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Not logged in: call session.login first"));

    if (method == QLatin1String("object.create")) {
        const bool byProgId = params.contains(QLatin1String("progid"));
        const QString name = byProgId ? stringParam(params, "progid") : stringParam(params, "clsid");
        const bool known = byProgId ? name.compare(m_library.progId(), Qt::CaseInsensitive) == 0
                                    : name.compare(m_library.clsid(), Qt::CaseInsensitive) == 0;
        if (!known)
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Class not registered: %1").arg(name));
        std::unique_ptr<ServerObject> object;
        try {
            object = m_factory();
        } catch (const std::exception &e) {
            QString text = QString::fromUtf8(e.what());
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            if (m_onCreationError)
                m_onCreationError(text);
            throw RpcError(ErrorCode::ServerError, text);
        }
        const int handle = session.nextHandle++;
        session.objects.emplace(handle, std::move(object));
        ++m_objectCount;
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
        return p.getRecords(intParam(params, "count"), boolParam(params, "metadata", false));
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
        return p.applyUpdates(arrayParam(params, "delta"), intParam(params, "maxErrors"));
    }
    if (method == QLatin1String("provider.reset")) {
        providerOf(session, params).reset();
        return QJsonObject{};
    }
    throw RpcError(ErrorCode::MethodNotFound, QStringLiteral("Unknown method %1").arg(method));
}

} // namespace rpc

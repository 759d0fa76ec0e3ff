/*
 * Turns JSON-RPC over one WebSocket into blocking calls. The named requests go through call(),
 * which numbers the request, sends it and hands the id to waitForReply(). The handler installed by
 * the constructor sorts each incoming text into m_replies, m_unmatched or the notified signal,
 * while waitForReply() runs a local event loop until its answer is there, the socket drops or
 * m_timeout passes. A connection has to be made first with connectTo() or connectByProgId(), since
 * call() and sendRaw() throw without one.
 */
#include "seyahatclient.h"

#include "platform/rpc/jsonrpc.h"
#include "platform/rpc/openrpc.h"
#include "platform/rpc/registration.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>

namespace client {

namespace {
constexpr int kTransportError = -1;

// Gives number and string ids one text form to serve as map key, so 7 and "7" share the key 7.
// Seventeen significant digits keep different doubles apart; a null or missing id becomes the
// empty text.
QString idKey(const QJsonValue &id)
{
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 17) : id.toString();
}
} // namespace

SeyahatClient::SeyahatClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // Text that is not a JSON object parses to an empty object. Having neither id nor method,
        // it lands in m_unmatched and ends the current wait.
        const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonValue id = reply.value(QLatin1String("id"));
        // JSON-RPC notifications carry a method and no id, and nobody waits for them. A null id
        // marks an error the server could not tie to a request.
        if (id.isUndefined() && reply.contains(QLatin1String("method")))
            Q_EMIT notified(reply.value(QLatin1String("method")).toString(),
                            reply.value(QLatin1String("params")).toObject());
        else if (id.isNull() || id.isUndefined())
            m_unmatched.append(reply);
        else
            m_replies[idKey(id)] = reply;
    });
}

SeyahatClient::~SeyahatClient() = default;

void SeyahatClient::setCaCertificates(const QString &pemFile)
{
    // Starts from the default configuration so that the certificates are added to the authorities
    // already in force instead of replacing them. This has to happen before connecting, because
    // the TLS handshake uses the configuration set by then.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(pemFile);
    if (cas.isEmpty())
        throw Error(kTransportError, QStringLiteral("No certificate in %1").arg(pemFile));
    ssl.addCaCertificates(cas);
    m_socket->setSslConfiguration(ssl);
}

// Makes one attempt and reports the outcome without throwing. Success, refusal, disconnection and
// timeout all quit the same local loop, so the final socket state, not the signal that came,
// decides the result.
bool SeyahatClient::tryConnect(const QUrl &url, int timeout)
{
    // An earlier attempt that timed out may still be connecting, and an old connection may still
    // be open; either is dropped before the socket is reused.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &loop, &QEventLoop::quit);
    timer.start(timeout);
    m_socket->open(url);
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        loop.exec();
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void SeyahatClient::connectTo(const QUrl &url)
{
    // If the server closed the connection and said why, its reason is thrown; otherwise the
    // socket's own error text explains the failure.
    if (!tryConnect(url, m_timeout) && !m_socket->closeReason().isEmpty())
        throw closedError();
    if (!isConnected())
        throw Error(kTransportError, QStringLiteral("Cannot connect to %1: %2").arg(url.toString(), m_socket->errorString()));
}

// Tries the recorded endpoint for up to 2 seconds, then starts the program and polls until it
// answers. With the default m_timeout of 30000 the connection attempts and pauses can add up to
// about 32.6 seconds: 2 before the start, 30 of polling, and a last round of 500 + 100 ms begun
// just before the deadline.
void SeyahatClient::connectByProgId(const QString &progId, const QString &registryFile)
{
    const rpc::Registration registration(registryFile.isEmpty() ? rpc::Registration::defaultPath() : registryFile);
    auto entry = registration.lookup(progId);
    if (!entry)
        throw Error(kTransportError, QStringLiteral("Class not registered: %1").arg(progId));
    if (!entry->endpoint.isEmpty() && tryConnect(QUrl(entry->endpoint), 2000))
        return;
    // Nothing listens: start the registered program for us, as local activation does.
    if (!QProcess::startDetached(entry->program, {QStringLiteral("-embedding")}))
        throw Error(kTransportError, QStringLiteral("Cannot start %1").arg(entry->program));
    const QDeadlineTimer deadline(m_timeout);
    while (!deadline.hasExpired()) {
        // Looked up again in each round, because the endpoint can appear or change once the
        // program is running.
        entry = registration.lookup(progId);
        if (entry && !entry->endpoint.isEmpty() && tryConnect(QUrl(entry->endpoint), 500))
            return;
        // Pauses 100 ms between attempts with an event loop rather than a sleep, so that timers
        // and other events are still handled.
        QEventLoop wait;
        QTimer::singleShot(100, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // The last lookup may have found no entry, in which case the ProgID stands in for the
    // program's path.
    throw Error(kTransportError, QStringLiteral("%1 did not start serving in time").arg(entry ? entry->program : progId));
}

void SeyahatClient::close()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    QEventLoop loop;
    // Bounds the wait for the closing handshake: after m_timeout the method returns even if the
    // socket has not finished closing.
    QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
    connect(m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    m_socket->close();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        loop.exec();
}

bool SeyahatClient::isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

// Takes the reply for this id out of m_replies, or failing that the oldest unmatched one. Error
// replies are returned like others; call() is what turns them into exceptions.
QJsonObject SeyahatClient::waitForReply(const QJsonValue &id)
{
    const QString key = idKey(id);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(m_socket, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
    connect(m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    // Each message quits the loop, including notifications and replies to other ids, so the
    // condition is tested again every time. The timer is not restarted, so a stream of
    // notifications cannot prolong the wait. Stored replies are looked at before the connection
    // state, so an answer that came just before a disconnect is still delivered.
    while (!m_replies.count(key) && m_unmatched.isEmpty()) {
        if (!isConnected())
            throw closedError();
        // A single-shot timer becomes inactive when it fires, so this is the test for expiry.
        if (!timer.isActive())
            throw Error(kTransportError, QStringLiteral("No answer from the server in time"));
        loop.exec();
    }
    if (!m_replies.count(key))
        return m_unmatched.takeFirst(); // an error the server could not tie to a request
    QJsonObject reply = m_replies[key];
    m_replies.erase(key);
    return reply;
}

Error SeyahatClient::closedError() const
{
    const int code = m_socket->closeCode();
    const QString reason = m_socket->closeReason();
    // A normal closure gets the plain message even when a reason came with it.
    if (reason.isEmpty() || code == QWebSocketProtocol::CloseCodeNormal)
        return Error(kTransportError, QStringLiteral("The server closed the connection"));
    // A close for too much data takes the RPC code for an oversized message, so callers can tell
    // it from other transport failures by code().
    return Error(code == QWebSocketProtocol::CloseCodeTooMuchData ? int(rpc::ErrorCode::MessageTooLarge) : kTransportError,
                 QStringLiteral("The server closed the connection (%1): %2").arg(code).arg(reason));
}

QJsonObject SeyahatClient::sendRaw(const QString &text)
{
    if (!isConnected())
        throw Error(kTransportError, QStringLiteral("Not connected"));
    // Drops unmatched errors left from before, which would otherwise be taken for the answer to
    // this text.
    m_unmatched.clear();
    const QJsonObject parsed = QJsonDocument::fromJson(text.toUtf8()).object();
    m_socket->sendTextMessage(text);
    // If the text is not a JSON object or has no id, the key is empty and in practice an unmatched
    // error ends the wait. If the server stays silent, the call throws on timeout.
    return waitForReply(parsed.value(QLatin1String("id")));
}

int SeyahatClient::watchSeats(int line, int trip, const QDate &date)
{
    return call(QStringLiteral("seats.watch"), {{QStringLiteral("line"), line},
                                                 {QStringLiteral("trip"), trip},
                                                 {QStringLiteral("date"), date.toString(Qt::ISODate)}})
        .toObject().value(QLatin1String("watch")).toInt();
}

void SeyahatClient::unwatchSeats(int watch)
{
    call(QStringLiteral("seats.unwatch"), {{QStringLiteral("watch"), watch}});
}

// Throws the server's code and message when the reply has an error member. A missing result comes
// back as undefined, which the wrappers below turn into 0, an empty object or an empty array.
QJsonValue SeyahatClient::call(const QString &method, const QJsonObject &params)
{
    if (!isConnected())
        throw Error(kTransportError, QStringLiteral("Not connected"));
    // The counter moves on before the reply is known, so a reply arriving after its call timed out
    // is filed under its own number and does not answer a later call().
    const QJsonValue id = m_nextId++;
    m_socket->sendTextMessage(QString::fromUtf8(
        QJsonDocument(rpc::makeRequest(id, method, params)).toJson(QJsonDocument::Compact)));
    m_socket->flush();
    const QJsonObject reply = waitForReply(id);
    if (reply.contains(QLatin1String("error"))) {
        const QJsonObject e = reply.value(QLatin1String("error")).toObject();
        throw Error(e.value(QLatin1String("code")).toInt(), e.value(QLatin1String("message")).toString());
    }
    return reply.value(QLatin1String("result"));
}

QJsonObject SeyahatClient::discover() { return call(QStringLiteral("rpc.discover")).toObject(); }

// Fetches the whole discovery document on each call; nothing is cached.
QJsonObject SeyahatClient::typeLibrary()
{
    return discover().value(QLatin1String(rpc::kTypeLibraryField)).toObject();
}

void SeyahatClient::login(const QString &branch, const QString &password)
{
    call(QStringLiteral("session.login"), {{QStringLiteral("branch"), branch}, {QStringLiteral("password"), password}});
}

// The returned number is the handle that provider(), providerNames() and releaseObject() expect.
int SeyahatClient::createObject(const QString &progId)
{
    return call(QStringLiteral("object.create"), {{QStringLiteral("progid"), progId}})
        .toObject().value(QLatin1String("object")).toInt();
}

int SeyahatClient::createObjectByClsid(const QString &clsid)
{
    return call(QStringLiteral("object.create"), {{QStringLiteral("clsid"), clsid}})
        .toObject().value(QLatin1String("object")).toInt();
}

int SeyahatClient::provider(int object, const QString &name)
{
    return call(QStringLiteral("object.get"), {{QStringLiteral("object"), object}, {QStringLiteral("name"), name}})
        .toObject().value(QLatin1String("provider")).toInt();
}

int SeyahatClient::provider(int object, int dispid)
{
    return call(QStringLiteral("object.get"), {{QStringLiteral("object"), object}, {QStringLiteral("dispid"), dispid}})
        .toObject().value(QLatin1String("provider")).toInt();
}

QStringList SeyahatClient::providerNames(int object)
{
    QStringList names;
    for (const QJsonValue &v : call(QStringLiteral("object.providerNames"), {{QStringLiteral("object"), object}}).toArray())
        names << v.toString();
    return names;
}

// The destructor sends no release, so whoever obtained an object number calls this when done with
// it; the same goes for provider numbers and releaseProvider().
void SeyahatClient::releaseObject(int object)
{
    call(QStringLiteral("object.release"), {{QStringLiteral("object"), object}});
}

void SeyahatClient::releaseProvider(int provider)
{
    call(QStringLiteral("provider.release"), {{QStringLiteral("provider"), provider}});
}

QJsonObject SeyahatClient::getRecords(int provider, int count, bool metadata)
{
    return call(QStringLiteral("provider.getRecords"),
                {{QStringLiteral("provider"), provider}, {QStringLiteral("count"), count},
                 {QStringLiteral("metadata"), metadata}})
        .toObject();
}

// The values travel with the fetch, so no other request can come between setting them and reading,
// as it could after a separate setParams(). An empty params object is still sent, whereas the
// other overload leaves the key out.
QJsonObject SeyahatClient::getRecords(int provider, const QJsonObject &params, int count, bool metadata)
{
    return call(QStringLiteral("provider.getRecords"),
                {{QStringLiteral("provider"), provider}, {QStringLiteral("count"), count},
                 {QStringLiteral("metadata"), metadata}, {QStringLiteral("params"), params}})
        .toObject();
}

QJsonObject SeyahatClient::getMetaData(int provider)
{
    return call(QStringLiteral("provider.getMetaData"), {{QStringLiteral("provider"), provider}}).toObject();
}

QJsonArray SeyahatClient::getParams(int provider)
{
    return call(QStringLiteral("provider.getParams"), {{QStringLiteral("provider"), provider}}).toArray();
}

void SeyahatClient::setParams(int provider, const QJsonObject &params)
{
    call(QStringLiteral("provider.setParams"), {{QStringLiteral("provider"), provider}, {QStringLiteral("params"), params}});
}

QJsonObject SeyahatClient::applyUpdates(int provider, const QJsonArray &delta, int maxErrors)
{
    return call(QStringLiteral("provider.applyUpdates"),
                {{QStringLiteral("provider"), provider}, {QStringLiteral("delta"), delta},
                 {QStringLiteral("maxErrors"), maxErrors}})
        .toObject();
}

void SeyahatClient::reset(int provider)
{
    call(QStringLiteral("provider.reset"), {{QStringLiteral("provider"), provider}});
}

} // namespace client

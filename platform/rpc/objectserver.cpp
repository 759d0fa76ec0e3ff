/*
 * Keeps a session for each open connection and takes its requests through the method table one at
 * a time. A message from the transport becomes one queue entry per call; pump() takes them from
 * the front, runs the handler and hands the reply to answer(), which sends the text once the whole
 * message is answered. The session's busy, waitingForReader and closed flags decide whether pump()
 * may go on, so whatever clears one of the first two must see that pumping resumes. Handlers that
 * finish later, and turns put off to the event loop, hold the session weakly and find out on their
 * return whether it is still there.
 */
#include "objectserver.h"

#include "metrics.h"
#include "openrpc.h"

#include "platform/db/error.h"
#include "platform/provider/provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcServer, "tirvana.server")

namespace rpc {

namespace {

// A burst of refusals is logged whole; a flood, one line a second.
constexpr int kRefusalBurst = 50;
constexpr int kRefusalIntervalMs = 1000;

// The counter is looked up by name on the first call only; later calls use the kept reference.
Counter &leftOutLines()
{
    static Counter &counter = Metrics::instance().counter(
        "tirvana_log_lines_left_out_total", "Warnings (refusals, drops) left out of the log in a flood");
    return counter;
}

} // namespace

// The discovery document is built from the member m_library, not from the parameter, which has
// been moved from by then. This relies on m_library being declared before m_discovery in the
// class.
ObjectServer::ObjectServer(TypeLibrary library, Factory factory, Credentials credentials,
                           QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_discovery(openRpcDocument(m_library))
    , m_factory(std::move(factory))
    , m_logins(std::move(credentials))
    , m_refusalLog(new LogLimiter(kRefusalBurst, kRefusalIntervalMs, [this](const QString &line) {
        // Reached only by lines the limiter lets through, so a flood is thinned out for the
        // listeners of logged() as well as for the log.
        qCWarning(lcServer).noquote() << line;
        Q_EMIT logged(line);
    }, this))
{
    storeErrors();
    // Called for its side effect: the counter exists from the start, with nothing counted, and not
    // only after the first line has been left out.
    leftOutLines();
    connect(&m_monitoring, &Monitoring::logged, this, [this](const QString &line, bool healthy) {
        log(line, healthy ? QtInfoMsg : QtCriticalMsg);
    });
    // Puts the built-in pages in place even if the program never sets pages of its own.
    setPages({});
    // Names and DISPIDs are read from the type library as the document publishes it.
    m_library = TypeLibrary(m_discovery.value(QLatin1String(kTypeLibraryField)).toObject(), m_library.className());
    m_logins.setLog([this](const QString &line, QtMsgType level) { log(line, level); });
    connect(&m_transport, &Transport::logged, this, [this](const QString &line) { log(line); });
    connect(&m_transport, &Transport::opened, this, &ObjectServer::onOpened);
    connect(&m_transport, &Transport::received, this, &ObjectServer::onMessage);
    connect(&m_transport, &Transport::closed, this, &ObjectServer::onClosed);
    connect(&m_transport, &Transport::loginExpired, this, &ObjectServer::onLoginExpired);
    // The other half of the backlog check in pump(), which stops there and sets the flag. The flag
    // is cleared before pumping because pump() may set it again at once.
    connect(&m_transport, &Transport::drained, this, [this](quint64 connection) {
        const auto it = m_sessions.find(connection);
        if (it != m_sessions.end() && it->second->waitingForReader) {
            it->second->waitingForReader = false;
            pump(it->second);
        }
    });
    // Reads the member at each call, so methods added later with addMethod() appear in the answer.
    // It is open to connections that have not logged in.
    m_methods.add(QStringLiteral("rpc.discover"), [this](const Caller &, const QJsonObject &) {
        return m_discovery;
    }, MethodTable::Access::Anyone);
    addSessionMethods();
    addObjectMethods();
    addProviderMethods();
}

ObjectServer::~ObjectServer()
{
    // Objects go before the sockets, as a dying server releases its clients' objects.
    for (auto &[connection, session] : m_sessions) {
        // The objects are cleared directly and not through releaseObject(), so no count signals go
        // out from a server that is being destroyed.
        session->closed = true;
        session->queue.clear();
        session->objects.clear();
    }
    m_sessions.clear();
}

void ObjectServer::log(const QString &line, QtMsgType level)
{
    // Information and critical lines are written each time and signalled at the end. Every other
    // level goes through the limiter, whose callback emits logged() itself; that branch returns so
    // that the line is not signalled twice.
    switch (level) {
    case QtInfoMsg: qCInfo(lcServer).noquote() << line; break;
    case QtCriticalMsg: qCCritical(lcServer).noquote() << line; break;
    default:
        // Refusals come as fast as a peer sends what is refused.
        if (!m_refusalLog->write(line))
            leftOutLines().add();
        return;
    }
    Q_EMIT logged(line);
}

QString ObjectServer::peerOf(const Session &session) const
{
    return session.branch.isEmpty() ? session.address
                                    : QStringLiteral("%1 (%2)").arg(session.address, session.branch);
}

// The transport comes last, so the first connection already meets these settings, and an
// unreadable metrics address throws before the port is opened.
void ObjectServer::listen(const ServerOptions &options)
{
    m_logins.setThrottle(options.throttle);
    m_logins.setSessionLifetime(options.sessionSeconds);
    m_monitoring.setOptions(options.monitoring);
    m_transport.listen(options);
}

// The transport gets a whole new set each time, so the built-in pages have to be added to every
// set passed in here.
void ObjectServer::setPages(StaticPages pages)
{
    pages.addText(QStringLiteral("/errorcodes.js"), "text/javascript; charset=utf-8", errorCodesModule());
    m_monitoring.addPages(pages);
    m_transport.setPages(std::move(pages));
}

void ObjectServer::addMethod(const QString &name, Method method, const QJsonObject &description)
{
    m_methods.add(name, std::move(method));
    // toArray() gives a copy, so the longer array must be put back into the document for the new
    // method to show.
    QJsonArray methods = m_discovery.value(QLatin1String("methods")).toArray();
    methods.append(description);
    m_discovery.insert(QStringLiteral("methods"), methods);
}

// The message carries no id, so by JSON-RPC the client does not reply to it. It does not pass
// through the session's queue and can arrive between two replies, even while a request is being
// handled.
bool ObjectServer::notify(quint64 connection, const QString &method, const QJsonObject &params)
{
    const QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    return m_transport.send(connection, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void ObjectServer::onOpened(quint64 connection)
{
    auto session = std::make_shared<Session>();
    session->connection = connection;
    session->address = m_transport.addressOf(connection);
    m_sessions.emplace(connection, session);
}

void ObjectServer::onClosed(quint64 connection)
{
    const auto it = m_sessions.find(connection);
    if (it == m_sessions.end())
        return;
    // This copy keeps the session alive after its entry is erased. The entry goes first, so code
    // set off by the releases below no longer finds the connection.
    const SessionPtr session = it->second;
    m_sessions.erase(it);
    session->closed = true;
    session->queue.clear();
    session->providers.clear();
    // A dead client's objects are released as if it had released them.
    std::vector<int> handles;
    // releaseObject() erases from this map, which would invalidate the iterator of a loop over it,
    // so the handles are collected first.
    for (const auto &o : session->objects)
        handles.push_back(o.first);
    for (int h : handles)
        releaseObject(*session, h);
    Q_EMIT connectionClosed(connection);
}

void ObjectServer::onMessage(quint64 connection, const Message &message)
{
    const auto it = m_sessions.find(connection);
    if (it == m_sessions.end())
        return;
    const SessionPtr session = it->second;
    const int most = limits().maxPendingRequests;
    // Each call of a batch counts: with a limit of 100, 98 waiting calls and a batch of 3 make
    // 101, and the connection is dropped with none of the batch queued. The request being handled
    // has left the queue and is not counted.
    if (session->queue.size() + message.calls.size() > size_t(most)) {
        m_transport.drop(connection, Transport::kPolicy,
                         QStringLiteral("More than %1 requests waiting for their answers "
                                        "(setting maxPendingRequests)").arg(most));
        return;
    }
    // All calls of one message share this Answer and the arrival time. A batch of three makes
    // three queue entries that fill the same Answer, and the time measured for the third includes
    // the first two.
    auto answer = std::make_shared<Answer>(message);
    const auto arrived = std::chrono::steady_clock::now();
    for (const Call &call : message.calls)
        session->queue.push_back({answer, call, arrived});
    pump(session);
}

void ObjectServer::onLoginExpired(quint64 connection)
{
    const auto it = m_sessions.find(connection);
    if (it == m_sessions.end() || !it->second->branch.isEmpty())
        return;
    const Session &session = *it->second;
    // The deadline is for sending a login: one that came in time may wait here for its turn
    // or for its password check, which starts the deadline afresh if it fails.
    if (session.busy)
        return;
    const bool loginWaits = std::any_of(session.queue.begin(), session.queue.end(), [](const Pending &p) {
        return p.call.method == QLatin1String("session.login") || p.call.method == QLatin1String("session.resume");
    });
    if (loginWaits) {
        // Gives the connection a fresh deadline while its login waits in the queue. Should that
        // run out too, the same checks are made again.
        m_transport.loginPending(connection, false);
        return;
    }
    // The milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2, and 1000 gives
    // 1999 / 1000 = 1.
    m_transport.drop(connection, Transport::kPolicy,
                     QStringLiteral("Not logged in within %1 s (setting loginTimeout)")
                         .arg((limits().loginTimeoutMs + 999) / 1000));
}

void ObjectServer::pump(const SessionPtr &session)
{
    while (!session->busy && !session->closed && !session->queue.empty()) {
        // A client that does not read its replies gets no more until it does; the others
        // are served meanwhile.
        if (m_transport.backlogged(session->connection)) {
            session->waitingForReader = true;
            return;
        }
        Pending pending = std::move(session->queue.front());
        session->queue.pop_front();
        // Built anew for each request, so a call queued behind a login is looked up with the
        // branch that the login has just set.
        const Caller caller{session->connection, session->address, session->branch};
        const MethodTable::Entry *entry = nullptr;
        // This first replyTo() only turns a failed check into an error reply. The entry is set by
        // the last step, so a null entry means that something threw and the reply is to be sent;
        // otherwise the reply is thrown away.
        const QJsonObject early = replyTo(pending.call, [&](const Call &call) -> QJsonValue {
            if (!call.params.isUndefined() && !call.params.isObject())
                throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Parameters are passed by name, as an object"));
            entry = &m_methods.find(call.method, caller);
            return {};
        });
        if (!entry) {
            answer(session, pending, early);
            continue;
        }
        const QJsonObject params = pending.call.params.toObject();
        // A handler may run an event loop (a message box), or finish later (a password
        // check); requests that come meanwhile wait.
        session->busy = true;
        if (entry->deferred) {
            const std::weak_ptr<Session> weak = session;
            // The handler must call its finish function, on failure too: until then the session
            // stays busy and its later requests wait. Finish may be called before this call
            // returns, as session.login does for bad parameters; busy is then already cleared when
            // the loop tests it again.
            entry->deferred(caller, params, [this, weak, pending](std::function<QJsonValue()> outcome) {
                // The outcome is run inside replyTo(), so an exception it throws becomes the error
                // reply.
                const QJsonObject reply = replyTo(pending.call, [&](const Call &) { return outcome(); });
                const SessionPtr s = weak.lock();
                if (!s || s->closed) {
                    count(pending, reply);
                    return;
                }
                s->busy = false;
                answer(s, pending, reply);
                pump(s);
            });
            continue;
        }
        const QJsonObject reply = replyTo(pending.call, [&](const Call &call) {
            try {
                return entry->method(caller, params);
            } catch (const RpcError &) {
                // An RpcError is an ordinary answer to the client, so it is passed on unlogged.
                // The branches below log first and then rethrow, which leaves the making of the
                // reply to replyTo().
                throw;
            } catch (const db::Error &e) {
                storeErrors().add();
                log(QStringLiteral("%1 of %2 failed in the store: %3")
                        .arg(printable(call.method), peerOf(*session), e.text()),
                    QtCriticalMsg);
                throw;
            } catch (const std::exception &e) {
                log(QStringLiteral("%1 of %2 failed: %3").arg(printable(call.method), peerOf(*session),
                                                              QString::fromUtf8(e.what())),
                    QtCriticalMsg);
                throw;
            }
        });
        session->busy = false;
        // The connection can close while a handler runs an event loop. Nobody is left to answer
        // then, but the request still counts.
        if (session->closed) {
            count(pending, reply);
            return;
        }
        answer(session, pending, reply);
        // One request of a connection at a time: the others' requests come in between.
        if (!session->queue.empty()) {
            // The rest of the queue gets its turn from the event loop. An extra turn does no harm:
            // if the session is busy or its queue empty by then, pump() does nothing.
            QMetaObject::invokeMethod(this, [this, weak = std::weak_ptr<Session>(session)] {
                if (const SessionPtr s = weak.lock())
                    pump(s);
            }, Qt::QueuedConnection);
            return;
        }
    }
}

void ObjectServer::count(const Pending &pending, const QJsonObject &reply)
{
    // Only the table's names: a client's invented ones would make series without end.
    const QString method = m_methods.has(pending.call.method) ? pending.call.method : QStringLiteral("other");
    const QJsonValue error = reply.value(QLatin1String("error"));
    // A reply with error code -32601 is counted under "-32601", one without an error object under
    // "ok".
    const QString code = error.isObject()
        ? QString::number(error.toObject().value(QLatin1String("code")).toInt())
        : QStringLiteral("ok");
    Metrics &metrics = Metrics::instance();
    metrics.counter("tirvana_requests_total", "JSON-RPC requests answered, by method and error code (ok: none)",
                    {{"method", method}, {"code", code}}).add();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - pending.arrived;
    metrics.histogram("tirvana_request_duration_seconds",
                      "Time from a request's arrival to its answer, waiting behind the connection's "
                      "earlier requests included",
                      Metrics::durationBounds(), {{"method", method}}).observe(took.count());
    // Emitted for refused requests too, and for those whose connection has gone. answer() counts
    // first, so listeners hear of the request before its reply is handed to the transport.
    Q_EMIT answered();
}

// The reply is added to its message's Answer, and nothing is sent until add() reports that it is
// complete. The text may still be empty, as for a message of notifications only, which JSON-RPC
// leaves unanswered.
void ObjectServer::answer(const SessionPtr &session, const Pending &pending, const QJsonObject &reply)
{
    count(pending, reply);
    if (!session->closed && pending.answer->add(pending.call, reply)) {
        const QByteArray text = pending.answer->text();
        if (!text.isEmpty())
            m_transport.send(session->connection, text);
    }
}

// Looks the session up by the connection's number, because the connection may have closed since
// the caller was put together.
ObjectServer::Session &ObjectServer::sessionOf(const Caller &caller)
{
    const auto it = m_sessions.find(caller.connection);
    if (it == m_sessions.end())
        throw RpcError(ErrorCode::InternalError, QStringLiteral("The connection has gone"));
    return *it->second;
}

void ObjectServer::logIn(Session &session, const QString &branch, const QString &token)
{
    session.branch = branch;
    session.token = token;
    m_transport.authenticated(session.connection);
}

void ObjectServer::addSessionMethods()
{
    // Copied into both handlers below, since this local is gone when they run.
    const auto refuseSecond = [](const Session &session) {
        if (!session.branch.isEmpty())
            throw RpcError(ErrorCode::InvalidRequest,
                           QStringLiteral("Already logged in as %1: log out first").arg(session.branch));
    };
    m_methods.addDeferred(QStringLiteral("session.login"),
                          [this, refuseSecond](const Caller &caller, const QJsonObject &params,
                                               MethodTable::Finish finish) {
        QString branch;
        QString password;
        try {
            refuseSecond(sessionOf(caller));
            branch = stringParam(params, "branch");
            password = stringParam(params, "password");
        } catch (const RpcError &e) {
            // pump() calls a deferred handler outside replyTo(), so an exception leaving this
            // function would not become a reply. It is carried in the outcome and thrown there.
            finish([e]() -> QJsonValue { throw e; });
            return;
        }
        // The caller belongs to pump() and may be gone when the check ends, so only the number is
        // kept and the session is looked up again.
        const quint64 connection = caller.connection;
        // Set before the check starts: a check that fails at once calls this with false, and that
        // call must come last.
        m_transport.loginPending(connection, true);
        m_logins.check(branch, password, caller.address, [this, connection, finish](const Logins::Outcome &o) {
            const auto it = m_sessions.find(connection);
            // The session is logged in before finish() runs, because finish() goes straight on to
            // the next queued request, which must already see the branch.
            if (!o.failure && it != m_sessions.end())
                logIn(*it->second, o.branch, o.session);
            else
                m_transport.loginPending(connection, false);
            finish([o]() -> QJsonValue {
                if (o.failure)
                    throw *o.failure;
                return QJsonObject{{QStringLiteral("branch"), o.branch}, {QStringLiteral("session"), o.session}};
            });
        });
    }, MethodTable::Access::Anyone);
    m_methods.add(QStringLiteral("session.resume"), [this, refuseSecond](const Caller &caller, const QJsonObject &params) {
        Session &session = sessionOf(caller);
        refuseSecond(session);
        const QString token = stringParam(params, "session");
        // Resumed before logIn() is called, so a token that makes this throw leaves the connection
        // as it was. The client keeps the same token.
        const QString branch = m_logins.resume(token);
        logIn(session, branch, token);
        log(QStringLiteral("Branch %1 resumed its session from %2").arg(branch, session.address), QtInfoMsg);
        return QJsonObject{{QStringLiteral("branch"), branch}, {QStringLiteral("session"), token}};
    }, MethodTable::Access::Anyone);
    m_methods.add(QStringLiteral("session.logout"), [this](const Caller &caller, const QJsonObject &) {
        Session &session = sessionOf(caller);
        m_logins.forget(session.token);
        log(QStringLiteral("Branch %1 logged out from %2").arg(session.branch, session.address), QtInfoMsg);
        // The handles are copied because each release erases from the map. The branch is cleared
        // only afterwards, so the release lines in the log still name it. The connection stays
        // open and can log in again.
        std::vector<int> handles;
        for (const auto &o : session.objects)
            handles.push_back(o.first);
        for (int h : handles)
            releaseObject(session, h);
        session.providers.clear();
        session.branch.clear();
        session.token.clear();
        return QJsonObject{};
    });
}

} // namespace rpc

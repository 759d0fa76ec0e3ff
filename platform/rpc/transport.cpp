/*
 * Stands between the program's thread and the sockets' thread. Requests go over as queued calls on
 * the Sockets object, or as blocking ones where the caller needs the outcome; news comes back as
 * queued calls that keep m_peers up to date and emit the signals. The Backlog of a connection is
 * shared by both sides, so unread replies are measured without asking the other thread. A
 * connection counts as gone once it has left m_peers, even if events about it are still queued.
 */
#include "transport.h"

#include "errors.h"
#include "sockets.h"

#include <algorithm>

#include <sys/resource.h>

namespace rpc {

namespace {
// Descriptors beside the connections: the store, its journal, logs, the threads' wake-ups.
constexpr rlim_t kOtherFiles = 256;

// A connection is a descriptor, and a service starts with a soft limit of 1024 open files: the
// soft limit is raised as far as the hard one lets, so that maxConnections can be reached.
// Returns the limit when it still falls short, 0 when it is enough.
rlim_t raiseOpenFileLimit(int connections)
{
    // A negative count is taken as 0, since the cast to the unsigned rlim_t would make it huge.
    // The default 2000 connections give 2000 + 256 = 2256.
    const rlim_t wanted = rlim_t(std::max(0, connections)) + kOtherFiles;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= wanted)
        return 0;
    // With 2256 wanted and a hard limit of 1024 this asks for 1024, and the function returns 1024;
    // with a hard limit of 4096 it asks for 2256 and returns 0.
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    // files already holds the value asked for, so after a refusal the limit really in force is
    // read back.
    if (setrlimit(RLIMIT_NOFILE, &files) != 0)
        getrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur >= wanted ? 0 : files.rlim_cur;
}
} // namespace

bool needsTls(const QHostAddress &host)
{
    return !host.isLoopback();
}

Transport::Transport(QObject *parent) : QObject(parent)
{
    // What the sockets' thread tells comes here as events of this thread, in the order told.
    const auto here = [this](auto work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); };
    SocketEvents events;
    events.opened = [this, here](quint64 id, const QString &address, std::shared_ptr<Backlog> backlog) {
        here([this, id, address, backlog] {
            // Entered before the signal, so that a slot can already use addressOf() or send() for
            // this connection.
            m_peers.emplace(id, Peer{address, backlog});
            Q_EMIT opened(id);
        });
    };
    events.received = [this, here](quint64 id, Message message) {
        here([this, id, message = std::move(message)] {
            // After drop() messages of the connection may still be queued here; they are passed
            // over, so no message follows closed().
            if (m_peers.count(id))
                Q_EMIT received(id, message);
        });
    };
    events.closed = [this, here](quint64 id) { here([this, id] { forget(id); }); };
    events.drained = [this, here](quint64 id) {
        here([this, id] {
            if (m_peers.count(id))
                Q_EMIT drained(id);
        });
    };
    events.loginExpired = [this, here](quint64 id) {
        here([this, id] {
            if (m_peers.count(id))
                Q_EMIT loginExpired(id);
        });
    };
    events.logged = [this, here](const QString &line) { here([this, line] { Q_EMIT logged(line); }); };
    m_sockets = new Sockets(std::move(events));
    m_sockets->moveToThread(&m_thread);
    // The sockets go on their own thread as it ends.
    connect(&m_thread, &QThread::finished, m_sockets, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("sockets"));
    m_thread.start();
    toSockets([limits = m_limits](Sockets &s) { s.setLimits(limits); });
}

Transport::~Transport()
{
    // What the sockets tell from here on is dropped with this object.
    m_thread.quit();
    m_thread.wait();
}

void Transport::onSockets(const std::function<void(Sockets &)> &work)
{
    Sockets *sockets = m_sockets;
    // Capturing work by reference holds because this call returns only after work has run. Called
    // on the sockets' thread itself it would deadlock.
    QMetaObject::invokeMethod(sockets, [sockets, &work] { work(*sockets); }, Qt::BlockingQueuedConnection);
}

void Transport::toSockets(std::function<void(Sockets &)> work)
{
    Sockets *sockets = m_sockets;
    // The caller may have returned by the time this runs, so work is moved into the call, and
    // callers capture by value.
    QMetaObject::invokeMethod(sockets, [sockets, work = std::move(work)] { work(*sockets); },
                              Qt::QueuedConnection);
}

void Transport::fitOpenFiles()
{
    if (const rlim_t files = raiseOpenFileLimit(m_limits.maxConnections))
        Q_EMIT logged(QStringLiteral("At most %1 open files (the system's limit): fewer connections "
                                     "than maxConnections (%2) may be served")
                          .arg(qulonglong(files)).arg(m_limits.maxConnections));
}

void Transport::setLimits(const Limits &limits)
{
    m_limits = limits;
    fitOpenFiles();
    toSockets([limits](Sockets &s) { s.setLimits(limits); });
}

void Transport::listen(const ServerOptions &options)
{
    // One file without the other counts as no TLS, which is enough on loopback only.
    const bool secure = !options.certificateFile.isEmpty() && !options.keyFile.isEmpty();
    if (!secure && needsTls(options.host))
        throw Error(QStringLiteral("Listening on %1 needs a TLS certificate and key")
                              .arg(options.host.toString()));
    m_limits = options.limits;
    fitOpenFiles();
    QString failure;
    ListeningAt at;
    onSockets([&](Sockets &s) { failure = s.listen(options, &at); });
    if (!failure.isEmpty())
        throw Error(failure);
    // Set only after success: endpoint() takes a port of 0 for not listening.
    m_address = at.address;
    m_port = at.port;
    m_secure = at.secure;
}

void Transport::setPages(StaticPages pages)
{
    toSockets([pages = std::move(pages)](Sockets &s) { s.setPages(pages); });
}

QUrl Transport::endpoint() const
{
    if (!m_port)
        return {};
    QUrl url;
    url.setScheme(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_address.toString());
    url.setPort(m_port);
    url.setPath(QStringLiteral("/"));
    return url;
}

QUrl Transport::pageUrl() const
{
    QUrl url = endpoint();
    if (url.isEmpty())
        return url;
    url.setScheme(m_secure ? QStringLiteral("https") : QStringLiteral("http"));
    // Listening on every address: this machine's browser comes in by its own name.
    if (m_address == QHostAddress::Any || m_address == QHostAddress::AnyIPv4 || m_address == QHostAddress::AnyIPv6)
        url.setHost(QStringLiteral("localhost"));
    return url;
}

int Transport::connectionCount() const
{
    return m_sockets->connectionCount();
}

QString Transport::addressOf(quint64 connection) const
{
    const auto it = m_peers.find(connection);
    return it == m_peers.end() ? QString() : it->second.address;
}

void Transport::authenticated(quint64 connection)
{
    toSockets([connection](Sockets &s) { s.authenticated(connection); });
}

void Transport::loginPending(quint64 connection, bool pending)
{
    toSockets([connection, pending](Sockets &s) { s.loginPending(connection, pending); });
}

bool Transport::send(quint64 connection, const QByteArray &text)
{
    const auto it = m_peers.find(connection);
    if (it == m_peers.end())
        return false;
    // Counted before the text is handed over, so unsent() and backlogged() see it at once. True
    // means queued, not delivered.
    it->second.backlog->posted += text.size();
    toSockets([connection, text](Sockets &s) { s.send(connection, text); });
    return true;
}

qint64 Transport::unsent(quint64 connection) const
{
    const auto it = m_peers.find(connection);
    return it == m_peers.end() ? 0 : it->second.backlog->total();
}

bool Transport::backlogged(quint64 connection)
{
    const auto it = m_peers.find(connection);
    if (it == m_peers.end())
        return false;
    Backlog &b = *it->second.backlog;
    if (b.total() <= m_limits.replyBacklogBytes)
        return false;
    // The flag goes up before the second look, or the sockets could drain in between and drained()
    // would never come. If exchange() gives false, the flag has already been taken on the other
    // side and drained() is on its way, so the answer stays true.
    b.awaited = true;
    // The sockets may have written it out meanwhile; then whoever clears the flag goes on.
    if (b.total() <= m_limits.replyBacklogBytes && b.awaited.exchange(false))
        return false;
    return true;
}

void Transport::drop(quint64 connection, int closeCode, const QString &reason)
{
    if (!m_peers.count(connection))
        return;
    toSockets([connection, closeCode, reason](Sockets &s) { s.drop(connection, closeCode, reason); });
    // Forgotten here without waiting for the sockets; a later closed event of theirs finds no peer
    // and emits nothing.
    forget(connection);
}

void Transport::forget(quint64 connection)
{
    if (m_peers.erase(connection))
        Q_EMIT closed(connection);
}

void Transport::flush()
{
    // The blocking call queues behind texts sent earlier, so those have reached the sockets before
    // flush() runs.
    onSockets([](Sockets &s) { s.flush(); });
}

} // namespace rpc

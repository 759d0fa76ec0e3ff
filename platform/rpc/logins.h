#pragma once

#include "errors.h"
#include "loginthrottle.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace rpc {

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

// Where sessions are kept, by the hash of their token (what the server holds does not let
// one in). Without one they live in memory while the server runs; a store keeps them across
// restarts. Each is called on the server's thread; save and remove may throw.
struct SessionStore
{
    struct Kept
    {
        QString branch;
        QDateTime expires; // UTC
    };
    std::function<void(const QByteArray &key, const Kept &session)> save;
    std::function<std::optional<Kept>(const QByteArray &key)> load;
    std::function<void(const QByteArray &key)> remove;
};
SessionStore sessionsInMemory();

// Who a connection is: a branch's password checked off the server's thread, failed logins
// slowed down and locked out, and sessions a client that lost its connection may resume
// without the password until they expire.
class Logins : public QObject
{
    Q_OBJECT

public:
    // The branch logged in and its session, or why not.
    struct Outcome
    {
        QString branch;
        QString session;
        std::optional<RpcError> failure;
    };
    using Done = std::function<void(const Outcome &outcome)>;
    using Log = std::function<void(const QString &line, QtMsgType level)>;

    explicit Logins(Credentials credentials, QObject *parent = nullptr);
    ~Logins() override;

    void setThrottle(const ThrottleSettings &settings) { m_throttle.setSettings(settings); }
    void setLog(Log log) { m_log = std::move(log); }
    // How long a session outlives its last use.
    void setSessionLifetime(int seconds) { m_sessionSeconds = seconds; }
    void setSessionStore(SessionStore store) { m_sessionStore = std::move(store); }

    // Checks a password from an address; done runs later on this object's thread (after the
    // delay a failure earns), unless this object is gone by then.
    void check(const QString &branch, const QString &password, const QString &address, Done done);
    // The branch of a session, which lives on; throws NotAuthenticated when it is unknown.
    QString resume(const QString &session);
    void forget(const QString &session);

private:
    void finish(const QString &branch, const QString &address, bool ok, const Done &done);
    QString newSession(const QString &branch);

    Credentials m_credentials;
    LoginThrottle m_throttle;
    Log m_log;
    QThreadPool m_passwordChecks;
    SessionStore m_sessionStore = sessionsInMemory();
    int m_sessionSeconds = 12 * 3600;
};

} // namespace rpc

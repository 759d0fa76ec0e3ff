#include "logins.h"

#include "jsonrpc.h"
#include "metrics.h"

#include "platform/db/error.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

namespace rpc {

namespace {
QString seconds(qint64 ms) { return QString::number((ms + 999) / 1000); }
// Sessions are kept by a hash of their token: what the server holds does not let one in.
QByteArray keyOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}
// More sessions than this and the expired ones are swept out.
constexpr int kSweepAbove = 4096;

Counter &logins(const char *outcome)
{
    return Metrics::instance().counter("tirvana_logins_total",
                                       "Logins by outcome: ok, refused (wrong branch or password), locked "
                                       "(refused unchecked while the branch or address is locked out)",
                                       {{"outcome", QLatin1String(outcome)}});
}

} // namespace

Logins::Logins(Credentials credentials, QObject *parent)
    : QObject(parent), m_credentials(std::move(credentials))
{
    // Every outcome is on the metrics page from the start, at 0.
    for (const char *outcome : {"ok", "refused", "locked"})
        logins(outcome);
    // Password checks are slow on purpose; one core stays for the windows and the requests.
    m_passwordChecks.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    if (m_credentials.standInHash)
        m_passwordChecks.start([standIn = m_credentials.standInHash] { standIn(); });
}

Logins::~Logins()
{
    m_passwordChecks.clear();
    m_passwordChecks.waitForDone();
}

void Logins::check(const QString &branch, const QString &password, const QString &address, Done done)
{
    const qint64 locked = m_throttle.lockedFor(branch, address);
    if (locked > 0) {
        logins("locked").add();
        done({{}, {}, RpcError(ErrorCode::LoginsLocked,
                               QStringLiteral("Too many failed logins: try again in %1 s").arg(seconds(locked)),
                               QJsonObject{{QStringLiteral("retryAfter"), seconds(locked).toInt()}})});
        return;
    }
    QStringList hashes;
    try {
        hashes = m_credentials.storedHashes(branch);
    } catch (const db::Error &e) {
        // The store did not answer: nothing is known of the password, and nothing counted.
        storeErrors().add();
        m_log(QStringLiteral("The login of branch '%1' from %2 could not be checked: %3")
                  .arg(printable(branch), address, e.text()),
              QtCriticalMsg);
        done({{}, {}, RpcError(ErrorCode::ServerError, e.text())});
        return;
    }
    const bool known = !hashes.isEmpty();
    m_passwordChecks.start([this, branch, address, password, hashes, known, done,
                            verify = m_credentials.verify, standIn = m_credentials.standInHash]() mutable {
        if (!known && standIn)
            hashes << standIn();
        bool ok = false;
        for (const QString &hash : std::as_const(hashes))
            ok = verify(hash, password) || ok;
        ok = ok && known;
        QMetaObject::invokeMethod(this, [this, branch, address, ok, done] { finish(branch, address, ok, done); },
                                  Qt::QueuedConnection);
    });
}

void Logins::finish(const QString &branch, const QString &address, bool ok, const Done &done)
{
    if (ok) {
        m_log(QStringLiteral("Branch %1 logged in from %2").arg(branch, address), QtInfoMsg);
        m_throttle.succeeded(branch, address);
        logins("ok").add();
        done({branch, newSession(branch), std::nullopt});
        return;
    }
    bool lockedOut = false;
    const int delay = m_throttle.failed(branch, address, &lockedOut);
    logins("refused").add();
    m_log(QStringLiteral("Failed login as branch '%1' from %2").arg(printable(branch), address), QtWarningMsg);
    if (lockedOut)
        m_log(QStringLiteral("Logins as branch '%1' from %2 locked out for %3 s after failed passwords")
                  .arg(printable(branch), address).arg(m_throttle.settings().lockoutSeconds),
              QtWarningMsg);
    const Outcome failed{{}, {}, RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Wrong branch name or password"))};
    QTimer::singleShot(delay, this, [done, failed] { done(failed); });
}

QString Logins::newSession(const QString &branch)
{
    if (m_sessions.size() > kSweepAbove)
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = it->expires.hasExpired() ? m_sessions.erase(it) : std::next(it);
    // 256 bits from the system's random source: a session is as good as the password.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_sessions.insert(keyOf(token), {branch, QDeadlineTimer(qint64(m_sessionSeconds) * 1000)});
    return token;
}

QString Logins::resume(const QString &session)
{
    const auto it = m_sessions.find(keyOf(session));
    if (it == m_sessions.end() || it->expires.hasExpired()) {
        if (it != m_sessions.end())
            m_sessions.erase(it);
        throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Unknown session: log in again"));
    }
    it->expires.setRemainingTime(qint64(m_sessionSeconds) * 1000);
    return it->branch;
}

void Logins::forget(const QString &session)
{
    m_sessions.remove(keyOf(session));
}

} // namespace rpc

#include "logins.h"

#include "jsonrpc.h"
#include "metrics.h"

#include "platform/db/error.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace rpc {

namespace {
QString seconds(qint64 ms) { return QString::number((ms + 999) / 1000); }
// Sessions are kept by a hash of their token: what the server holds does not let one in.
QByteArray keyOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}
// More sessions in memory than this and the expired ones are swept out.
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
    // 256 bits from the system's random source: a session is as good as the password.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    try {
        m_sessionStore.save(keyOf(token), {branch, QDateTime::currentDateTimeUtc().addSecs(m_sessionSeconds)});
    } catch (const std::exception &e) {
        // The login stands; the page will be asked for the password when it reconnects.
        m_log(QStringLiteral("A session of branch '%1' could not be kept: %2").arg(printable(branch), QString::fromUtf8(e.what())),
              QtWarningMsg);
    }
    return token;
}

QString Logins::resume(const QString &session)
{
    const QByteArray key = keyOf(session);
    std::optional<SessionStore::Kept> kept;
    try {
        kept = m_sessionStore.load(key);
    } catch (const std::exception &e) {
        m_log(QStringLiteral("Sessions could not be read: %1").arg(QString::fromUtf8(e.what())), QtWarningMsg);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!kept || kept->expires <= now) {
        if (kept)
            forget(session);
        throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Unknown session: log in again"));
    }
    // Renewed once it has run a while, not at every resume: a thousand pages coming back on one
    // session after a restart would otherwise write the same record a thousand times.
    const QDateTime renewed = now.addSecs(m_sessionSeconds);
    if (kept->expires.secsTo(renewed) >= std::min(60, m_sessionSeconds / 2)) {
        try {
            m_sessionStore.save(key, {kept->branch, renewed});
        } catch (const std::exception &) {
            // It lives on until it expires as it was.
        }
    }
    return kept->branch;
}

void Logins::forget(const QString &session)
{
    try {
        m_sessionStore.remove(keyOf(session));
    } catch (const std::exception &e) {
        m_log(QStringLiteral("A session could not be ended: %1").arg(QString::fromUtf8(e.what())), QtWarningMsg);
    }
}

SessionStore sessionsInMemory()
{
    auto kept = std::make_shared<QHash<QByteArray, SessionStore::Kept>>();
    return {[kept](const QByteArray &key, const SessionStore::Kept &session) {
                if (kept->size() > kSweepAbove) {
                    const QDateTime now = QDateTime::currentDateTimeUtc();
                    for (auto it = kept->begin(); it != kept->end();)
                        it = it->expires <= now ? kept->erase(it) : std::next(it);
                }
                kept->insert(key, session);
            },
            [kept](const QByteArray &key) -> std::optional<SessionStore::Kept> {
                const auto it = kept->constFind(key);
                if (it == kept->constEnd())
                    return std::nullopt;
                return *it;
            },
            [kept](const QByteArray &key) { kept->remove(key); }};
}

} // namespace rpc

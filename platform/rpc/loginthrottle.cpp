#include "loginthrottle.h"

#include <algorithm>

namespace rpc {

namespace {
// Beyond this many remembered names, the forgotten ones are swept out (a flood of invented
// branch names must not grow the table without bound).
constexpr int kSweepAbove = 4096;

QString pairKey(const QString &branch, const QString &address)
{
    return branch + QLatin1Char('\n') + address;
}
} // namespace

LoginThrottle::Entry &LoginThrottle::entry(QHash<QString, Entry> &table, const QString &key)
{
    if (table.size() > kSweepAbove) {
        for (auto it = table.begin(); it != table.end();)
            it = it->forgetAt.hasExpired() && it->lockedUntil.hasExpired() ? table.erase(it) : std::next(it);
    }
    Entry &e = table[key];
    if (e.forgetAt.hasExpired() && e.lockedUntil.hasExpired())
        e.failures = 0;
    return e;
}

qint64 LoginThrottle::lockedFor(const QString &branch, const QString &address)
{
    qint64 left = 0;
    for (auto *table : {&m_pairs, &m_addresses}) {
        const auto it = table->constFind(table == &m_pairs ? pairKey(branch, address) : address);
        if (it != table->cend() && !it->lockedUntil.hasExpired())
            left = std::max(left, it->lockedUntil.remainingTime());
    }
    return left;
}

bool LoginThrottle::fail(Entry &e, int lockoutFailures)
{
    ++e.failures;
    e.forgetAt.setRemainingTime(qint64(m_settings.forgetSeconds) * 1000);
    // Once locked, every further failure (one try after each lockout) locks again.
    if (e.failures >= lockoutFailures) {
        e.lockedUntil.setRemainingTime(qint64(m_settings.lockoutSeconds) * 1000);
        return true;
    }
    return false;
}

int LoginThrottle::failed(const QString &branch, const QString &address, bool *lockedOut)
{
    Entry &b = entry(m_pairs, pairKey(branch, address));
    const bool branchLocked = fail(b, m_settings.lockoutFailures);
    Entry &a = entry(m_addresses, address);
    const bool addressLocked = fail(a, m_settings.addressLockoutFailures);
    if (lockedOut)
        *lockedOut = branchLocked || addressLocked;
    const int beyond = std::max(b.failures - m_settings.freeFailures,
                                a.failures - m_settings.addressFreeFailures);
    if (beyond <= 0)
        return 0;
    const qint64 delay = qint64(m_settings.baseDelayMs) << std::min(beyond - 1, 20);
    return int(std::min<qint64>(delay, m_settings.maxDelayMs));
}

void LoginThrottle::succeeded(const QString &branch, const QString &address)
{
    m_pairs.remove(pairKey(branch, address));
    m_addresses.remove(address);
}

} // namespace rpc

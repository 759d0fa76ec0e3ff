#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

namespace rpc {

struct ThrottleSettings
{
    int freeFailures = 3;        // failed logins answered without delay
    int baseDelayMs = 500;       // the delay after the first failure beyond those, doubled after each
    int maxDelayMs = 8000;
    int lockoutFailures = 10;    // failures that lock a branch out from one address
    int lockoutSeconds = 300;
    int forgetSeconds = 900;     // a branch or address without failures that long starts afresh
    // An address that fails across branches is slowed down and locked out as a whole, later.
    int addressFreeFailures = 10;
    int addressLockoutFailures = 30;
};

// Failed logins counted per branch name (known or not) from a peer address, and per address
// across branches: a growing delay before each failure is answered, then a lockout during
// which no password is tried. A stranger's failures never lock the branch out of its own
// office's address.
class LoginThrottle
{
public:
    void setSettings(const ThrottleSettings &settings) { m_settings = settings; }
    const ThrottleSettings &settings() const { return m_settings; }

    // Milliseconds left of a lockout of the branch from the address, or of the address; 0
    // when neither is locked.
    qint64 lockedFor(const QString &branch, const QString &address);
    // Counts a failure; returns the delay before it is answered. *lockedOut tells whether
    // this failure started a lockout.
    int failed(const QString &branch, const QString &address, bool *lockedOut);
    void succeeded(const QString &branch, const QString &address);

private:
    struct Entry
    {
        int failures = 0;
        QDeadlineTimer lockedUntil;
        QDeadlineTimer forgetAt;
    };
    Entry &entry(QHash<QString, Entry> &table, const QString &key);
    bool fail(Entry &e, int lockoutFailures);

    ThrottleSettings m_settings;
    QHash<QString, Entry> m_pairs; // branch and address

    QHash<QString, Entry> m_addresses;
};

} // namespace rpc

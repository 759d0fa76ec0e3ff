#pragma once

#include <QObject>
#include <QUrl>

// Tells systemd the service is ready and, for as long as it lives, that the event loop still
// turns: the keep-alive comes from a timer of this thread's loop, so a server stuck in one
// request misses it and systemd restarts it (Type=notify, WatchdogSec= in the unit). Outside
// systemd ($NOTIFY_SOCKET unset) it does nothing.
class Watchdog : public QObject
{
public:
    // Ready to serve at endpoint.
    explicit Watchdog(const QUrl &endpoint, QObject *parent = nullptr);
    // The service is stopping.
    ~Watchdog() override;

    // Milliseconds between keep-alives: half of what systemd allows; 0 without a watchdog.
    int intervalMs() const { return m_intervalMs; }

private:
    int m_intervalMs = 0;
};

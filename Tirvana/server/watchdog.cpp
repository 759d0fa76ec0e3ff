/*
 * Reports start, liveness and stop to systemd through sd_notify.
 */
#include "watchdog.h"

#include <QTimer>

#include <systemd/sd-daemon.h>

Watchdog::Watchdog(const QUrl &endpoint, QObject *parent) : QObject(parent)
{
    const QByteArray ready = "READY=1\nSTATUS=Serving workstations on " + endpoint.toEncoded();
    sd_notify(0, ready.constData());
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    // Half the allowed time, from microseconds: 30,000,000 gives 15,000 ms. At least 1, as a zero
    // interval would fire without pause.
    m_intervalMs = int(std::max<uint64_t>(1, usec / 2000));
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    timer->start(m_intervalMs);
}

Watchdog::~Watchdog()
{
    sd_notify(0, "STOPPING=1");
}

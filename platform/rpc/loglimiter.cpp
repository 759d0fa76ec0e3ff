#include "loglimiter.h"

#include <QTimer>

#include <algorithm>

namespace rpc {

LogLimiter::LogLimiter(int burst, int intervalMs, Write write, QObject *parent)
    : QObject(parent)
    , m_burst(burst)
    , m_intervalMs(intervalMs)
    , m_write(std::move(write))
    , m_tokens(burst)
    , m_summary(new QTimer(this))
{
    m_since.start();
    m_summary->setSingleShot(true);
    connect(m_summary, &QTimer::timeout, this, [this] {
        refill();
        if (m_tokens >= 1)
            sayLeftOut();
        else
            m_summary->start(m_intervalMs);
    });
}

void LogLimiter::refill()
{
    m_tokens = std::min(double(m_burst), m_tokens + double(m_since.restart()) / m_intervalMs);
}

void LogLimiter::sayLeftOut()
{
    // Said without a token of its own: it comes at most once for each run of lines left out.
    if (m_leftOut == 0)
        return;
    const int count = m_leftOut;
    m_leftOut = 0;
    m_write(QStringLiteral("%1 more like lines were left out of the log").arg(count));
}

bool LogLimiter::write(const QString &line)
{
    refill();
    if (m_tokens < 1) {
        ++m_leftOut;
        if (!m_summary->isActive())
            m_summary->start(m_intervalMs);
        return false;
    }
    sayLeftOut();
    m_tokens -= 1;
    m_write(line);
    return true;
}

} // namespace rpc

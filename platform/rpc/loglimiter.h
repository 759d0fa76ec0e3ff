#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace rpc {

// Keeps a flood of like lines (refusals of a peer that tries again and again) from filling the
// log: a burst of lines passes, then one per interval; those left out are counted and said in
// one line once lines pass again, or at the end of the interval when the flood has stopped.
class LogLimiter : public QObject
{
public:
    using Write = std::function<void(const QString &line)>;

    LogLimiter(int burst, int intervalMs, Write write, QObject *parent = nullptr);

    // Writes the line, or counts it as left out (false).
    bool write(const QString &line);
    int leftOut() const { return m_leftOut; }

private:
    void refill();
    void sayLeftOut();

    int m_burst;
    int m_intervalMs;
    Write m_write;
    double m_tokens;
    QElapsedTimer m_since;
    int m_leftOut = 0;
    QTimer *m_summary;
};

} // namespace rpc

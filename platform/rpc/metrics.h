#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rpc {

// Label names and values of one series, in the order they are written.
using Labels = std::vector<std::pair<QByteArray, QString>>;

class Counter
{
public:
    void add(double by = 1) { m_value.fetch_add(by, std::memory_order_relaxed); }
    double value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_value{0};
};

class Gauge
{
public:
    void set(double value) { m_value.store(value, std::memory_order_relaxed); }
    void add(double by) { m_value.fetch_add(by, std::memory_order_relaxed); }
    double value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_value{0};
};

// Observations counted into buckets by upper bound, with their sum and count.
class Histogram
{
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double value);

private:
    friend class Metrics;
    std::vector<double> m_bounds;                 // ascending; +Inf is implied
    std::unique_ptr<std::atomic<quint64>[]> m_counts; // per bound, not cumulative
    std::atomic<double> m_sum{0};
    std::atomic<quint64> m_count{0};
};

// The process's counters, gauges and histograms, written in Prometheus' text format (0.0.4),
// what every monitoring stack scrapes. A series is made on first use and lives as long as the
// process; what a series call returns stays valid, and may be bumped from any thread.
class Metrics
{
public:
    static Metrics &instance();

    Counter &counter(const QByteArray &name, const QByteArray &help, const Labels &labels = {});
    Gauge &gauge(const QByteArray &name, const QByteArray &help, const Labels &labels = {});
    // Every series of a family has the bounds its first one was made with.
    Histogram &histogram(const QByteArray &name, const QByteArray &help,
                         const std::vector<double> &bounds, const Labels &labels = {});

    // Every family, by name, each with its HELP and TYPE lines and its series.
    QByteArray text() const;

    // Seconds, from a millisecond to a minute: what a request or a store query takes.
    static const std::vector<double> &durationBounds();

private:
    enum class Type { Counter, Gauge, Histogram };
    struct Series
    {
        Labels labels;
        std::unique_ptr<Counter> counter;
        std::unique_ptr<Gauge> gauge;
        std::unique_ptr<Histogram> histogram;
    };
    struct Family
    {
        Type type;
        QByteArray help;
        std::map<QByteArray, Series> series; // by the written labels
    };
    Series &series(const QByteArray &name, const QByteArray &help, Type type, const Labels &labels);
    // A counter's or gauge's value, made on first use.
    template<typename T>
    T &value(std::unique_ptr<T> Series::*slot, Type type, const QByteArray &name, const QByteArray &help,
             const Labels &labels);

    mutable QMutex m_mutex;
    std::map<QByteArray, Family> m_families;
};

// Failures of the store met by a request or by the server's own work (tirvana_store_errors_total).
Counter &storeErrors();

} // namespace rpc

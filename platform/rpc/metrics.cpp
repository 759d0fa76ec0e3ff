#include "metrics.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rpc {

namespace {

QByteArray number(double value)
{
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value))
        return "NaN";
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray escaped(const QByteArray &text, bool quotes)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

// {a="x",b="y"}, with an extra label (a histogram's le) at the end; empty without any.
QByteArray written(const Labels &labels, const QByteArray &extraName = {}, const QByteArray &extra = {})
{
    QList<QByteArray> parts;
    for (const auto &[name, value] : labels)
        parts << name + "=\"" + escaped(value.toUtf8(), true) + '"';
    if (!extraName.isEmpty())
        parts << extraName + "=\"" + extra + '"';
    return parts.isEmpty() ? QByteArray() : '{' + parts.join(',') + '}';
}

const char *typeName(int type)
{
    static const char *const names[] = {"counter", "gauge", "histogram"};
    return names[type];
}

} // namespace

Histogram::Histogram(std::vector<double> bounds)
    : m_bounds(std::move(bounds))
    , m_counts(new std::atomic<quint64>[m_bounds.size()])
{
    std::sort(m_bounds.begin(), m_bounds.end());
    for (size_t i = 0; i < m_bounds.size(); ++i)
        m_counts[i] = 0;
}

void Histogram::observe(double value)
{
    const auto at = std::lower_bound(m_bounds.begin(), m_bounds.end(), value);
    if (at != m_bounds.end())
        m_counts[size_t(at - m_bounds.begin())].fetch_add(1, std::memory_order_relaxed);
    m_sum.fetch_add(value, std::memory_order_relaxed);
    m_count.fetch_add(1, std::memory_order_relaxed);
}

Metrics &Metrics::instance()
{
    static Metrics metrics;
    return metrics;
}

const std::vector<double> &Metrics::durationBounds()
{
    static const std::vector<double> bounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                               0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
    return bounds;
}

Metrics::Series &Metrics::series(const QByteArray &name, const QByteArray &help, Type type,
                                 const Labels &labels)
{
    auto family = m_families.find(name);
    if (family == m_families.end())
        family = m_families.emplace(name, Family{type, help, {}}).first;
    else if (family->second.type != type)
        throw std::logic_error("A metric family made again with another type: " + name.toStdString());
    Series &s = family->second.series[written(labels)];
    s.labels = labels;
    return s;
}

template<typename T>
T &Metrics::value(std::unique_ptr<T> Series::*slot, Type type, const QByteArray &name,
                  const QByteArray &help, const Labels &labels)
{
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<T> &made = series(name, help, type, labels).*slot;
    if (!made)
        made = std::make_unique<T>();
    return *made;
}

Counter &Metrics::counter(const QByteArray &name, const QByteArray &help, const Labels &labels)
{
    return value(&Series::counter, Type::Counter, name, help, labels);
}

Gauge &Metrics::gauge(const QByteArray &name, const QByteArray &help, const Labels &labels)
{
    return value(&Series::gauge, Type::Gauge, name, help, labels);
}

Histogram &Metrics::histogram(const QByteArray &name, const QByteArray &help,
                              const std::vector<double> &bounds, const Labels &labels)
{
    QMutexLocker lock(&m_mutex);
    const auto family = m_families.find(name);
    std::vector<double> familyBounds = bounds;
    if (family != m_families.end() && !family->second.series.empty()
        && family->second.series.begin()->second.histogram)
        familyBounds = family->second.series.begin()->second.histogram->m_bounds;
    Series &s = series(name, help, Type::Histogram, labels);
    if (!s.histogram)
        s.histogram = std::make_unique<Histogram>(familyBounds);
    return *s.histogram;
}

QByteArray Metrics::text() const
{
    QMutexLocker lock(&m_mutex);
    QByteArray out;
    for (const auto &[name, family] : m_families) {
        out += "# HELP " + name + ' ' + escaped(family.help, false) + '\n';
        out += "# TYPE " + name + ' ' + typeName(int(family.type)) + '\n';
        for (const auto &[labelText, s] : family.series) {
            if (s.counter)
                out += name + labelText + ' ' + number(s.counter->value()) + '\n';
            if (s.gauge)
                out += name + labelText + ' ' + number(s.gauge->value()) + '\n';
            if (!s.histogram)
                continue;
            const Histogram &h = *s.histogram;
            quint64 cumulative = 0;
            for (size_t i = 0; i < h.m_bounds.size(); ++i) {
                cumulative += h.m_counts[i].load(std::memory_order_relaxed);
                out += name + "_bucket" + written(s.labels, "le", number(h.m_bounds[i])) + ' '
                       + QByteArray::number(cumulative) + '\n';
            }
            // Read once: a concurrent observation may land between the buckets and the count,
            // and +Inf must not fall below the last bucket.
            const quint64 count = std::max(cumulative, h.m_count.load(std::memory_order_relaxed));
            out += name + "_bucket" + written(s.labels, "le", "+Inf") + ' ' + QByteArray::number(count) + '\n';
            out += name + "_sum" + labelText + ' ' + number(h.m_sum.load(std::memory_order_relaxed)) + '\n';
            out += name + "_count" + labelText + ' ' + QByteArray::number(count) + '\n';
        }
    }
    return out;
}

Counter &storeErrors()
{
    static Counter &counter = Metrics::instance().counter(
        "tirvana_store_errors_total", "Failures of the store met by requests and by the server's own work");
    return counter;
}

} // namespace rpc

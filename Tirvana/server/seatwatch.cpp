/*
 * Tells connections when the seats of a trip they watch have changed. A watch stores a hash of the
 * trip's seat records; the change feed then reports keys, which are gathered in m_dirty until a
 * short timer runs recheck(). That reads the marked trips again, compares hashes and notifies the
 * watchers of those that differ. Watches and hashes go together: a trip has a hash as long as
 * somebody watches it, and the feed is stopped when the last watch ends.
 */
#include "seatwatch.h"

#include "company/store.h"

#include "company/seatrules.h"

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/rpc/jsonrpc.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("*");

QString keyOf(const QDate &date, int line, int trip)
{
    return QStringLiteral("%1|%2|%3").arg(date.toString(Qt::ISODate)).arg(line).arg(trip);
}

// The description of one of these methods in the server's OpenRPC document.
QJsonObject description(const QString &method)
{
    QFile f(QStringLiteral(":/Tirvana/seatwatch.openrpc.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(method).toObject();
}

} // namespace

SeatWatch::SeatWatch(rpc::ObjectServer &server)
    : QObject(&server)
    , m_server(server)
{
    using namespace std::placeholders;
    server.addMethod(QStringLiteral("seats.watch"), std::bind(&SeatWatch::watch, this, _1, _2),
                     description(QStringLiteral("seats.watch")));
    server.addMethod(QStringLiteral("seats.unwatch"), std::bind(&SeatWatch::unwatch, this, _1, _2),
                     description(QStringLiteral("seats.unwatch")));
    // What a seat map needs besides the seats: the company's rules, to grey what may not be sold.
    server.addMethod(QStringLiteral("seats.rules"), [](const rpc::ObjectServer::Caller &, const QJsonObject &) {
        const seatrules::Settings rules = seatrules::readSettings();
        return QJsonObject{{QStringLiteral("neighbour"), rules.neighbourBlock ? QStringLiteral("block") : QStringLiteral("off")},
                           {QStringLiteral("reservationLapseMinutes"), rules.reservationLapseMinutes}};
    }, description(QStringLiteral("seats.rules")));
    connect(&server, &rpc::ObjectServer::connectionClosed, this, &SeatWatch::forgetConnection);
    // An answered request may have written to the store, so the feed is asked to look at once
    // instead of at its next interval. The look is queued, and the flag lets many answers in one
    // turn of the event loop share it.
    connect(&server, &rpc::ObjectServer::answered, this, [this] {
        if (!m_feed || m_lookQueued)
            return;
        m_lookQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the look, so that an answer arriving from here on can queue another.
            m_lookQueued = false;
            if (m_feed)
                m_feed->lookNow();
        }, Qt::QueuedConnection);
    });
    // A burst of writes (one delta of many seats) is read once.
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(20);
    connect(&m_recheck, &QTimer::timeout, this, &SeatWatch::recheck);
}

SeatWatch::~SeatWatch() = default;

QJsonValue SeatWatch::watch(const rpc::ObjectServer::Caller &caller, const QJsonObject &params)
{
    Trip trip;
    trip.line = rpc::intParam(params, "line");
    trip.trip = rpc::intParam(params, "trip");
    trip.date = QDate::fromString(rpc::stringParam(params, "date"), Qt::ISODate);
    if (!trip.date.isValid())
        throw rpc::RpcError(rpc::ErrorCode::InvalidParams, QStringLiteral("date is a day as YYYY-MM-DD"));
    // Everything that can refuse the request comes before the feed or the maps are touched, so a
    // refused watch leaves nothing behind. With 50 watches open, the 51st is refused.
    int own = 0;
    for (const auto &w : m_watches)
        own += w.second.connection == caller.connection ? 1 : 0;
    if (own >= kMaxWatchesPerConnection)
        throw rpc::RpcError(rpc::ErrorCode::LimitReached,
                            QStringLiteral("At most %1 seat maps watched per connection")
                                .arg(kMaxWatchesPerConnection));
    if (!m_feed) {
        m_feed = std::make_unique<db::ChangeFeed>(
            db::Database::forAlias(company::kStoreAlias).location(), QStringLiteral("durum"),
            QStringList{QStringLiteral("Tarih"), QStringLiteral("Hat"), QStringLiteral("Sefer")});
        connect(m_feed.get(), &db::ChangeFeed::changed, this, &SeatWatch::onChanged);
    }
    // Done at each watch, not just the first: forget() may have stopped the feed, and an interval
    // given to setInterval() takes effect here.
    m_feed->setInterval(m_interval);
    m_feed->start();
    // A second watcher shares the stored hash. Reading it again here could take in a change not
    // yet rechecked, and the earlier watchers would then never be told of it. The feed is already
    // started, so a write during the first read leads at worst to a recheck that finds no
    // difference.
    if (!m_seats.count(trip))
        m_seats[trip] = seatsOf(trip);
    const int id = ++m_lastWatch;
    m_watches[id] = {caller.connection, trip};
    return QJsonObject{{QStringLiteral("watch"), id}};
}

QJsonValue SeatWatch::unwatch(const rpc::ObjectServer::Caller &caller, const QJsonObject &params)
{
    const int id = rpc::intParam(params, "watch");
    const auto it = m_watches.find(id);
    // Another connection's watch is answered just like one that does not exist, so a caller can
    // end only its own.
    if (it == m_watches.end() || it->second.connection != caller.connection)
        throw rpc::RpcError(rpc::ErrorCode::UnknownHandle, QStringLiteral("Unknown watch %1").arg(id));
    forget(it);
    return QJsonObject{};
}

void SeatWatch::forgetConnection(quint64 connection)
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        // Taken first because forget() erases it; erasing from a std::map leaves the other
        // iterators valid.
        const auto next = std::next(it);
        if (it->second.connection == connection)
            forget(it);
        it = next;
    }
}

void SeatWatch::forget(std::map<int, Watch>::iterator it)
{
    // A copy, since the erase below destroys the watch it comes from.
    const Trip trip = it->second.trip;
    m_watches.erase(it);
    // The hash goes with the trip's last watcher, so a later watch starts from a fresh reading and
    // not from an outdated one.
    if (std::none_of(m_watches.begin(), m_watches.end(),
                     [&](const auto &w) { return w.second.trip == trip; }))
        m_seats.erase(trip);
    if (m_watches.empty() && m_feed)
        m_feed->stop();
}

void SeatWatch::onChanged(const QStringList &keys)
{
    // No keys means that something changed but not where, so every watched trip is read again.
    if (keys.isEmpty())
        m_dirty.insert(kAll);
    for (const QString &k : keys)
        m_dirty.insert(k);
    // A running timer is not restarted: steady writing cannot keep putting the recheck off, which
    // comes about 20 ms after the first change.
    if (!m_recheck.isActive())
        m_recheck.start();
}

void SeatWatch::recheck()
{
    // The set is emptied before the reading starts, so keys added later wait for the next round.
    const QSet<QString> dirty = std::exchange(m_dirty, {});
    const bool all = dirty.contains(kAll);
    for (auto &[trip, seats] : m_seats) {
        if (!all && !dirty.contains(keyOf(trip.date, trip.line, trip.trip)))
            continue;
        QByteArray now = seatsOf(trip);
        if (now == seats)
            continue;
        seats = std::move(now);
        const QJsonObject params{{QStringLiteral("line"), trip.line},
                                 {QStringLiteral("trip"), trip.trip},
                                 {QStringLiteral("date"), trip.date.toString(Qt::ISODate)}};
        for (const auto &[id, w] : m_watches) {
            if (w.trip != trip)
                continue;
            QJsonObject p = params;
            // Each watcher gets the id of its own watch; a connection watching the same trip twice
            // is told once for each.
            p.insert(QStringLiteral("watch"), id);
            m_server.notify(w.connection, QStringLiteral("seats.changed"), p);
        }
    }
}

QByteArray SeatWatch::seatsOf(const Trip &trip) const
{
    db::Database &s = db::Database::forAlias(company::kStoreAlias);
    const db::Dialect &d = s.dialect();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        // The fixed order makes equal records give an equal hash, however the store returns them.
        // Only these four columns count: a change to another field of a seat record, such as a
        // name, notifies nobody.
        QSqlQuery q = s.exec(QStringLiteral("select koltuk, durum, cins, alindigi_yer from durum"
                                            " where tarih=? and hat=? and sefer=?"
                                            " order by koltuk, durum, cins, alindigi_yer"),
                             {d.toStore(trip.date, db::FieldType::Date),
                              d.toStore(trip.line, db::FieldType::Integer),
                              d.toStore(trip.trip, db::FieldType::Integer)});
        while (q.next())
            for (int i = 0; i < 4; ++i)
                hash.addData(q.value(i).toString().toUtf8().append('\x1f'));
        q.finish();
    } catch (const db::Error &e) {
        qWarning().noquote() << QStringLiteral("Seats of line %1 trip %2 cannot be read: %3")
                                    .arg(trip.line).arg(trip.trip).arg(e.text());
    }
    return hash.result();
}

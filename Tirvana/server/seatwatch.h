#pragma once

#include "platform/db/changefeed.h"
#include "platform/rpc/objectserver.h"

#include <QDate>
#include <QObject>
#include <QSet>

#include <map>
#include <memory>
#include <tuple>

// Live seat maps: a workstation watches a line, trip and day ("seats.watch") and is sent
// "seats.changed" whenever a seat record of it changes, whoever wrote it. The store's change
// feed says that something changed; a trip's seats are then read again and only a real change
// of them is sent, so a sale on one trip does not wake the watchers of every other.
class SeatWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxWatchesPerConnection = 50;

    // Adds seats.watch and seats.unwatch to the server; lives as long as the server.
    explicit SeatWatch(rpc::ObjectServer &server);
    ~SeatWatch() override;

    // How often SQLite is checked for commits of other programs; those of this server's
    // requests are looked for as each is answered.
    void setInterval(int ms) { m_interval = ms; }
    int watchCount() const { return int(m_watches.size()); }

private:
    struct Trip
    {
        QDate date;
        int line = 0;
        int trip = 0;
        bool operator<(const Trip &o) const
        {
            return std::tie(date, line, trip) < std::tie(o.date, o.line, o.trip);
        }
        bool operator==(const Trip &) const = default;
    };
    struct Watch
    {
        quint64 connection = 0;
        Trip trip;
    };

    QJsonValue watch(const rpc::ObjectServer::Caller &caller, const QJsonObject &params);
    QJsonValue unwatch(const rpc::ObjectServer::Caller &caller, const QJsonObject &params);
    void forgetConnection(quint64 connection);
    void forget(std::map<int, Watch>::iterator it);
    void onChanged(const QStringList &keys);
    void recheck();
    // The trip's seat records as read now, as one value to compare.
    QByteArray seatsOf(const Trip &trip) const;

    rpc::ObjectServer &m_server;
    std::unique_ptr<db::ChangeFeed> m_feed; // made once someone watches
    int m_interval = 200;
    std::map<int, Watch> m_watches;
    std::map<Trip, QByteArray> m_seats; // the last seats read of every trip watched
    int m_lastWatch = 0;
    QSet<QString> m_dirty;  // keys of trips to read again; "*" for all
    QTimer m_recheck;
    bool m_lookQueued = false; // the store is looked at once the requests of this turn are in
};

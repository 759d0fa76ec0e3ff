#pragma once

#include "client/seyahatclient.h"

#include "platform/db/alias.h"

#include <QDate>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

namespace db { class Database; }

// What the server benchmarks share: the real program started headless, what the system says
// of its process, and the store and workstations of the steady streams.
namespace benchserver {

// Starts the real program headless on a free loopback port, with its settings in configDir
// and the store given (empty: the one in the environment), and the arguments given (such as
// --listen, to come back on the port it had); returns the endpoint it printed.
QUrl startTirvana(QProcess &process, const QString &configDir, const QString &store = QString(),
                  const QStringList &arguments = {});
// CPU seconds a process has used, user and system (what getrusage says of a child, read
// while it runs).
double cpuSeconds(qint64 pid);
// A process's resident memory in bytes.
qint64 residentBytes(qint64 pid);
// This thread's CPU seconds.
double threadCpuSeconds();
// The processes whose parent is pid.
QList<qint64> childProcesses(qint64 pid);
// The PostgreSQL server's processes on this machine (the postmaster and its children: the
// backends, the writers, autovacuum), found from the backend of db's connection; none when
// the store is not PostgreSQL or its server runs elsewhere.
QList<qint64> postgresProcesses(db::Database &db);

// The steady streams' trip: one branch, a line leaving from it (so the branch may change its
// seat records), the measured trip's seats, and one seat of its own for each client.
constexpr int kHat = 7;
constexpr int kSefer = 70;
constexpr int kSeats = 30;          // seat records of the measured trip
constexpr int kMaxClients = 50;
// Each client turns a seat of its own, on trips next to the measured one.
inline int ownTrip(int client) { return kSefer + 1 + client / 46; }
inline int ownSeat(int client) { return 1 + client % 46; }
inline const QString kPassword = QStringLiteral("bench-pass");
// A week ahead: no seat of a trip that has left is sold, and every day's trip leaves at some hour.
inline const QString kDay = QDate::currentDate().addDays(7).toString(Qt::ISODate);

// The steady streams' store, named in TIRVANA_YOL: a temporary SQLite directory, or with
// $TIRVANA_BENCH_POSTGRES (postgresql://user@host/anydb) a database of its own on that
// PostgreSQL server, dropped at the end. Filler records on lines far away make the rest of
// the seat table.
class StreamStore
{
public:
    explicit StreamStore(int fillers);
    ~StreamStore();

    const QString &url() const { return m_url; }
    // A temporary directory for the servers' settings.
    QString dir() const { return m_dir.path(); }
    db::Database &db() const;
    bool onPostgres() const { return m_where.kind == db::StoreLocation::Kind::PostgreSQL; }
    int fillers() const { return m_fillers; }
    // Adds or removes filler records until the rest of the seat table holds this many.
    void resizeTo(int fillers);

private:
    QTemporaryDir m_dir;
    QString m_url;
    db::StoreLocation m_where;
    int m_fillers = 0;
};

// A workstation of the branch: the real client logged in, with the trip's two providers.
struct Workstation
{
    client::SeyahatClient client;
    int object = 0;
    int seats = 0;
    int durum = 0;

    void open(const QUrl &url);
    // Fetches the measured trip's seats; returns how many came.
    int fetchTrip();
    // Turns one seat from sold to reserved and back: the record is matched on all its values.
    void updateSeat(int trip, int seat, bool toReserved);
};

// What a steady stream did: the operations done, the clients that failed, its wall time.
struct StreamResult
{
    int done = 0;
    int failed = 0;
    double seconds = 0;
};

// A steady stream: clients, each on its own thread and connection (client c on
// urls[c % urls.size()]), alternate a fetch of the trip's seats and an update of a seat of
// their own, opsPerClient operations each (a multiple of 4: every seat ends as it began).
// Logging in is not part of it: atStart runs once every client is in, just before the clock.
StreamResult runStream(const QList<QUrl> &urls, int clients, int opsPerClient,
                       const std::function<void()> &atStart);

} // namespace benchserver

/*
 * Sets up and drives a load test of the Tirvana server: it fills a store, starts the server as a
 * child process and runs many client threads against it. StreamStore has to exist first, since it
 * sets the TIRVANA_YOL variable that startTirvana passes on and creates the records the clients
 * rely on. runStream then gives each thread a Workstation, which alternates between fetching one
 * shared trip and updating a seat of its own. The /proc readers supply CPU and memory figures for
 * the server and, with a local PostgreSQL, for its processes too.
 */
#include "benchserver.h"

#include "company/password.h"
#include "company/store.h"
#include "company/tables.h"

#include "platform/db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <latch>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace benchserver {

namespace {

const QString kFiller = QStringLiteral("dolgu"); // Alindigi_yer of the records that fill the table

// The same server and options, another database.
QString inDatabase(const QString &url, const QString &name)
{
    // The search for the path's slash starts after "://", so those two slashes are not taken for
    // it, and stops before the query, which may hold slashes itself. With name b, host/app?x=1
    // becomes host/b?x=1, and a url without a path gets one.
    const int authority = url.indexOf(QLatin1String("://")) + 3;
    const int query = url.indexOf(QLatin1Char('?'), authority);
    const QString head = query < 0 ? url : url.left(query);
    const int slash = head.indexOf(QLatin1Char('/'), authority);
    return (slash < 0 ? head : head.left(slash)) + QLatin1Char('/') + name
           + (query < 0 ? QString() : url.mid(query));
}

// The fields after the command's closing parenthesis in /proc/PID/stat (the state is the first).
QList<QByteArray> statFields(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readAll();
    // The last parenthesis is the one to look for, because a command name may itself contain
    // spaces and parentheses. After the split, index 0 is the state and index 1 the parent's
    // process number.
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

QByteArray commandName(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

// The caller owns the process and must keep it alive while the server is needed, as destroying a
// QProcess kills its program. An empty store leaves TIRVANA_YOL as inherited, which is the
// StreamStore's if one was made before.
QUrl startTirvana(QProcess &process, const QString &configDir, const QString &store,
                  const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    if (!store.isEmpty())
        env.insert(QStringLiteral("TIRVANA_YOL"), store);
    // Port 0 lets the system choose a free port, which is why the real address has to be read from
    // the server's output below.
    env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
    env.insert(QStringLiteral("TIRVANA_DIALOGS"), QStringLiteral("console"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TIRVANA_BINARY), arguments);
    QString seen;
    const QString marker = QStringLiteral("serves workstations on ");
    while (!seen.contains(marker) && process.waitForReadyRead(30000))
        seen += QString::fromUtf8(process.readAllStandardOutput());
    // Output arrives in arbitrary pieces, so the marker may come before the rest of its line;
    // reading goes on until the newline, or the address could be cut short.
    while (!seen.mid(seen.indexOf(marker)).contains(QLatin1Char('\n')) && process.waitForReadyRead(5000))
        seen += QString::fromUtf8(process.readAllStandardOutput());
    return QUrl(seen.mid(seen.indexOf(marker) + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed());
}

// The total since the process started, without its children, so a measurement is the difference of
// two calls. A process that is gone gives 0.
double cpuSeconds(qint64 pid)
{
    // utime and stime are the 12th and 13th fields after the command.
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13)
        return 0;
    // Both fields count clock ticks: 150 + 50 ticks at 100 a second make 2 seconds.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 residentBytes(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the resident size in pages: 2560 pages of 4096 bytes are 10,485,760
    // bytes. Shared pages are included, so a sum over several PostgreSQL processes counts shared
    // memory repeatedly.
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Covers the calling thread only; the client threads that runStream creates are not in it.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 child = name.toLongLong(&isPid);
        // A process may exit between the listing and this read; its fields are then empty, the
        // parent reads as 0 and it is left out.
        if (isPid && statFields(child).value(1).toLongLong() == pid)
            children << child;
    }
    return children;
}

QList<qint64> postgresProcesses(db::Database &db)
{
    if (db.location().kind != db::StoreLocation::Kind::PostgreSQL)
        return {};
    // The connection's own backend leads to the rest: its parent is the postmaster, whose direct
    // children are the other backends and the background processes, including those serving other
    // databases.
    QSqlQuery q = db.exec(QStringLiteral("SELECT pg_backend_pid()"));
    const qint64 backend = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    const qint64 postmaster = statFields(backend).value(1).toLongLong();
    // A backend of a server elsewhere has the number of some other process here, or none.
    if (backend <= 0 || commandName(backend) != "postgres" || commandName(postmaster) != "postgres")
        return {};
    return QList<qint64>{postmaster} + childProcesses(postmaster);
}

StreamStore::StreamStore(int fillers)
{
    const QString postgres = qEnvironmentVariable("TIRVANA_BENCH_POSTGRES");
    // The process number in the name keeps benchmarks running at the same time out of each other's
    // database.
    const QString database = QStringLiteral("tirvana_bench_%1").arg(QCoreApplication::applicationPid());
    m_url = postgres.isEmpty() ? m_dir.path() : inDatabase(postgres, database);
    qputenv("TIRVANA_YOL", m_url.toUtf8());
    m_where = db::locationFromUrl(m_url);
    // Clears what an earlier run with the same process number may have left, so the store starts
    // empty.
    db::Dialect::forKind(m_where.kind)->dropStore(m_where);
    db::Dialect::forKind(m_where.kind)->createStore(m_where);
    tables::create(db(), false);
    db().transaction([&] {
        db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES ('Tokat', ?)"),
                  {passwords::hash(kPassword)});
        db().exec(QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no, Nereye) VALUES ('Tokat', ?, 'Sivas')"),
                  {kHat});
        QSqlQuery insert(db().connection());
        // No columns are named, so the values depend on the column order that tables::create gives
        // durum; resizeTo relies on it as well.
        insert.prepare(QStringLiteral("INSERT INTO durum VALUES (?,?,?,'satildi','erkek',?,'Tokat')"));
        auto add = [&](int hat, int sefer, int seat) {
            insert.bindValue(0, kDay);
            insert.bindValue(1, hat);
            insert.bindValue(2, sefer);
            insert.bindValue(3, seat);
            insert.exec();
        };
        for (int seat = 1; seat <= kSeats; ++seat)
            add(kHat, kSefer, seat);
        // One sold seat for each possible client, so that concurrent updates never touch the same
        // record. runStream must therefore not be given more than kMaxClients clients.
        for (int c = 0; c < kMaxClients; ++c)
            add(kHat, ownTrip(c), ownSeat(c));
    });
    resizeTo(fillers);
}

StreamStore::~StreamStore()
{
    // Connections are closed first because PostgreSQL by default refuses to drop a database that
    // has open sessions. Without PostgreSQL the store lies in m_dir, which removes itself.
    db::Database::closeAll();
    if (onPostgres())
        db::Dialect::forKind(m_where.kind)->dropStore(m_where);
}

db::Database &StreamStore::db() const
{
    return db::Database::forAlias(company::kStoreAlias);
}

void StreamStore::resizeTo(int fillers)
{
    if (fillers < m_fillers) {
        db().exec(QStringLiteral("DELETE FROM durum WHERE Alindigi_yer=? AND Hat>=?"),
                  {kFiller, 100 + fillers / 46}).finish();
        m_fillers = fillers / 46 * 46;
    }
    db().transaction([&] {
        QSqlQuery insert(db().connection());
        insert.prepare(QStringLiteral("INSERT INTO durum VALUES (?,?,?,'satildi','erkek',?,?)"));
        for (int i = m_fillers; i < fillers; ++i) {
            // 46 seats a trip, on lines 100 and up, far from the measured ones.
            insert.bindValue(0, kDay);
            insert.bindValue(1, 100 + i / 46);
            insert.bindValue(2, 1);
            insert.bindValue(3, 1 + i % 46);
            insert.bindValue(4, kFiller);
            insert.exec();
        }
    });
    m_fillers = fillers;
}

void Workstation::open(const QUrl &url)
{
    client.connectTo(url);
    client.login(QStringLiteral("Tokat"), kPassword);
    object = client.createObject();
    seats = client.provider(object, QStringLiteral("tedariksefer"));
    durum = client.provider(object, QStringLiteral("tedarikdurum"));
}

int Workstation::fetchTrip()
{
    return client.getRecords(seats, {{QStringLiteral("hat"), kHat}, {QStringLiteral("sefer"), kSefer}}, -1, false)
        .value(QLatin1String("rows")).toArray().size();
}

// The original must describe the seat as it now stands, so the calls for one seat have to
// alternate, beginning with toReserved true on a seat that is "satildi".
void Workstation::updateSeat(int trip, int seat, bool toReserved)
{
    QJsonObject original{{QStringLiteral("Tarih"), kDay}, {QStringLiteral("Hat"), kHat},
                         {QStringLiteral("Sefer"), trip}, {QStringLiteral("Koltuk"), seat},
                         {QStringLiteral("Durum"), toReserved ? QStringLiteral("satildi") : QStringLiteral("siparis")},
                         {QStringLiteral("Cins"), QStringLiteral("erkek")},
                         {QStringLiteral("Alindigi_yer"), QStringLiteral("Tokat")}};
    const QJsonObject change{{QStringLiteral("state"), QStringLiteral("update")},
                             {QStringLiteral("original"), original},
                             {QStringLiteral("values"),
                              QJsonObject{{QStringLiteral("Durum"), toReserved ? QStringLiteral("siparis") : QStringLiteral("satildi")}}}};
    const QJsonObject result = client.applyUpdates(durum, {change}, 0);
    // A refusal comes back as a result, not an exception; throwing here makes runStream count the
    // client as failed instead of counting the operation as done.
    if (result.value(QLatin1String("errorCount")).toInt() != 0)
        throw client::Error(1, QStringLiteral("update refused: %1").arg(QString::fromUtf8(
            QJsonDocument(result.value(QLatin1String("errors")).toArray()).toJson(QJsonDocument::Compact))));
}

// Needs at least one url; clients are dealt over them in turn, so five clients on two servers
// split three and two. The threads use this function's locals by reference, which holds because
// all are joined before it returns.
StreamResult runStream(const QList<QUrl> &urls, int clients, int opsPerClient,
                       const std::function<void()> &atStart)
{
    std::atomic<int> done{0}, failed{0};
    std::latch connected(clients), go(1);
    std::vector<QThread *> threads;
    for (int c = 0; c < clients; ++c) {
        threads.push_back(QThread::create([&, c] {
            try {
                Workstation w;
                try {
                    w.open(urls.at(c % urls.size()));
                } catch (...) {
                    // A client that cannot connect must still count down, or connected.wait()
                    // would block forever; the rethrow lets the outer handler count the failure.
                    connected.count_down();
                    throw;
                }
                connected.count_down();
                go.wait();
                for (int i = 0; i < opsPerClient; ++i) {
                    // Even operations fetch, odd ones update: i = 1 reserves the seat, i = 3 sells
                    // it again. With opsPerClient at 4 the seat ends as it began; an odd number of
                    // updates leaves it reserved for the next run on the same store.
                    if (i % 2 == 1)
                        w.updateSeat(ownTrip(c), ownSeat(c), (i / 2) % 2 == 0);
                    else if (w.fetchTrip() != kSeats)
                        throw client::Error(1, QStringLiteral("the trip came with another seat count"));
                    ++done;
                }
                w.client.close();
            } catch (const std::exception &e) {
                // Only the first failure is printed, though all are counted. A failed client skips
                // its remaining operations, so done can fall short of clients * opsPerClient.
                if (failed++ == 0)
                    qWarning("a client failed: %s", e.what());
            }
        }));
        threads.back()->start();
    }
    connected.wait();
    // Runs when every client has connected or failed and none has begun its operations, so
    // readings taken here exclude connecting and logging in.
    atStart();
    QElapsedTimer t;
    t.start();
    go.count_down();
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    // The time runs until the slowest client has finished and closed its connection.
    return {done.load(), failed.load(), t.nsecsElapsed() / 1e9};
}

} // namespace benchserver

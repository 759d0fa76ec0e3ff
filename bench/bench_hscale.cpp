// Several servers on one PostgreSQL store: 20 workstations, each on its own thread and
// connection, alternate a fetch of a trip's seats and an update of a seat of their own, spread
// round-robin over 1, 2 and 3 real programs. Beside the operations a second: the CPU seconds
// of the servers, of the store's processes and of the clients against what the machine's cores
// give in the same wall time, so that it shows whether the store or the machine saturates.

#include "benchserver.h"

#include "platform/db/database.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace benchserver;

constexpr int kClients = 20;
constexpr int kOpsPerClient = 800;  // a multiple of 4, so every seat ends as it began
constexpr int kFillers = 100000;    // the rest of the seat table, as the steady stream has it

StreamStore &store()
{
    static StreamStore *made = [] {
        static StreamStore store(kFillers);
        // The statistics of the freshly filled table now, not from autovacuum during a run.
        store.db().exec(QStringLiteral("VACUUM ANALYZE")).finish();
        return &store;
    }();
    return *made;
}

// The load average over the last minute.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// The machine's CPU time since boot, all of it and the part not idle (anyone's work).
struct MachineTime
{
    double total = 0;
    double busy = 0;
};
MachineTime machineTime()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // cpu user nice system idle iowait irq softirq steal ...
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    MachineTime t;
    for (int i = 1; i < fields.size() && i <= 8; ++i)
        t.total += fields.at(i).toDouble();
    t.busy = t.total - fields.value(4).toDouble() - fields.value(5).toDouble();
    return t;
}

// The CPU seconds of each of the store's processes now.
std::map<qint64, double> storeCpu()
{
    std::map<qint64, double> seconds;
    for (qint64 pid : postgresProcesses(store().db()))
        seconds[pid] = cpuSeconds(pid);
    return seconds;
}

// The CPU seconds the store's processes spent since `before` (one that has begun since, all of
// its own), and the most that one of them spent.
std::pair<double, double> storeCpuSince(const std::map<qint64, double> &before)
{
    double spent = 0, most = 0;
    for (const auto &[pid, now] : storeCpu()) {
        const auto was = before.find(pid);
        const double one = now - (was == before.end() ? 0 : was->second);
        spent += one;
        most = std::max(most, one);
    }
    return {spent, most};
}

// The servers of one run, each with its own settings, on the one store.
struct Servers
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QList<QUrl> urls;

    explicit Servers(int n)
    {
        for (int i = 0; i < n; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            const QString config = store().dir() + QStringLiteral("/config-%1").arg(i);
            urls << startTirvana(*processes.back(), config, store().url());
        }
    }
    ~Servers()
    {
        for (auto &p : processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    std::vector<double> cpu() const
    {
        std::vector<double> seconds;
        for (const auto &p : processes)
            seconds.push_back(cpuSeconds(p->processId()));
        return seconds;
    }
};

void BM_Servers(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("TIRVANA_BENCH_POSTGRES")) {
        state.SkipWithError("set TIRVANA_BENCH_POSTGRES to a PostgreSQL server "
                            "(postgresql://user@host/anydb): several servers share one store only there");
        return;
    }
    static double oneServer = 0; // operations a second through one server, for the others' figure
    const int n = int(state.range(0));
    const double cores = double(sysconf(_SC_NPROCESSORS_ONLN));
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        Servers servers(n);
        if (std::any_of(servers.urls.begin(), servers.urls.end(), [](const QUrl &u) { return u.isEmpty(); })) {
            state.SkipWithError("a server did not start");
            return;
        }
        std::vector<double> serversBefore;
        std::map<qint64, double> storeBefore;
        double clientsBefore = 0;
        MachineTime machineBefore;
        const StreamResult run = runStream(servers.urls, kClients, kOpsPerClient, [&] {
            serversBefore = servers.cpu();
            storeBefore = storeCpu();
            clientsBefore = cpuSeconds(QCoreApplication::applicationPid());
            machineBefore = machineTime();
        });
        const MachineTime machineAfter = machineTime();
        const std::vector<double> serversAfter = servers.cpu();
        const auto [storeSpent, busiestStoreProcess] = storeCpuSince(storeBefore);
        const double clientsSpent = cpuSeconds(QCoreApplication::applicationPid()) - clientsBefore;
        double serversSpent = 0, busiestServer = 0;
        for (size_t i = 0; i < serversAfter.size(); ++i) {
            serversSpent += serversAfter[i] - serversBefore[i];
            busiestServer = std::max(busiestServer, serversAfter[i] - serversBefore[i]);
        }
        if (run.failed != 0)
            state.SkipWithError("a client failed");

        const double opsPerSecond = run.done / run.seconds;
        if (n == 1)
            oneServer = opsPerSecond;
        state.SetIterationTime(run.seconds);
        state.counters["ops"] = run.done;
        state.counters["ops_per_s"] = opsPerSecond;
        if (n > 1 && oneServer > 0) {
            state.counters["over_one"] = opsPerSecond / oneServer;
            state.counters["goal_over_one"] = 0.8 * n;
        }
        // CPU seconds over the stream, and the share of the machine's cores they took.
        state.counters["servers_cpu_s"] = serversSpent;
        state.counters["busiest_server_cores"] = busiestServer / run.seconds;
        state.counters["store_cpu_s"] = storeSpent;
        state.counters["busiest_store_process_cores"] = busiestStoreProcess / run.seconds;
        state.counters["store_processes"] = double(storeBefore.size()); // 0: a store elsewhere
        state.counters["clients_cpu_s"] = clientsSpent;
        state.counters["wall_s"] = run.seconds;
        const double spent = serversSpent + storeSpent + clientsSpent;
        state.counters["cores_busy"] = spent / (cores * run.seconds);
        // The most the machine's cores could do at this CPU cost per operation, had they nothing else.
        state.counters["cpu_per_op_us"] = 1e6 * spent / run.done;
        state.counters["cores_ceiling_ops_per_s"] = cores * run.done / spent;
        // One server runs its requests one at a time, each waiting for the store's answer.
        state.counters["server_store_per_op_us"] = 1e6 * (serversSpent + storeSpent) / run.done;
        // Everyone's work, this benchmark's and the rest of the machine's.
        state.counters["machine_busy"] = (machineAfter.busy - machineBefore.busy)
                                         / std::max(1.0, machineAfter.total - machineBefore.total);
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_Servers)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Runs the server and workstation programs as real child processes and checks what they leave
 * behind: exit codes, printed text, log lines, registry keys and records in the store. The fixture
 * adds the branch Tokat and points the programs at the test's store and a temporary configuration
 * directory through env, so a test must change env before it starts a program. A server picks a
 * free port, and its endpoint is read from its output before a workstation is sent there. Short
 * runs go through runToEnd(), while servers stay in started until the destructor kills them.
 */
#include "storelock.h"
#include "tirvana/tirvanafixture.h"

#include "company/password.h"
#include "client/seyahatclient.h"
#include "platform/forms/commandline.h"
#include "platform/rpc/registration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The socket systemd gives a Type=notify service in $NOTIFY_SOCKET, here the test's own: it
// keeps what the service says, and when.
class NotifySocket
{
public:
    // Binds a datagram socket at the path and stores each message with the milliseconds since
    // m_clock started. Messages are taken in only while this thread's event loop turns, so said()
    // grows during qWaitFor() and not during a blocking wait.
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // sun_path is a short fixed array, 108 bytes on Linux. qstrncpy cuts a longer name to fit
        // and keeps the ending zero, so the path given must be short for the service to reach this
        // socket.
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << name.constData();
        m_clock.start();
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[4096];
            // One recv() takes one whole datagram, so an entry in m_said is one message even when
            // it has several lines.
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                m_said.push_back({QString::fromUtf8(buffer, int(n)), m_clock.elapsed()});
        });
    }
    ~NotifySocket()
    {
        // The notifier goes before the descriptor is closed, because it must not watch a number
        // the system may hand out again.
        m_notifier.reset();
        ::close(m_fd);
    }
    QString path() const { return m_path; }
    // Gives the messages in order of arrival with repeats kept, so a caller can count how often
    // one came.
    QStringList said() const
    {
        QStringList texts;
        for (const auto &s : m_said)
            texts << s.first;
        return texts;
    }
    // Milliseconds since the service last said this, or since the socket was made.
    qint64 sinceLast(const QString &text) const
    {
        // Searching from the newest backwards makes the first match the latest one. With matches
        // at 200 and 400 ms and the clock at 1900 ms, the result is 1500.
        for (auto it = m_said.rbegin(); it != m_said.rend(); ++it)
            if (it->first == text)
                return m_clock.elapsed() - it->second;
        return m_clock.elapsed();
    }

private:
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QElapsedTimer m_clock;
    std::vector<std::pair<QString, qint64>> m_said;
};

// The real programs, on the test's store, with their own configuration directory.
class ProcessTest : public TirvanaTest
{
protected:
    ProcessTest()
    {
        // The record holds the hash of the password, while the tests log in with the plain word.
        store.db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES (?, ?)"),
                        {QStringLiteral("Tokat"), passwords::hash(QStringLiteral("gizli"))}).finish();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("TIRVANA_YOL"), store.url());
        // Port 0 lets the system choose a free port, so two servers can run side by side.
        env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:0"));
        env.insert(QStringLiteral("TIRVANA_DIALOGS"), QStringLiteral("console"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    ~ProcessTest() override
    {
        // This runs before config and the inherited store are destroyed, so no server outlives the
        // files it works on. Waiting after kill() makes sure the process has ended before its
        // QProcess is deleted.
        for (QProcess *p : started) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    // Runs a program to its end; returns its exit code.
    int runToEnd(const QString &program, const QStringList &args, QString *output = nullptr,
                 const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // Error messages arrive in the same text as normal output, so a test can search one string
        // for both.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!input.isEmpty())
            p.write(input);
        // The program still receives what was written, followed by an end of input, so one that
        // reads until the end does not hang.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000)) {
            p.kill();
            ADD_FAILURE() << program.toStdString() << " did not end";
            return -1;
        }
        if (output)
            *output = QString::fromUtf8(p.readAll());
        // A crash gives -1, as a timeout does, so it cannot pass for an expected 0, 1 or 2.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Starts Tirvana as a user would and returns the endpoint it printed.
    QUrl startTirvana()
    {
        auto *p = new QProcess;
        // The list owns the process from here on, so the destructor ends it even when no endpoint
        // is found below.
        started.push_back(p);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(TIRVANA_BINARY), {});
        QString seen;
        const QString marker = QStringLiteral("serves workstations on ");
        // Whether it came or not, what it printed says below.
        (void)QTest::qWaitFor([&] {
            // Only standard output is read here. Standard error stays in the QProcess, where the
            // log test collects it later.
            seen += QString::fromUtf8(p->readAllStandardOutput());
            // A process that ends early stops the wait at once instead of using up the 30 seconds.
            return seen.contains(QLatin1Char('\n')) || p->state() == QProcess::NotRunning;
        }, 30000);
        const int at = seen.indexOf(marker);
        if (at < 0)
            return {};
        return QUrl(seen.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed());
    }

    // The programs find this same file because XDG_CONFIG_HOME points to config.
    QString registryFile() const { return config.path() + QStringLiteral("/tirvana/registry.ini"); }

    QTemporaryDir config;
    QProcessEnvironment env;
    // Owned by the fixture. The server started last is at the back, which the log test relies on.
    std::vector<QProcess *> started;
};

} // namespace

// The switches are given once as -RegServer and once as /unregserver, so both prefixes and mixed
// case are covered too.
TEST_F(ProcessTest, RegserverWritesTheKeysAndUnregserverRemovesThemWithoutAWindow)
{
    QString output;
    EXPECT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {QStringLiteral("-RegServer")}, &output), 0) << output.toStdString();
    const rpc::Registration registration(registryFile());
    auto entry = registration.lookup(QStringLiteral("Tirvana.seyahat"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->clsid, QStringLiteral("{C45398E8-4FA8-11D4-B4A9-C001089E9847}"));
    EXPECT_EQ(entry->program, QFileInfo(QStringLiteral(TIRVANA_BINARY)).absoluteFilePath());
    // The keys are also read raw, since lookup() gives back only an entry and would not show a
    // missing version or type library key.
    QSettings ini(registryFile(), QSettings::IniFormat);
    const QString clsid = QStringLiteral("CLSID/{C45398E8-4FA8-11D4-B4A9-C001089E9847}");
    EXPECT_EQ(ini.value(clsid + QStringLiteral("/Default")).toString(), QStringLiteral("seyahat Object"));
    EXPECT_EQ(ini.value(clsid + QStringLiteral("/ProgID/Default")).toString(), QStringLiteral("Tirvana.seyahat"));
    EXPECT_EQ(ini.value(clsid + QStringLiteral("/Version/Default")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(ini.value(clsid + QStringLiteral("/TypeLib/Default")).toString(), QStringLiteral("{C45398E5-4FA8-11D4-B4A9-C001089E9847}"));
    EXPECT_TRUE(ini.contains(clsid + QStringLiteral("/Borland DataBroker/Default")));

    EXPECT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {QStringLiteral("/unregserver")}), 0);
    EXPECT_FALSE(rpc::Registration(registryFile()).lookup(QStringLiteral("Tirvana.seyahat")).has_value());
}

TEST_F(ProcessTest, AnUnwritableRegistrationEndsStartUp)
{
    QFile blocker(config.path() + QStringLiteral("/tirvana"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
    blocker.close();
    QString output;
    // A plain start without a switch writes the registration as well, so the blocked directory is
    // enough to end it with 1.
    EXPECT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Error creating system registry entry"))) << output.toStdString();
}

TEST_F(ProcessTest, EmbeddingStartEndsAfterTheLastRelease)
{
    // Registering has to come first, because connectByProgId() finds the program to start through
    // the registry file.
    ASSERT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {QStringLiteral("/regserver")}), 0);
    // The client starts the registered program with the environment it has itself.
    const QByteArray saved[] = {qgetenv("XDG_CONFIG_HOME"), qgetenv("TIRVANA_LISTEN"), qgetenv("TIRVANA_DIALOGS")};
    // The variables are set in this process because the child inherits them. They are put back as
    // soon as the connection stands, so the rest of the run does not see them.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("TIRVANA_LISTEN", "127.0.0.1:0");
    qputenv("TIRVANA_DIALOGS", "console");
    client::SeyahatClient c;
    c.setTimeout(30000);
    c.connectByProgId(QStringLiteral("Tirvana.seyahat"), registryFile());
    qputenv("XDG_CONFIG_HOME", saved[0]);
    qputenv("TIRVANA_LISTEN", saved[1]);
    qputenv("TIRVANA_DIALOGS", saved[2]);
    c.login(QStringLiteral("Tokat"), QStringLiteral("gizli"));
    const int first = c.createObject();
    const int second = c.createObject();
    c.releaseObject(first);
    EXPECT_TRUE(c.isConnected()); // one object still lives
    c.releaseObject(second);
    // The last release takes the live objects from one to none, and the program started for this
    // client then ends. The client notices by losing its connection, which needs the event loop
    // that qWaitFor() turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.isConnected(); }, 20000));
}

TEST_F(ProcessTest, WorkstationCommandLineSellsListsAndReleases)
{
    const QUrl url = startTirvana();
    ASSERT_TRUE(url.isValid() && !url.isEmpty());
    const QStringList base{QStringLiteral("--url"), url.toString(), QStringLiteral("--branch"), QStringLiteral("Tokat"),
                           QStringLiteral("--password-stdin")};
    QString output;
    // Each command is a run of its own that logs in again, so the password is written to standard
    // input every time.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"sell", "3", "30", "17", "--woman"}, &output, "gizli\n"), 0)
        << output.toStdString();
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"seats", "3", "30"}, &output, "gizli\n"), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("kadin"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("1 record"))) << output.toStdString();
    // Counting records in the store shows that the sale took effect there and not only in the
    // printed text.
    EXPECT_EQ(count(QStringLiteral("durum")), 1);
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"release", "3", "30", "17"}, &output, "gizli\n"), 0)
        << output.toStdString();
    EXPECT_EQ(count(QStringLiteral("durum")), 0);
    // A refused login gives 1, the code for a command that was understood but failed.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"providers"}, &output, "wrong\n"), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Wrong branch name or password"))) << output.toStdString();
}

TEST_F(ProcessTest, WorkstationCommandLineSellsBesideAWomanOnlyTogether)
{
    // The rule is written before the server starts, so it is in force for the first sale.
    QDir(config.path()).mkpath(QStringLiteral("tirvana"));
    QFile ini(config.filePath(QStringLiteral("tirvana/server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[seats]\nneighbour=block\n");
    ini.close();
    // Seat 17 goes straight into the store, sold to a woman, so the sale of seat 18 meets the
    // rule. The record is for today because the sell command below names no date.
    store.addSeat(today, 3, 30, 17, QStringLiteral("satildi"), QStringLiteral("kadin"));
    const QUrl url = startTirvana();
    ASSERT_TRUE(url.isValid() && !url.isEmpty());
    const QStringList sell{QStringLiteral("--url"), url.toString(), QStringLiteral("--branch"),
                           QStringLiteral("Tokat"), QStringLiteral("--password-stdin"),
                           QStringLiteral("sell"), QStringLiteral("3"), QStringLiteral("30"),
                           QStringLiteral("18")};
    QString output;
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), sell, &output, "gizli\n"), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Yanındaki koltukta kadın yolcu var"))) << output.toStdString();
    // The refused sale must leave only the record of seat 17.
    EXPECT_EQ(count(QStringLiteral("durum")), 1);
    // The same command with one more option is accepted, which shows that the neighbour was the
    // sole reason for the refusal.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), sell + QStringList{"--together"}, &output, "gizli\n"), 0)
        << output.toStdString();
    EXPECT_EQ(count(QStringLiteral("durum")), 2);
}

TEST_F(ProcessTest, WorkstationCommandLineExplainsAndRefusesBadArguments)
{
    QString output;
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), {QStringLiteral("--help")}, &output), 0);
    for (const char *command : {"discover", "providers", "fetch", "params", "seats", "sell", "release", "apply"})
        EXPECT_TRUE(output.contains(QLatin1String(command))) << command;
    // Bad arguments give 2, apart from the 1 of a failed command. No server is started in this
    // test, so the code comes from the arguments alone.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), {}), 2);
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), {QStringLiteral("--bogus"), QStringLiteral("seats")}), 2);
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), {QStringLiteral("--timeout"), QStringLiteral("x"), QStringLiteral("seats")}), 2);
}

TEST_F(ProcessTest, AFailedRegistrationEndsStartUpBeforeAnyClientIsHeard)
{
    QFile blocker(config.path() + QStringLiteral("/tirvana"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString output;
    EXPECT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Error creating system registry entry"))) << output.toStdString();
    // The endpoint line must be missing, since a start that fails after printing it would already
    // have told clients where to connect.
    EXPECT_FALSE(output.contains(QStringLiteral("serves workstations"))) << output.toStdString();
}

TEST_F(ProcessTest, AnUnregistrationThatCannotWriteSaysSoAndFails)
{
    // mkpath() makes registry.ini itself a directory, so the path exists but cannot be written as
    // a file.
    ASSERT_TRUE(QDir().mkpath(registryFile())); // a directory where the file should be
    QString output;
    EXPECT_NE(runToEnd(QStringLiteral(TIRVANA_BINARY), {QStringLiteral("/UNREGSERVER")}, &output), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("Error removing system registry entry"))) << output.toStdString();
}

TEST_F(ProcessTest, ABusyPortIsNamedWithTheSettingToChangeAfterTheRegistrationIsWritten)
{
    QTcpServer other;
    // The test keeps a port chosen by the system for its whole length, so the server's attempt to
    // listen on the same address has to fail.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(other.serverPort());
    env.insert(QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("127.0.0.1:") + port);
    QString output;
    EXPECT_EQ(runToEnd(QStringLiteral(TIRVANA_BINARY), {}, &output), 1);
    // The message must name the busy port and each of the three places where another one can be
    // set.
    for (const QString &part : {port, QStringLiteral("--listen"), QStringLiteral("TIRVANA_LISTEN"), QStringLiteral("server.ini")})
        EXPECT_TRUE(output.contains(part)) << part.toStdString() << ": " << output.toStdString();
    // The registration is written before the port is opened, so the entry is there although
    // start-up ended with 1.
    EXPECT_TRUE(rpc::Registration(registryFile()).lookup(QStringLiteral("Tirvana.seyahat")).has_value());
}

TEST_F(ProcessTest, AWatchSeesSalesThroughAnotherServerAndWritesOfAnotherProcess)
{
    // Both servers work on one store. The watch is attached to the first and the sales go through
    // the second, so each change has to cross from one server to the other.
    const QUrl watched = startTirvana();
    const QUrl other = startTirvana();
    ASSERT_FALSE(watched.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const auto base = [](const QUrl &url) {
        return QStringList{QStringLiteral("--url"), url.toString(), QStringLiteral("--branch"),
                           QStringLiteral("Tokat"), QStringLiteral("--password-stdin")};
    };
    // A local QProcess, so its destructor kills the watch if an assertion leaves the test early.
    QProcess watcher;
    watcher.setProcessEnvironment(env);
    watcher.start(QStringLiteral(SEYAHAT_BINARY),
                  base(watched) + QStringList{"watch", "3", "30", "2027-03-01", "--count", "3"});
    // The line break ends the password. The input is left open, as the watch goes on running.
    watcher.write("gizli\n");
    QStringList lines;
    // Takes whole lines only, so a line arriving in two pieces is never compared half. The
    // argument is the total since the start, because lines keeps what earlier calls read.
    const auto linesReach = [&](int n) {
        return QTest::qWaitFor([&] {
            while (watcher.canReadLine())
                lines << QString::fromUtf8(watcher.readLine()).trimmed();
            return lines.size() >= n;
        }, 10000);
    };
    // The opening line has to arrive before the first sale. Otherwise that sale could already be
    // part of the opening count, and the later lines would be one short.
    ASSERT_TRUE(linesReach(1)) << watcher.readAllStandardError().constData();
    EXPECT_TRUE(lines.at(0).endsWith(QLatin1String(" 0 taken"))) << lines.at(0).toStdString();

    const QStringList sell = base(other) + QStringList{"sell", "3", "30", "17", "--date", "2027-03-01"};
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), sell, nullptr, "gizli\n"), 0);
    ASSERT_TRUE(linesReach(2));
    EXPECT_TRUE(lines.at(1).endsWith(QLatin1String(" 1 taken: 17 satildi erkek (Tokat)"))) << lines.at(1).toStdString();

    // Another trip's sale is not shown; a record written by this process into the store is.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY),
                       base(other) + QStringList{"sell", "3", "31", "17", "--date", "2027-03-01"}, nullptr, "gizli\n"), 0);
    // The dialect turns the date into the form this store keeps, so the watch's own query finds
    // the record whichever database is in use.
    const db::Dialect &d = store.db().dialect();
    store.db().exec(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer)"
                                   " VALUES (?, 3, 30, 'siparis', 'kadin', 20, 'Belvika')"),
                    {d.toStore(QDate(2027, 3, 1), db::FieldType::Date)}).finish();
    ASSERT_TRUE(linesReach(3));
    // Had the sale on trip 31 been reported, its line would stand here, still with 1 taken.
    EXPECT_TRUE(lines.at(2).contains(QLatin1String("2 taken"))) << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(2).contains(QLatin1String("20 siparis kadin (Belvika)"))) << lines.at(2).toStdString();

    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY),
                       base(other) + QStringList{"release", "3", "30", "17", "--date", "2027-03-01"}, nullptr, "gizli\n"), 0);
    ASSERT_TRUE(linesReach(4));
    EXPECT_TRUE(lines.at(3).endsWith(QLatin1String(" 1 taken: 20 siparis kadin (Belvika)"))) << lines.at(3).toStdString();
    // Three changes asked for, three seen: the watch ends by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(watcher.exitCode(), 0);
    // The opening state is not counted as a change: one opening line and three changes make four.
    EXPECT_EQ(lines.size(), 4);
}

TEST_F(ProcessTest, TheServerLogsOneLineWithItsLevelForEachEvent)
{
    const QUrl url = startTirvana();
    ASSERT_FALSE(url.isEmpty());
    // startTirvana() returns only the endpoint, so the process itself is taken from the back of
    // the list.
    QProcess *server = started.back();
    const QStringList base{QStringLiteral("--url"), url.toString(), QStringLiteral("--password-stdin")};
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"--branch", "Tokat", "providers"}, nullptr, "gizli\n"), 0);
    // A name with a line break in it stays on its one line.
    EXPECT_EQ(runToEnd(QStringLiteral(SEYAHAT_BINARY), base + QStringList{"--branch", "Tok\nat", "providers"}, nullptr, "gizli\n"), 1);
    QString log;
    // The failed login is the last event caused here, so once it is in the log the earlier ones
    // are there as well.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        log += QString::fromUtf8(server->readAllStandardError());
        return log.contains(QLatin1String("Failed login"));
    }, 10000)) << log.toStdString();
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString port = QString::number(url.port());
    for (const QString &expected :
         {QStringLiteral(" info Tirvana %1 serves workstations on ws://127.0.0.1:%2/ and the page on http://127.0.0.1:%2/; store ")
              .arg(QLatin1String(forms::projectVersion()), port),
          QStringLiteral(" info Branch Tokat logged in from 127.0.0.1"),
          QStringLiteral(" info Object 1 created for 127.0.0.1 (Tokat); 1 live"),
          QStringLiteral(" info Object 1 of 127.0.0.1 (Tokat) released; 0 live"),
          QStringLiteral(" warning Failed login as branch 'Tok?at' from 127.0.0.1")})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(expected); }))
            << expected.toStdString() << "\n" << log.toStdString();
    // A line has the form "2027-03-01T09:05:00 info Branch ...". Checking each line also shows
    // that the branch name was not split, because a line beginning with the rest of the name would
    // not match.
    const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d (debug|info|warning|error) \S)"));
    for (const QString &line : lines)
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();

    // Under systemd the journal takes the level from a prefix.
    env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("8:12345"));
    // A second server is needed, since a process sees only the environment it was started with.
    ASSERT_FALSE(startTirvana().isEmpty());
    QString journal;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        journal += QString::fromUtf8(started.back()->readAllStandardError());
        return journal.contains(QLatin1String("serves workstations"));
    }, 10000));
    // <6> is the syslog number for info. It has to open a line, so it stands either at the very
    // start of the text or right after a line break.
    EXPECT_TRUE(journal.contains(QLatin1String("\n<6>Tirvana ")) || journal.startsWith(QLatin1String("<6>Tirvana ")))
        << journal.toStdString();
}

TEST_F(ProcessTest, ReservationsLapseWhileTheServerRunsWithNoWorkstationConnected)
{
    QDir(config.path()).mkpath(QStringLiteral("tirvana"));
    QSettings ini(config.path() + QStringLiteral("/tirvana/server.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("seats/reservation_lapse_minutes"), 30);
    // ini lives until the end of the test, so without sync() the value might reach the file only
    // after the server has started.
    ini.sync();
    const db::Dialect &d = store.db().dialect();
    // A trip that left at midnight today: its reservation has lapsed, its sale has not.
    store.db().exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat) VALUES (30, 3, ?)"),
                    {d.toStore(QTime(0, 0), db::FieldType::Time)}).finish();
    // The second letter picks the seat: "siparis" has an i and takes seat 1, "satildi" has an a
    // and takes seat 2.
    for (const char *durum : {"siparis", "satildi"})
        store.db().exec(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer)"
                                       " VALUES (?, 3, 30, ?, 'erkek', ?, 'Tokat')"),
                        {d.toStore(QDate::currentDate(), db::FieldType::Date), QLatin1String(durum),
                         durum[1] == 'i' ? 1 : 2}).finish();
    ASSERT_FALSE(startTirvana().isEmpty());
    // Nobody is connected, so the fall from two records to one must come from the server's own
    // work.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("durum")) == 1; }, 10000));
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT durum FROM durum"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("satildi"));
    // Ends the read, so no open result holds on to the store when the fixture is taken down.
    q.finish();
}

TEST_F(ProcessTest, TheServiceTellsSystemdItIsReadyAndKeepsSayingItsLoopTurns)
{
    NotifySocket notify(config.filePath(QStringLiteral("notify")));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")); // a keep-alive every 0.2 s
    const QUrl url = startTirvana();
    ASSERT_FALSE(url.isEmpty());
    const QString alive = QStringLiteral("WATCHDOG=1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notify.said().count(alive) >= 3; }, 10000)) << notify.said().join('|').toStdString();
    // first() needs a list that is not empty, so the test stops here if nothing was said.
    ASSERT_FALSE(notify.said().isEmpty());
    // Readiness must be the first message, and it carries the status in the same datagram.
    EXPECT_EQ(notify.said().first(), QStringLiteral("READY=1\nSTATUS=Serving workstations on ") + url.toString());

    client::SeyahatClient c;
    // The sale below waits on a locked table, so the client must be ready to wait much longer than
    // the lock lasts.
    c.setTimeout(30000);
    c.connectTo(url);
    c.login(QStringLiteral("Tokat"), QStringLiteral("gizli"));
    const int seats = c.provider(c.createObject(), QStringLiteral("tedarikdurum"));
    const QJsonObject sale{{QStringLiteral("state"), QStringLiteral("insert")},
                           {QStringLiteral("values"), QJsonObject{{QStringLiteral("Tarih"), today.addDays(1).toString(Qt::ISODate)},
                                                                  {QStringLiteral("Hat"), 3}, {QStringLiteral("Sefer"), 30},
                                                                  {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                                                  {QStringLiteral("Koltuk"), 9}}}};
    // A sale the store keeps waiting holds the server's loop: no keep-alive comes meanwhile,
    // and the store lets go only once none has come for seven of them.
    StoreLock lock(store, QStringLiteral("durum"));
    bool missed = false;
    QTimer watch;
    // The timer has to fire while applyUpdates() waits, so the test relies on that call turning
    // this thread's event loop. The same loop takes in the messages that sinceLast() measures.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Seven keep-alives at 200 ms each make 1400 ms. Once the lock is released, isHeld() keeps
        // later ticks from doing anything.
        if (lock.isHeld() && notify.sinceLast(alive) > 1400) {
            missed = true;
            lock.release();
        }
    });
    watch.start(50);
    QJsonObject result;
    try {
        result = c.applyUpdates(seats, {sale}, 0);
    } catch (const client::Error &e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    // Lets go of the store also when the call ended before the gap was seen, so the server can go
    // on.
    lock.release();
    EXPECT_TRUE(missed);
    // The -1 keeps an empty result, as after the caught error, from passing for no errors.
    EXPECT_EQ(result.value(QLatin1String("errorCount")).toInt(-1), 0);
    // Counting starts again here, so only keep-alives sent after the server was held can satisfy
    // the wait.
    const qsizetype before = notify.said().count(alive);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notify.said().count(alive) >= before + 3; }, 10000));
}

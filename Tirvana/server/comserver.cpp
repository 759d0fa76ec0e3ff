#include "comserver.h"

#include "company/store.h"

#include "Tirvana_TLB.h"
#include "company/seatrules.h"
#include "seatwatch.h"
#include "servermetrics.h"
#include "watchdog.h"
#include "ticketservice.h"
#include "reportservice.h"
#include "serverdb.h"

#include "company/password.h"
#include "company/sessions.h"
#include "Tirvana/shell/anamakina.h"

#include "platform/db/alias.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/forms/application.h"
#include "platform/forms/commandline.h"
#include "platform/forms/dialogs.h"
#include "platform/rpc/registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <limits>

namespace comserver {

namespace {

QString serverIni()
{
    return db::settingsFile(QStringLiteral("server.ini"));
}

QString setting(const char *env, const char *key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return fromEnv;
    QSettings ini(serverIni(), QSettings::IniFormat);
    return ini.value(QStringLiteral("server/") + QLatin1String(key)).toString();
}

// A whole number of [server] in server.ini; the default when it is not there.
// A key without a group ("maxConnections") is one of [server].
template<typename T>
void number(const QSettings &ini, const char *key, T *value, qint64 least, qint64 scale = 1)
{
    const QString path = QLatin1String(key).contains(QLatin1Char('/')) ? QLatin1String(key)
                                                                        : QStringLiteral("server/") + QLatin1String(key);
    const QVariant v = ini.value(path);
    if (!v.isValid())
        return;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < least || n > std::numeric_limits<T>::max() / scale)
        throw db::Error(QStringLiteral("The setting %1 in %2 must be a whole number of at least %3, not '%4'")
                            .arg(QLatin1String(key), ini.fileName()).arg(least).arg(v.toString()));
    *value = T(n * scale);
}

void readLimits(rpc::ServerOptions &options)
{
    const QSettings ini(serverIni(), QSettings::IniFormat);
    rpc::Limits &l = options.limits;
    number(ini, "maxConnections", &l.maxConnections, 1);
    number(ini, "maxConnectionsPerAddress", &l.maxConnectionsPerAddress, 1);
    number(ini, "maxUnauthenticated", &l.maxUnauthenticated, 1);
    number(ini, "maxUnauthenticatedPerAddress", &l.maxUnauthenticatedPerAddress, 1);
    number(ini, "loginTimeout", &l.loginTimeoutMs, 1, 1000);
    number(ini, "requestTimeout", &l.requestTimeoutMs, 1, 1000);
    number(ini, "maxMessageBytes", &l.maxMessageBytes, 1024);
    number(ini, "maxObjectsPerConnection", &l.maxObjectsPerConnection, 1);
    number(ini, "maxProvidersPerConnection", &l.maxProvidersPerConnection, 1);
    number(ini, "maxPendingRequests", &l.maxPendingRequests, 1);
    number(ini, "maxQueuedBytes", &l.maxQueuedBytes, 1024);
    number(ini, "replyBacklogBytes", &l.replyBacklogBytes, 1024);
    number(ini, "maxRecordsPerFetch", &l.maxRecordsPerFetch, 1);
    number(ini, "pingInterval", &l.pingIntervalMs, 1, 1000);
    number(ini, "pingTimeout", &l.pingTimeoutMs, 1, 1000);
    rpc::ThrottleSettings &t = options.throttle;
    number(ini, "loginFreeFailures", &t.freeFailures, 0);
    number(ini, "loginDelay", &t.baseDelayMs, 0);
    number(ini, "loginMaxDelay", &t.maxDelayMs, 0);
    number(ini, "loginLockoutFailures", &t.lockoutFailures, 1);
    number(ini, "loginLockoutTime", &t.lockoutSeconds, 1);
    number(ini, "loginAddressFreeFailures", &t.addressFreeFailures, 0);
    number(ini, "loginAddressLockoutFailures", &t.addressLockoutFailures, 1);
    number(ini, "sessionLifetime", &options.sessionSeconds, 60);
}

// Who reads /metrics ([metrics] allow=, addresses and subnets) and how long /healthz waits for
// the store ([metrics] healthTimeout=, seconds).
void readMonitoring(rpc::ServerOptions &options)
{
    const QSettings ini(serverIni(), QSettings::IniFormat);
    rpc::MonitoringOptions &m = options.monitoring;
    m.metricsAllow = ini.value(QStringLiteral("metrics/allow")).toStringList();
    try {
        rpc::parseSubnets(m.metricsAllow);
    } catch (const rpc::Error &e) {
        throw db::Error(QStringLiteral("The setting allow under [metrics] in %1: %2").arg(ini.fileName(), e.text()));
    }
    number(ini, "metrics/healthTimeout", &m.healthTimeoutMs, 1, 1000);
}

// Other sites whose pages may connect: blank- or comma-separated, as QSettings reads a list.
QStringList allowedOrigins()
{
    QStringList origins;
    const QString fromEnv = qEnvironmentVariable("TIRVANA_ALLOWED_ORIGINS");
    if (!fromEnv.isEmpty())
        origins << fromEnv;
    else
        origins = QSettings(serverIni(), QSettings::IniFormat).value(QStringLiteral("server/allowedOrigins")).toStringList();
    QStringList out;
    for (const QString &o : std::as_const(origins))
        out << o.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    return out;
}

void parseListen(const QString &text, rpc::ServerOptions &options)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    QString host = colon > 0 ? text.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress address(host);
    if (host == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    if (!ok || port > 65535 || address.isNull())
        throw db::Error(QStringLiteral("Bad listening address '%1': give HOST:PORT").arg(text));
    options.host = address;
    options.port = quint16(port);
}

} // namespace

rpc::ServerOptions optionsFrom(const QStringList &arguments)
{
    rpc::ServerOptions options;
    QString listen;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--listen") && i + 1 < arguments.size())
            listen = arguments.at(i + 1);
        else if (arguments.at(i).startsWith(QLatin1String("--listen=")))
            listen = arguments.at(i).mid(9);
    }
    if (listen.isEmpty())
        listen = setting("TIRVANA_LISTEN", "listen");
    if (!listen.isEmpty())
        parseListen(listen, options);
    options.certificateFile = setting("TIRVANA_TLS_CERT", "certificate");
    options.keyFile = setting("TIRVANA_TLS_KEY", "key");
    options.allowedOrigins = allowedOrigins();
    readLimits(options);
    readMonitoring(options);
    return options;
}

QStringList storedHashes(const QString &branch)
{
    db::Query q;
    q.setSQL({QStringLiteral("select*from sube"), QStringLiteral("where sube_adi=:sube_adi;")});
    q.setParamType(QStringLiteral("sube_adi"), db::FieldType::String);
    q.ParamByName(QStringLiteral("sube_adi")).setValue(branch);
    q.Open();
    QStringList hashes;
    for (q.First(); !q.Eof(); q.Next())
        hashes << q.FieldByName(QStringLiteral("Sifre"))->AsString();
    return hashes;
}

rpc::Credentials credentials()
{
    return {&storedHashes, &passwords::verify, [] {
                // A hash of a password nobody knows, made as real ones are, so it costs as
                // much to check; made once, by whichever thread asks first.
                static const QString standIn = passwords::hash(
                    QString::number(QRandomGenerator::system()->generate64(), 36).left(20));
                return standIn;
            }};
}

rpc::StartMode registerFromSwitches(const QStringList &arguments)
{
    const rpc::TypeLibrary &library = Tirvana_TLB::library();
    const rpc::StartMode mode = rpc::startModeFrom(arguments);
    rpc::Registration registration;
    if (mode == rpc::StartMode::UnregServer) {
        registration.unregisterServer(library);
        return mode;
    }
    // Refreshed on every start, with the endpoint asked for; a free port picked by the
    // system is written once the listener has it.
    const rpc::ServerOptions options = optionsFrom(arguments);
    registration.registerServer(library, QCoreApplication::applicationFilePath(),
                                QStringLiteral("ws://%1:%2/").arg(options.host.toString()).arg(options.port));
    return mode;
}

std::unique_ptr<rpc::ObjectServer> startServer(const QStringList &arguments)
{
    const rpc::TypeLibrary &library = Tirvana_TLB::library();
    const rpc::ServerOptions options = optionsFrom(arguments);
    auto server = std::make_unique<rpc::ObjectServer>(
        library, [](const rpc::Caller &caller) { return std::make_unique<Tseyahat>(caller.branch); },
        credentials());
    server->setCreationErrorHandler([](const QString &text) {
        // Shown once the client has its answer, so the client does not wait on the box.
        QTimer::singleShot(0, [text] { forms::Dialogs::instance().showError(text); });
    });
    new SeatWatch(*server); // owned by the server
    new TicketService(*server);
    new ReportService(*server);
    servermetrics::registerCounters();
    // Reservations lapse while the server runs, not only while a workstation is connected.
    if (auto lapse = seatrules::reservationLapse(seatrules::readSettings().reservationLapseMinutes))
        QObject::connect(server.get(), &QObject::destroyed, [lapse] {}); // held as long as the server
    // The branch workstation page, with the seat map's pictures under /pictures.
    server->setPages(rpc::StaticPages(QStringLiteral(":/web")));
    // Sessions in the store: pages reconnect without their password after a restart.
    server->setSessionStore(
        {[](const QByteArray &key, const rpc::SessionStore::Kept &kept) {
             sessions::save(company::store(), key, {kept.branch, kept.expires});
         },
         [](const QByteArray &key) -> std::optional<rpc::SessionStore::Kept> {
             if (const auto kept = sessions::load(company::store(), key))
                 return rpc::SessionStore::Kept{kept->branch, kept->expires};
             return std::nullopt;
         },
         [](const QByteArray &key) { sessions::remove(company::store(), key); }});
    server->setHealthProbe([where = company::store().location()] { return servermetrics::probeStore(where); });
    try {
        server->listen(options);
    } catch (const rpc::Error &e) {
        throw rpc::Error(QStringLiteral("%1\nChoose another address or port with --listen HOST:PORT, "
                                       "the environment variable TIRVANA_LISTEN, or listen=HOST:PORT "
                                       "under [server] in %2.")
                            .arg(QString::fromUtf8(e.what()), serverIni()));
    }
    const QString endpoint = server->endpoint().toString();
    rpc::Registration().registerServer(library, QCoreApplication::applicationFilePath(), endpoint);
    QTextStream(stdout) << "Tirvana serves workstations on " << endpoint << Qt::endl;
    QUrl store(db::resolveAlias(company::kStoreAlias).target);
    qInfo().noquote() << QStringLiteral("Tirvana %1 serves workstations on %2 and the page on %3; store %4")
                             .arg(QLatin1String(forms::projectVersion()), endpoint,
                                  server->pageUrl().toString(),
                                  store.toDisplayString(QUrl::RemovePassword | QUrl::RemoveQuery));
    return server;
}

rpc::StartMode initialize(const QStringList &arguments, std::unique_ptr<rpc::ObjectServer> *server)
{
    const rpc::StartMode mode = registerFromSwitches(arguments);
    if (mode != rpc::StartMode::RegServer && mode != rpc::StartMode::UnregServer)
        *server = startServer(arguments);
    return mode;
}

void attach(rpc::ObjectServer &server, forms::Application &app, rpc::StartMode mode)
{
    if (Anaform) {
        Anaform->setWebPage(server.pageUrl());
        // Each workstation object raises the counter and shows its label, as it comes and goes.
        QObject::connect(&Tseyahat::events(), &WorkstationEvents::created, Anaform, [](const QString &label) {
            Anaform->istasyonekle(1);
            Anaform->setSubeAdi(label);
        });
        QObject::connect(&Tseyahat::events(), &WorkstationEvents::released, Anaform,
                         [] { Anaform->istasyonekle(-1); });
    }
    // Serving from here on: systemd hears it, and then that the loop turns.
    new Watchdog(server.endpoint(), &server);
    app.addCloseQuery([&server] {
        if (server.objectCount() == 0)
            return true;
        return forms::Dialogs::instance().messageBox(kWarningText, kWarningTitle,
                                                     QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::No, QMessageBox::Warning)
               == QMessageBox::Yes;
    });
    if (mode == rpc::StartMode::Automation)
        QObject::connect(&server, &rpc::ObjectServer::lastObjectReleased, &server, [&server, &app] {
            // The release is answered first; the client must not see the program vanish.
            QTimer::singleShot(0, &server, [&server, &app] {
                server.flush();
                app.Terminate();
            });
        });
}

} // namespace comserver

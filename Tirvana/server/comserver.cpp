#include "comserver.h"

#include "Tirvana_TLB.h"
#include "serverdb.h"

#include "Tirvana/data/password.h"

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/rpc/registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

namespace comserver {

namespace {

QString setting(const char *env, const char *key)
{
    const QString fromEnv = qEnvironmentVariable(env);
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings ini(QDir(config).filePath(QStringLiteral("tirvana/server.ini")), QSettings::IniFormat);
    return ini.value(QStringLiteral("server/") + QLatin1String(key)).toString();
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
    return options;
}

bool authenticate(const QString &branch, const QString &password)
{
    db::Query q;
    q.setSQL({QStringLiteral("select*from sube"), QStringLiteral("where sube_adi=:sube_adi;")});
    q.setParamType(QStringLiteral("sube_adi"), db::FieldType::String);
    q.ParamByName(QStringLiteral("sube_adi")).setValue(branch);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        if (passwords::verify(q.FieldByName(QStringLiteral("Sifre"))->AsString(), password))
            return true;
    return false;
}

rpc::StartMode initialize(const QStringList &arguments, std::unique_ptr<rpc::ObjectServer> *server)
{
    const rpc::TypeLibrary &library = Tirvana_TLB::library();
    const rpc::StartMode mode = rpc::startModeFrom(arguments);
    rpc::Registration registration;
    if (mode == rpc::StartMode::UnregServer) {
        registration.unregisterServer(library);
        return mode;
    }
    const rpc::ServerOptions options = optionsFrom(arguments);
    QString endpoint;
    if (mode != rpc::StartMode::RegServer) {
        auto s = std::make_unique<rpc::ObjectServer>(
            library, [] { return std::make_unique<Tseyahat>(); }, &authenticate);
        s->setCreationErrorHandler([](const QString &text) {
            // Shown once the client has its answer, so the client does not wait on the box.
            QTimer::singleShot(0, [text] { forms::Dialogs::instance().showError(text); });
        });
        s->listen(options);
        endpoint = s->endpoint().toString();
        QTextStream(stdout) << "Tirvana serves workstations on " << endpoint << Qt::endl;
        *server = std::move(s);
    } else {
        endpoint = QStringLiteral("ws://%1:%2/").arg(options.host.toString()).arg(options.port);
    }
    registration.registerServer(library, QCoreApplication::applicationFilePath(), endpoint);
    return mode;
}

void attach(rpc::ObjectServer &server, forms::Application &app, rpc::StartMode mode)
{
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

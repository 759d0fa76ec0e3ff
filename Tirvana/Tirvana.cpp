#include "Tirvana.h"

#include "data/Dataunit.h"
#include "masterdata/calisan.h"
#include "masterdata/oto.h"
#include "masterdata/sube_is.h"
#include "schedule/K_ekle.h"
#include "schedule/hafunit.h"
#include "schedule/hat_isle.h"
#include "schedule/no_unit.h"
#include "schedule/seferunit.h"
#include "schedule/sefkayit.h"
#include "seatmap/gor.h"
#include "seatmap/koltukunit.h"
#include "seatmap/seferno.h"
#include "shell/anamakina.h"
#include "shell/digerunit.h"
#include "shell/veri_isle.h"
#include "server/comserver.h"

#include "platform/db/database.h"
#include "platform/forms/application.h"
#include "platform/forms/commandline.h"
#include "platform/forms/dialogs.h"

#include <QApplication>

void createFormSet(forms::Application &app)
{
    app.CreateForm(Anaform);
    app.CreateForm(veri);
    app.CreateForm(formgor);
    app.CreateForm(Datamod);
    app.CreateForm(sefer);
    app.CreateForm(koltuk);
    app.CreateForm(subem);
    app.CreateForm(diger);
    app.CreateForm(hafprg);
    app.CreateForm(hat_is);
    app.CreateForm(kayitekle);
    app.CreateForm(Formcalisan);
    app.CreateForm(otobus);
    app.CreateForm(formsefer);
    app.CreateForm(Formno);
    app.CreateForm(sefergos);
}

namespace {

const char kUsage[] = R"(Usage: tirvana [OPTIONS]

The head office's administration program of an intercity bus company, and the application
server that branch workstations connect to for seat records.

Options:
  --headless          serve without a display: windows are drawn nowhere, messages go to
                      standard error and questions take their default answer
  --listen HOST:PORT  where workstations connect (default 127.0.0.1:4211; port 0 takes a
                      free one); anywhere but loopback needs a TLS certificate and key
  -regserver          write the registration and end
  -unregserver        remove the registration and end
  -embedding          started by a workstation: ends when its last object is released
  -h, --help          show this text
  --version           show the version

Switches may start with - or /, in any letter case.

Environment:
  TIRVANA_YOL         the store: a directory (SQLite) or a postgresql:// URL; else [yol]
                      url= in $XDG_CONFIG_HOME/tirvana/aliases.ini, else
                      $XDG_DATA_HOME/tirvana/yol
  TIRVANA_LISTEN      as --listen; else [server] listen= in $XDG_CONFIG_HOME/tirvana/server.ini
  TIRVANA_TLS_CERT, TIRVANA_TLS_KEY
                      PEM certificate and key (else [server] certificate= and key=); the
                      server then speaks wss://
  TIRVANA_PICTURES    directory of the seat pictures (default: pictures/ beside the program,
                      else share/tirvana/pictures)
  TIRVANA_DIALOGS=console
                      messages to standard error, questions take their default answer
)";

// Start-up proper; everything it made is gone when it returns.
int startTirvana()
{
    forms::Application app;
    // Declared after the form set's owner: live objects are released while the windows
    // they report to still exist.
    std::unique_ptr<rpc::ObjectServer> server;
    try {
        // The registration first: when it fails, nothing has been served and no window exists.
        const rpc::StartMode mode = comserver::registerFromSwitches(QApplication::arguments());
        if (mode == rpc::StartMode::RegServer || mode == rpc::StartMode::UnregServer)
            return 0;
        createFormSet(app);
        // Clients are heard only once the main window exists to count their objects.
        server = comserver::startServer(QApplication::arguments());
        comserver::attach(*server, app, mode);
    } catch (const std::exception &e) {
        forms::Dialogs::instance().showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return app.Run();
}

} // namespace

int runTirvana(int argc, char **argv)
{
    if (const std::optional<int> code = forms::answerHelpOrVersion(argc, argv, kUsage))
        return *code;
    // --headless: an application server on a machine without a display. The windows exist
    // but are drawn nowhere, and messages go to standard error; set before Qt starts.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = QByteArray(argv[i]).toLower();
        if (arg == "--headless" || arg == "-headless" || arg == "/headless") {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qputenv("TIRVANA_DIALOGS", "console");
        }
    }
    forms::useServiceLog();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tirvana"));
    // Without anyone at the screen, boxes would wait for ever: texts go to standard error.
    if (qEnvironmentVariable("TIRVANA_DIALOGS") == QLatin1String("console"))
        forms::Dialogs::install(std::make_unique<forms::ConsoleDialogs>());
    const int code = startTirvana();
    // The stores go before Qt's own SQL registry does at exit.
    db::Database::closeAll();
    return code;
}

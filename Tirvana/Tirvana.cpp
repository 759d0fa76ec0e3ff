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
    // --headless: an application server on a machine without a display. The windows exist
    // but are drawn nowhere, and messages go to standard error; set before Qt starts.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = QByteArray(argv[i]).toLower();
        if (arg == "--headless" || arg == "-headless" || arg == "/headless") {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qputenv("TIRVANA_DIALOGS", "console");
        }
    }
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

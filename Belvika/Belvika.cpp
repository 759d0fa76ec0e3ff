#include "Belvika.h"

#include "Unit1.h"

#include "platform/db/database.h"
#include "platform/forms/application.h"
#include "platform/forms/commandline.h"
#include "platform/forms/dialogs.h"

#include <QApplication>

#include <exception>

namespace {

const char kUsage[] = R"(Usage: belvika [OPTIONS]

Shows the seat table (durum) of the store in an editable grid: "Button2" stores the
edits, "Button1" reads the table again.

Options:
  -h, --help   show this text
  --version    show the version

Environment:
  TIRVANA_YOL  the store: a directory (SQLite) or a postgresql:// URL; else [yol] url= in
               $XDG_CONFIG_HOME/tirvana/aliases.ini, else $XDG_DATA_HOME/tirvana/yol
)";

} // namespace

int startBelvika(forms::Application &app)
{
    try {
        app.CreateForm(Form1);
    } catch (const std::exception &e) {
        forms::Dialogs::instance().showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return app.Run();
}

int runBelvika(int argc, char **argv)
{
    if (const std::optional<int> code = forms::answerHelpOrVersion(argc, argv, kUsage))
        return *code;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Belvika"));
    int code = 0;
    {
        forms::Application app;
        code = startBelvika(app);
    }
    // The stores go before Qt's own SQL registry does at exit.
    db::Database::closeAll();
    return code;
}

#include "Belvika.h"

#include "Unit1.h"

#include "platform/db/database.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"

#include <QApplication>

#include <exception>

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

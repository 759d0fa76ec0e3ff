#include "tirvanafixture.h"

#include "Tirvana/Tirvana.h"
#include "company/tables.h"

#include <QTimer>

TirvanaTest::TirvanaTest()
{
    tables::create(store.db(), false);
}

TirvanaTest::~TirvanaTest()
{
    app.reset();
}

void TirvanaTest::createForms()
{
    app = std::make_unique<forms::Application>();
    createFormSet(*app);
}

int TirvanaTest::run(const std::function<void()> &work)
{
    QTimer::singleShot(0, [work] { work(); });
    return app->Run();
}

int TirvanaTest::count(const QString &table)
{
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    q.next();
    const int n = q.value(0).toInt();
    q.finish();
    return n;
}

#include "tirvanafixture.h"

#include "Tirvana/Tirvana.h"
#include "Tirvana/data/tables.h"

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

void TirvanaTest::addSeat(const QDate &day, int hat, int sefer, int koltuk, const QString &durum,
                          const QString &cins)
{
    store.db()
        .exec(QStringLiteral("INSERT INTO durum VALUES (?,?,?,?,?,?,?)"),
              {day.toString(Qt::ISODate), hat, sefer, durum, cins, koltuk, QStringLiteral("Tokat")})
        .finish();
}

int TirvanaTest::count(const QString &table)
{
    QSqlQuery q = store.db().exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    q.next();
    const int n = q.value(0).toInt();
    q.finish();
    return n;
}

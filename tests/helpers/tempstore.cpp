#include "tempstore.h"

#include "platform/db/alias.h"
#include "platform/db/error.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QRandomGenerator>

namespace testing_support {

QString TempStore::postgresServer() { return qEnvironmentVariable("TIRVANA_TEST_POSTGRES"); }

QString TempStore::withDatabase(const QString &serverUrl, const QString &database)
{
    // postgresql://user@host:port/NAME?params: the path between the authority and '?'.
    const int authority = serverUrl.indexOf(QLatin1String("://")) + 3;
    const int query = serverUrl.indexOf(QLatin1Char('?'), authority);
    const QString head = query < 0 ? serverUrl : serverUrl.left(query);
    const QString tail = query < 0 ? QString() : serverUrl.mid(query);
    const int slash = head.indexOf(QLatin1Char('/'), authority);
    return (slash < 0 ? head : head.left(slash)) + QLatin1Char('/') + database + tail;
}

TempStore::TempStore()
{
    m_hadYol = qEnvironmentVariableIsSet("TIRVANA_YOL");
    m_oldYol = qgetenv("TIRVANA_YOL");
    db::Database::closeAll();
    const QString server = postgresServer();
    if (server.isEmpty()) {
        m_url = m_dir.path();
    } else {
        const QString name = QStringLiteral("t_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->generate64(), 0, 36);
        m_url = withDatabase(server, name);
    }
    m_where = db::locationFromUrl(m_url);
    db::Dialect::forKind(m_where.kind)->createStore(m_where);
    qputenv("TIRVANA_YOL", m_url.toUtf8());
}

TempStore::~TempStore()
{
    db::Database::closeAll();
    if (isPostgres()) {
        try {
            db::Dialect::forKind(m_where.kind)->dropStore(m_where);
        } catch (const db::Error &e) {
            qWarning("Cannot drop the test store: %s", e.what());
        }
    }
    if (m_hadYol)
        qputenv("TIRVANA_YOL", m_oldYol);
    else
        qunsetenv("TIRVANA_YOL");
}

QStringList TempStore::rows(const QString &table)
{
    db::Database &store = db();
    const db::Dialect &d = store.dialect();
    const QString name = store.tableName(table);
    QSqlDatabase connection = store.connection();
    const QList<db::FieldDef> fields = d.tableFields(connection, name);
    QStringList columns;
    for (const db::FieldDef &f : fields)
        columns << d.quote(f.column());
    QSqlQuery q = store.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(columns.join(QLatin1Char(',')), d.quote(name), d.rowIdColumn()));
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant v = d.fromStore(q.value(i), fields.at(i).type);
            if (v.isNull())
                cells << QStringLiteral("-");
            else if (fields.at(i).type == db::FieldType::Date)
                cells << v.toDate().toString(Qt::ISODate);
            else if (fields.at(i).type == db::FieldType::Time)
                cells << v.toTime().toString(QStringLiteral("HH:mm:ss"));
            else if (fields.at(i).type == db::FieldType::Float)
                cells << QString::number(v.toDouble(), 'g', 15);
            else
                cells << v.toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    q.finish();
    return out;
}

void TempStore::exec(const QStringList &statements)
{
    for (const QString &s : statements)
        db().exec(s).finish();
}

void TempStore::createSeatTable()
{
    using db::FieldType;
    db().createTable(QStringLiteral("durum"),
                     {{QStringLiteral("Tarih"), FieldType::Date, 0, {}},
                      {QStringLiteral("Hat"), FieldType::Integer, 0, {}},
                      {QStringLiteral("Sefer"), FieldType::Integer, 0, {}},
                      {QStringLiteral("Durum"), FieldType::String, 10, {}},
                      {QStringLiteral("Cins"), FieldType::String, 5, {}},
                      {QStringLiteral("Koltuk"), FieldType::Integer, 0, {}},
                      {QStringLiteral("Alindigi_yer"), FieldType::String, 20, {}}});
}

void TempStore::addSeat(const QDate &day, int hat, int sefer, int koltuk, const QString &durum,
                        const QString &cins, const QString &yer)
{
    const auto text = [](const QString &s) {
        return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
    };
    db().exec(QStringLiteral("INSERT INTO durum VALUES (?,?,?,?,?,?,?)"),
              {text(day.toString(Qt::ISODate)), hat, sefer, text(durum), text(cins), koltuk,
               text(yer)})
        .finish();
}

void TempStore::addLine(int hat, const QString &nereden, const QString &nereye)
{
    db().exec(QStringLiteral("INSERT INTO hatlar (nereden, hat_no, nereye) VALUES (?,?,?)"),
              {nereden, hat, nereye})
        .finish();
}

} // namespace testing_support

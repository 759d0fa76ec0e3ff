#include "changefeed.h"

#include "database.h"
#include "error.h"

#include <QLoggingCategory>
#include <QSqlDriver>

namespace db {

ChangeFeed::ChangeFeed(const StoreLocation &where, const QString &table,
                       const QStringList &keyColumns, QObject *parent)
    : QObject(parent)
    , m_where(where)
    , m_table(table)
    , m_keyColumns(keyColumns)
{
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &ChangeFeed::check);
}

ChangeFeed::~ChangeFeed() = default;

void ChangeFeed::start()
{
    if (m_db)
        return;
    m_db = std::make_unique<Database>(QStringLiteral("changes-%1").arg(m_table), m_where);
    if (m_where.kind == StoreLocation::Kind::SQLite) {
        m_version = QVariant();
        check();
        m_timer.start();
        return;
    }
    try {
        installTrigger();
    } catch (const Error &e) {
        // Without the trigger the feed cannot tell what changed, only that anything may have.
        qWarning().noquote() << QStringLiteral("Changes of %1 are looked for every %2 ms: %3")
                                    .arg(m_table).arg(m_timer.interval()).arg(e.text());
        m_timer.start();
        return;
    }
    QSqlDriver *driver = m_db->connection().driver();
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) {
                Q_EMIT changed(payload.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
            });
    driver->subscribeToNotification(m_table.toLower() + QStringLiteral("_changed"));
}

void ChangeFeed::stop()
{
    m_timer.stop();
    m_db.reset();
}

void ChangeFeed::lookNow()
{
    if (m_db && m_where.kind == StoreLocation::Kind::SQLite)
        check();
}

void ChangeFeed::check()
{
    if (m_where.kind != StoreLocation::Kind::SQLite) {
        Q_EMIT changed({});
        return;
    }
    try {
        QSqlQuery q = m_db->exec(QStringLiteral("PRAGMA data_version"));
        const QVariant version = q.next() ? q.value(0) : QVariant();
        q.finish();
        const bool moved = m_version.isValid() && version != m_version;
        m_version = version;
        if (moved)
            Q_EMIT changed({});
    } catch (const Error &e) {
        qWarning().noquote() << QStringLiteral("Changes of %1 cannot be looked for: %2")
                                    .arg(m_table, e.text());
    }
}

void ChangeFeed::installTrigger()
{
    Database &s = *m_db;
    const QString table = s.tableName(m_table);
    const QString name = m_table.toLower() + QStringLiteral("_changed");
    QStringList oldKey, newKey;
    for (const QString &column : m_keyColumns) {
        const QString c = s.dialect().quote(column);
        oldKey << QStringLiteral("coalesce(OLD.%1::text, '')").arg(c);
        newKey << QStringLiteral("coalesce(NEW.%1::text, '')").arg(c);
    }
    const QString separator = QStringLiteral(" || '|' || ");
    s.transaction([&] {
        // Servers starting together make the trigger one after the other.
        s.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('%1'))").arg(name)).finish();
        s.exec(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                   " IF TG_OP <> 'INSERT' THEN PERFORM pg_notify('%1', %2); END IF;"
                   " IF TG_OP <> 'DELETE' THEN PERFORM pg_notify('%1', %3); END IF;"
                   " RETURN NULL; END $$")
                   .arg(name, oldKey.join(separator), newKey.join(separator)))
            .finish();
        s.exec(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2"
                              " FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(name, s.dialect().quote(table)))
            .finish();
    });
}

} // namespace db

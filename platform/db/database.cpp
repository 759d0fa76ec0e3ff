#include "database.h"

#include "error.h"

#include <QSqlError>

#include <atomic>
#include <map>

namespace db {

namespace {
std::map<QString, std::unique_ptr<Database>> &aliasStores()
{
    static std::map<QString, std::unique_ptr<Database>> stores;
    return stores;
}
// Connections are opened on worker threads too (a health check of the store).
std::atomic<int> g_connectionSerial = 0;
} // namespace

QString newConnectionName(const QString &purpose)
{
    return QStringLiteral("db%1-%2").arg(++g_connectionSerial).arg(purpose);
}

namespace {
// Whether a statement may make, drop or rename a table (DDL runs without values).
bool changesTables(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const char *word : {"CREATE", "DROP", "ALTER"})
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

QString bareTableName(const QString &componentName)
{
    QString name = componentName;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

Database::Database(const QString &aliasName, const StoreLocation &where)
    : m_alias(aliasName)
    , m_where(where)
    , m_connectionName(newConnectionName(aliasName))
    , m_dialect(Dialect::forKind(where.kind))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_connectionName);
    try {
        m_dialect->configure(db, where);
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw Error(QStringLiteral("Cannot open the store of alias %1: %2").arg(aliasName, text));
    }
    m_dialect->afterOpen(db);
}

Database::~Database()
{
    m_failed.clear();
    m_kept.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

Database &Database::forAlias(const QString &alias)
{
    auto &stores = aliasStores();
    const QString key = alias.toLower();
    auto it = stores.find(key);
    if (it == stores.end())
        it = stores.emplace(key, std::make_unique<Database>(alias, resolveAlias(alias))).first;
    return *it->second;
}

void Database::closeAll() { aliasStores().clear(); }

QSqlDatabase Database::connection() const { return QSqlDatabase::database(m_connectionName, false); }

bool Database::hasTable(const QString &componentName)
{
    const QString bare = bareTableName(componentName);
    QSqlDatabase db = connection();
    const QStringList names = m_dialect->tableNames(db);
    for (const QString &n : names)
        if (n.compare(bare, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Database::tableName(const QString &componentName)
{
    const QString bare = bareTableName(componentName);
    // The catalog is asked once a session per table; statements that change tables forget.
    forgetIfNewSession();
    const QString key = bare.toLower();
    if (auto it = m_tableNames.find(key); it != m_tableNames.end())
        return it->second;
    QSqlDatabase db = connection();
    const QStringList names = m_dialect->tableNames(db);
    for (const QString &n : names)
        if (n.compare(bare, Qt::CaseInsensitive) == 0)
            return m_tableNames[key] = n;
    throw Error(QStringLiteral("Table does not exist.\nTable: %1\nAlias: %2").arg(componentName, m_alias));
}

void Database::failed(QSqlQuery &query)
{
    const QString text = query.lastError().text();
    // A table gone since its name was looked up fails here; the next lookup asks again.
    m_tableNames.clear();
    if (inTransaction()) {
        m_aborted = true;
        m_failed.push_back(std::move(query));
    }
    throw Error(text);
}

void Database::reconnectIfLost()
{
    // A store server that went away and came back (PostgreSQL restarted): the next statement
    // outside a transaction opens a new session; the one that met the loss has failed.
    QSqlDatabase c = connection();
    if (c.isOpen() || inTransaction())
        return;
    m_failed.clear();
    m_aborted = false;
    if (!c.open())
        throw Error(QStringLiteral("Cannot open the store of alias %1: %2").arg(m_alias, c.lastError().text()));
    m_dialect->afterOpen(c);
    ++m_session;
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    if (!values.isEmpty()) {
        KeptStatement once;
        return exec(once, sql, values);
    }
    reconnectIfLost();
    if (!m_aborted)
        m_failed.clear();
    if (changesTables(sql))
        m_tableNames.clear();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        failed(q);
    m_aborted = false;
    return q;
}

QSqlQuery Database::exec(KeptStatement &kept, const QString &sql, const QVariantList &values)
{
    reconnectIfLost();
    if (!m_aborted)
        m_failed.clear();
    // A failed statement is not kept: the next run prepares it anew.
    auto fail = [&] {
        QSqlQuery q = std::move(*kept.query);
        kept.query.reset();
        failed(q);
    };
    if (!kept.query || kept.session != m_session || kept.sql != sql) {
        kept.query.emplace(connection());
        kept.query->setForwardOnly(true);
        kept.sql = sql;
        kept.session = m_session;
        if (!kept.query->prepare(sql))
            fail();
    }
    for (int i = 0; i < values.size(); ++i)
        kept.query->bindValue(i, values.at(i));
    if (!kept.query->exec())
        fail();
    m_aborted = false;
    return *kept.query;
}

QSqlQuery Database::execKept(const QString &sql, const QVariantList &values)
{
    forgetIfNewSession();
    auto it = m_kept.find(sql);
    if (it == m_kept.end()) {
        // A handful of texts in practice; the bound is against a caller that builds many.
        if (m_kept.size() >= 64)
            m_kept.clear();
        it = m_kept.emplace(sql, KeptStatement{}).first;
    } else if (it->second.query && it->second.query->isActive()) {
        KeptStatement once;
        return exec(once, sql, values);
    }
    return exec(it->second, sql, values);
}

void Database::forgetIfNewSession()
{
    if (m_keptSession == m_session)
        return;
    m_kept.clear();
    m_tableNames.clear();
    m_keptSession = m_session;
}

void Database::createTable(const QString &table, const QList<FieldDef> &fields)
{
    transaction([&] {
        for (const QString &sql : m_dialect->createTableSql(table, fields))
            exec(sql).finish();
    });
    m_dialect->learnFields(fields);
}

QList<FieldDef> Database::tableFields(const QString &table)
{
    QSqlDatabase db = connection();
    const QList<FieldDef> fields = m_dialect->tableFields(db, table);
    m_dialect->learnFields(fields);
    return fields;
}

void Database::lockUntilCommit(const QString &key)
{
    if (!inTransaction())
        throw Error(QStringLiteral("A key is locked only inside a transaction"));
    const QString sql = m_dialect->lockKeySql();
    if (!sql.isEmpty())
        execKept(sql, {key}).finish();
}

void Database::transaction(const std::function<void()> &work)
{
    // Nested calls join the outer transaction.
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        try {
            work();
        } catch (...) {
            --m_transactionDepth;
            throw;
        }
        --m_transactionDepth;
        return;
    }
    exec(m_dialect->beginSql());
    m_transactionDepth = 1;
    try {
        work();
        m_transactionDepth = 0;
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        m_transactionDepth = 0;
        QSqlQuery rollback(connection());
        rollback.exec(QStringLiteral("ROLLBACK"));
        m_aborted = false;
        throw;
    }
}

} // namespace db

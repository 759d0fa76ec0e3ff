/*
 * Turns a JSON delta into INSERT, UPDATE and DELETE statements on the one table behind a dataset.
 * apply reads the table's columns, opens a transaction and sends each row through applyInSavepoint
 * to applyRow, which picks the method for the row's state. Those methods convert values with
 * columnsOf and whereAll, call the hook if one is set, and execute through run. A db::Error thrown
 * along the way becomes that row's reported message, while other exceptions end the whole apply.
 * The columns, statements and row context are members set up by apply, so the private helpers work
 * only during it.
 */
#include "resolver.h"

#include "packet.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QSqlQuery>

namespace provider {

namespace {

const QString kRecordChanged = QStringLiteral("Record changed by another user");

} // namespace

Resolver::Resolver(db::Dataset &dataset) : m_dataset(dataset) {}

QString Resolver::sourceTable() const
{
    if (const auto *table = qobject_cast<const db::Table *>(&m_dataset)) {
        if (table->TableName().isEmpty())
            throw db::Error(QStringLiteral("Missing TableName property"));
        return table->TableName();
    }
    // A query that names no update table falls through to the throw at the end, as does any other
    // kind of dataset.
    if (const auto *query = qobject_cast<const db::Query *>(&m_dataset)) {
        const QString name = query->updateTable();
        if (!name.isEmpty())
            return name;
    }
    throw db::Error(QStringLiteral("Cannot resolve the update table"));
}

QString Resolver::updateTable() const
{
    // Asks the dataset for its database, not m_database, which is null until the first apply.
    return m_dataset.database().tableName(sourceTable());
}

QJsonObject Resolver::apply(const QJsonArray &delta, int maxErrors)
{
    // Cleared first, so an apply that throws does not leave the previous call's true behind.
    m_committed = false;
    m_database = &m_dataset.database();
    const CatalogKey key{m_database, m_database->session(), sourceTable()};
    if (!(key == m_catalogKey)) {
        // The key is emptied before the reads and set after them: if a read throws, the next apply
        // finds no match and reads the catalog again. The kept statements go too, as they belong
        // to the old session or table.
        m_catalogKey = {};
        m_statements.clear();
        m_table = m_database->tableName(key.source);
        m_columns = m_database->tableFields(m_table);
        m_catalogKey = key;
    }
    m_matchedFields.clear();
    for (const auto &field : m_dataset.Fields())
        m_matchedFields << field->FieldName();
    if (m_matchedFields.isEmpty()) // a closed query: its result is the table's fields
        for (const db::FieldDef &def : std::as_const(m_columns))
            m_matchedFields << def.name;

    // Not a db::Error, so it leaves the transaction callback as an exception, which rolls the work
    // back, and is told apart from real failures by its own catch below.
    struct TooManyErrors {};
    QJsonArray errors;
    // Starts each delta with an empty list of written records, so hooks do not see those of an
    // earlier one.
    m_context = {};
    m_context.database = m_database;
    try {
        m_database->transaction([&] {
            // Inside a caller's transaction throwing undoes nothing, so undo our own part.
            m_database->exec(QStringLiteral("SAVEPOINT delta_apply"));
            for (qsizetype i = 0; i < delta.size(); ++i) {
                // With maxErrors 0 the first failure undoes everything, so the rows need no
                // savepoint of their own.
                const std::optional<QString> failure = applyInSavepoint(delta.at(i), maxErrors != 0);
                if (!failure)
                    continue;
                errors.append(QJsonObject{{QStringLiteral("row"), int(i)},
                                          {QStringLiteral("message"), *failure}});
                // With maxErrors 2, two failed rows are tolerated and the third (3 > 2) undoes the
                // delta; a negative value skips the test.
                if (maxErrors >= 0 && errors.size() > maxErrors) {
                    m_database->exec(QStringLiteral("ROLLBACK TO SAVEPOINT delta_apply"));
                    m_database->exec(QStringLiteral("RELEASE SAVEPOINT delta_apply"));
                    throw TooManyErrors{};
                }
            }
            m_database->exec(QStringLiteral("RELEASE SAVEPOINT delta_apply"));
        });
        m_committed = true;
    } catch (const TooManyErrors &) {
        // rolled back; the errors say why
    } catch (...) {
        m_catalogKey = {};
        throw;
    }
    if (!errors.isEmpty())
        m_catalogKey = {}; // a table changed behind the server's back shows as failed rows
    return {{QStringLiteral("errorCount"), int(errors.size())}, {QStringLiteral("errors"), errors}};
}

std::optional<QString> Resolver::applyInSavepoint(const QJsonValue &row, bool undoAlone)
{
    if (!undoAlone) { // the first failure undoes the whole delta
        try {
            applyRow(row);
        } catch (const db::Error &e) {
            return e.text();
        }
        return std::nullopt;
    }
    // Stores that abort the whole transaction on a failed statement must lose only this row.
    m_database->exec(QStringLiteral("SAVEPOINT delta_row"));
    try {
        // Only db::Error is caught here. Anything else a hook throws passes through and rolls back
        // the whole delta.
        applyRow(row);
    } catch (const db::Error &e) {
        // Rolling back to a savepoint keeps it in existence, so it must also be released before
        // the next row sets one of the same name.
        m_database->exec(QStringLiteral("ROLLBACK TO SAVEPOINT delta_row"));
        m_database->exec(QStringLiteral("RELEASE SAVEPOINT delta_row"));
        return e.text();
    }
    m_database->exec(QStringLiteral("RELEASE SAVEPOINT delta_row"));
    return std::nullopt;
}

void Resolver::applyRow(const QJsonValue &row)
{
    if (!row.isObject())
        throw db::Error(QStringLiteral("A delta row must be an object"));
    if (!m_refusal.isEmpty())
        throw db::Error(m_refusal);
    const QJsonObject r = row.toObject();
    m_context.row = r;
    // A missing member reads as undefined, which is not an object, so it is refused like one of
    // the wrong kind.
    const auto member = [&r](const QString &name) {
        const QJsonValue v = r.value(name);
        if (!v.isObject())
            throw db::Error(QStringLiteral("The row's '%1' must be an object").arg(name));
        return v.toObject();
    };
    const QString state = r.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("insert"))
        insertRow(member(QStringLiteral("values")));
    else if (state == QLatin1String("update"))
        updateRow(completeOriginal(member(QStringLiteral("original"))),
                  member(QStringLiteral("values")));
    else if (state == QLatin1String("delete"))
        deleteRow(completeOriginal(member(QStringLiteral("original"))));
    else
        throw db::Error(QStringLiteral("Unknown row state '%1'").arg(state));
}

// The reference points into m_columns and holds until the catalog is read again.
const db::FieldDef &Resolver::column(const QString &fieldName) const
{
    for (const db::FieldDef &def : m_columns)
        if (def.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return def;
    throw db::Error(QStringLiteral("Field '%1' not found").arg(fieldName));
}

bool Resolver::isWithheld(const QString &fieldName) const
{
    return m_withheld.contains(fieldName, Qt::CaseInsensitive);
}

QJsonObject Resolver::completeOriginal(const QJsonObject &original) const
{
    if (original.isEmpty())
        throw db::Error(QStringLiteral("The row has no original values to find the record by"));
    QJsonObject out;
    for (auto it = original.begin(); it != original.end(); ++it) {
        if (isWithheld(it.key()))
            continue;
        // The converted value is dropped; the call is made for its throw, so a bad field is
        // reported before a missing one.
        valueFromJson(it.value(), column(it.key())); // an unknown field or a wrong kind first
        out.insert(it.key(), it.value());
    }
    // Matching on a part of the record could change a record the client never saw.
    for (const QString &name : m_matchedFields) {
        if (isWithheld(name))
            continue;
        bool found = false;
        for (auto it = out.begin(); it != out.end() && !found; ++it)
            found = it.key().compare(name, Qt::CaseInsensitive) == 0;
        if (!found)
            throw db::Error(QStringLiteral("The original value of field '%1' is missing").arg(name));
    }
    return out;
}

// Fills the returned columns and binds in step, so the nth placeholder gets the nth value. An
// AutoInc field is skipped in all outputs, the named map included. Named values are keyed by the
// definition's name, whatever case the client used.
QStringList Resolver::columnsOf(const QJsonObject &values, QVariantList *binds,
                                QVariantMap *named) const
{
    const db::Dialect &dialect = m_database->dialect();
    QStringList columns;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (isWithheld(it.key()))
            throw db::Error(QStringLiteral("Field '%1' cannot be written").arg(it.key()));
        const db::FieldDef &def = column(it.key());
        if (def.type == db::FieldType::AutoInc)
            continue; // the store numbers these
        const QVariant value = db::coerce(def, valueFromJson(it.value(), def));
        columns << def.column();
        binds->append(dialect.toStore(value, def.type));
        if (named)
            named->insert(def.name, value);
    }
    return columns;
}

QString Resolver::whereAll(const QJsonObject &original, QVariantList *binds) const
{
    // Still possible after completeOriginal, which returns an empty object when all the fields are
    // withheld.
    if (original.isEmpty())
        throw db::Error(QStringLiteral("The row has no original values to find the record by"));
    const db::Dialect &dialect = m_database->dialect();
    QStringList terms;
    for (auto it = original.begin(); it != original.end(); ++it) {
        const db::FieldDef &def = column(it.key());
        // Not cut to size: the value is compared with what the store holds.
        const QVariant value = valueFromJson(it.value(), def);
        const QString name = dialect.quote(def.column());
        // In SQL a comparison with NULL is not true, so an empty value needs its own test and adds
        // no bind. An original of Note null and Qty 4 gives, with the names quoted, Note IS NULL
        // AND Qty=? and the single bind 4.
        if (value.isNull()) {
            terms << name + QStringLiteral(" IS NULL");
        } else {
            terms << name + QStringLiteral("=?");
            binds->append(dialect.toStore(value, def.type));
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

// When no record matches, MIN yields NULL, the comparison selects nothing, and the caller sees
// zero affected rows. Passing all three texts in one arg call keeps a percent sign inside a quoted
// name from being taken for a placeholder.
QString Resolver::firstMatching(const QString &where) const
{
    // Records of a keyless table can be equal in every field; the client changed one of them,
    // the first in stored order on every store.
    const db::Dialect &dialect = m_database->dialect();
    // MIN, not ORDER BY ... LIMIT 1, which the store may answer by walking the whole table
    // in stored order instead of looking the values up in an index.
    return QStringLiteral("%1 = (SELECT MIN(%1) FROM %2 WHERE %3)")
        .arg(dialect.rowIdColumn(), dialect.quote(m_table), where);
}

QSqlQuery Resolver::run(const QString &sql, const QVariantList &binds)
{
    constexpr size_t kStatementsKept = 32; // the kinds of rows a workstation sends are few
    // A 33rd distinct text drops all the kept statements and starts afresh; a text already held
    // does not cause a clear. Values travel as binds, so rows of the same shape share a text,
    // though a null original value changes it.
    if (m_statements.size() >= kStatementsKept && !m_statements.count(sql))
        m_statements.clear();
    return m_database->exec(m_statements[sql], sql, binds);
}

void Resolver::insertRow(const QJsonObject &values)
{
    QVariantList binds;
    QVariantMap named;
    const QStringList columns = columnsOf(values, &binds, &named);
    // Runs ahead of the statement, so a throw from the hook leaves nothing of this row written.
    if (m_beforeInsert)
        m_beforeInsert(m_table, named, m_context);
    run(m_database->dialect().insertSql(m_table, columns), binds).finish();
    // Appended after the statement succeeds, so later hooks do not see a row that failed.
    m_context.written.append(named);
}

void Resolver::updateRow(const QJsonObject &original, const QJsonObject &values)
{
    const db::Dialect &dialect = m_database->dialect();
    QVariantList binds;
    QVariantMap changed;
    QStringList sets = columnsOf(values, &binds, &changed);
    QVariantMap after;
    // Empty when the client sent no values or just AutoInc ones; the hook is then skipped and the
    // row is not added to the written records.
    if (!sets.isEmpty()) {
        QVariantList unused;
        QVariantMap before;
        columnsOf(original, &unused, &before);
        // Both maps use the definitions' names as keys, so a changed value replaces its original
        // even if the client spelled the field differently in the two objects.
        after = before;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            after.insert(it.key(), it.value());
        if (m_beforeUpdate)
            m_beforeUpdate(m_table, after, before, m_context);
    }
    for (QString &name : sets)
        name = dialect.quote(name) + QStringLiteral("=?");
    QVariantList whereBinds;
    const QString where = whereAll(original, &whereBinds);
    if (sets.isEmpty()) {
        // Nothing to write, but a record that is gone is still reported.
        QSqlQuery q = run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(dialect.quote(m_table), where),
                          whereBinds);
        const bool found = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (!found)
            throw db::Error(kRecordChanged);
        return;
    }
    // The SET placeholders come first in the text, so their binds must too. Changing Qty from 4 to
    // 5 where Note is null binds 5 for the SET, then 4 for the inner WHERE.
    QSqlQuery q = run(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(dialect.quote(m_table), sets.join(QLatin1Char(',')), firstMatching(where)),
                      binds + whereBinds);
    // Read before finish(), after which the query is inactive and reports -1, which would slip
    // past the test for 0.
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw db::Error(kRecordChanged);
    m_context.written.append(after);
}

void Resolver::deleteRow(const QJsonObject &original)
{
    // The converted record serves the hook alone, so it is not built without one; the match below
    // uses the JSON original.
    if (m_beforeDelete) {
        QVariantList unused;
        QVariantMap before;
        columnsOf(original, &unused, &before);
        m_beforeDelete(m_table, before, m_context);
    }
    QVariantList binds;
    const QString where = whereAll(original, &binds);
    // Of two identical records one delete row removes the first; a second such row in the delta
    // removes the other.
    QSqlQuery q = run(QStringLiteral("DELETE FROM %1 WHERE %2")
                          .arg(m_database->dialect().quote(m_table), firstMatching(where)),
                      binds);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw db::Error(kRecordChanged);
}

} // namespace provider

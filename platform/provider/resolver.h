#pragma once

#include "platform/db/database.h"
#include "platform/db/field.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace db {
class Database;
class Dataset;
} // namespace db

namespace provider {

// Writes a client's delta to the table under a dataset: a Table's own table, or the one
// table a Query reads. Rows are matched "where all": an update or delete carries the original
// value of every field of the dataset and touches one record equal to all of them (the first
// in stored order when several are equal); an update writes only the changed fields.
//
// Delta rows, applied in order:
//   {"state":"insert","values":{field:value,...}}
//   {"state":"update","original":{field:value,...},"values":{changed field:value,...}}
//   {"state":"delete","original":{field:value,...}}
// Result: {"errorCount":n,"errors":[{"row":index in the delta, 0-based,"message":text}]}
class Resolver
{
public:
    // What a hook may know of the delta around the row it judges: the row as the client sent
    // it (members other than state, values and original are the client's own flags), and the
    // records the delta has written before it, as they were written (an update's record as
    // it became), in delta order.
    // The database is the resolver's own, inside its transaction: a rule reads and locks
    // through it, on the connection that writes.
    struct RowContext
    {
        db::Database *database = nullptr;
        QJsonObject row;
        QList<QVariantMap> written;
    };
    // Runs before each insert is written, inside the apply transaction, so it sees the rows
    // of the same delta written before it. Values are keyed by the fields' names and
    // already converted to the fields' types. Throwing db::Error fails the row with its text.
    using BeforeInsert = std::function<void(const QString &table, const QVariantMap &values,
                                            const RowContext &context)>;
    // The same before each update: the record as it will be (its original values with the
    // changes laid over them) and as it was.
    using BeforeUpdate = std::function<void(const QString &table, const QVariantMap &values,
                                            const QVariantMap &original,
                                            const RowContext &context)>;
    // The same before each delete, with the record as the client says it was.
    using BeforeDelete = std::function<void(const QString &table, const QVariantMap &original,
                                            const RowContext &context)>;

    explicit Resolver(db::Dataset &dataset);

    void setBeforeInsert(BeforeInsert hook) { m_beforeInsert = std::move(hook); }
    void setBeforeUpdate(BeforeUpdate hook) { m_beforeUpdate = std::move(hook); }
    void setBeforeDelete(BeforeDelete hook) { m_beforeDelete = std::move(hook); }
    // Fields that never leave the server: a row neither matches on them nor writes them.
    void setWithheldFields(const QStringList &names) { m_withheld = names; }
    // Every row fails with this text and nothing is written; empty: rows are applied.
    void setRefusal(const QString &text) { m_refusal = text; }

    // The store's name of the table written to. Throws "Cannot resolve the update table"
    // when the dataset has no single table under it.
    QString updateTable() const;
    // The table's name as the dataset gives it (a component's TableName, or the one table
    // its SQL reads from), before the store is asked.
    QString sourceTable() const;

    // Applies every row in one transaction: committed when the errors number at most
    // maxErrors (a negative maxErrors allows any number), else rolled back. Applying stops at
    // the error that exceeds maxErrors; the errors met so far are still reported. A failing
    // row is a reported error; what cannot be applied at all (no table, the store failing
    // to begin or commit) throws db::Error.
    QJsonObject apply(const QJsonArray &delta, int maxErrors);
    // The last apply kept its work: committed, or left to a caller's own transaction.
    bool committed() const { return m_committed; }

private:
    // Applies one row; undoAlone: a failure undoes this row only, not the delta.
    std::optional<QString> applyInSavepoint(const QJsonValue &row, bool undoAlone);
    void applyRow(const QJsonValue &row);
    void insertRow(const QJsonObject &values);
    void updateRow(const QJsonObject &original, const QJsonObject &values);
    void deleteRow(const QJsonObject &original);

    const db::FieldDef &column(const QString &fieldName) const;
    bool isWithheld(const QString &fieldName) const;
    // The original values with every field of the dataset present, withheld ones dropped.
    QJsonObject completeOriginal(const QJsonObject &original) const;
    // The store columns of the given values, with their values bound in the same order;
    // AutoInc fields are left out.
    QStringList columnsOf(const QJsonObject &values, QVariantList *binds,
                          QVariantMap *named = nullptr) const;
    QString whereAll(const QJsonObject &original, QVariantList *binds) const;
    QString firstMatching(const QString &where) const;
    // Runs a row's statement, kept prepared: a workstation sends the same few kinds of rows
    // again and again. The caller finishes the result.
    QSqlQuery run(const QString &sql, const QVariantList &binds);

    db::Dataset &m_dataset;
    BeforeInsert m_beforeInsert;
    BeforeUpdate m_beforeUpdate;
    BeforeDelete m_beforeDelete;
    db::Database *m_database = nullptr;
    QString m_table;
    QList<db::FieldDef> m_columns;
    // What m_table and m_columns were read for: the catalog is asked again only for another
    // store session or table, or after an apply that failed.
    struct CatalogKey
    {
        const db::Database *database = nullptr;
        int session = 0;
        QString source;
        bool operator==(const CatalogKey &) const = default;
    } m_catalogKey;
    std::map<QString, db::Database::KeptStatement> m_statements; // for the catalog key's session
    QStringList m_matchedFields; // what an original must hold: the dataset's fields
    QStringList m_withheld;
    QString m_refusal;
    RowContext m_context;
    bool m_committed = false;
};

} // namespace provider

#pragma once

#include "resolver.h"

#include "platform/db/dataset.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

namespace provider {

// The provider of a server object: hands its dataset's records to remote clients as data
// packets and writes their deltas back through a Resolver.
//
// Data packet: {"metadata":{"fields":[..],"params":[..]},"rows":[[..],..],"eof":bool}, the
// metadata only when asked for. The fetch position is the dataset's cursor, so each fetch
// continues where the previous one stopped until reset() or the dataset is closed; the first
// fetch after those reads the dataset anew, so it shows what every writer has committed.
class Provider : public QObject
{
    Q_OBJECT

public:
    explicit Provider(QObject *parent = nullptr);

    void setName(const QString &name) { setObjectName(name); }
    QString name() const { return objectName(); }

    // The dataset served; none is allowed, and every call that needs one then throws.
    void setDataSet(db::Dataset *dataset);
    db::Dataset *dataSet() const { return m_dataSet; }

    // Passed to the resolver of every applyUpdates.
    void setBeforeInsert(Resolver::BeforeInsert hook) { m_beforeInsert = std::move(hook); }
    void setBeforeUpdate(Resolver::BeforeUpdate hook) { m_beforeUpdate = std::move(hook); }
    void setBeforeDelete(Resolver::BeforeDelete hook) { m_beforeDelete = std::move(hook); }

    // Fields whose values never leave the server (they go out empty) and that a delta may
    // neither write nor match on, such as a password hash.
    void setWithheldFields(const QStringList &names) { m_withheld = names; }
    // Deltas are refused row by row with this text; empty (the default) lets them through.
    void setReadOnly(const QString &reason) { m_readOnlyReason = reason; }

    // The next count records (-1: all that remain, 0: none). Opens a closed dataset.
    QJsonObject getRecords(int count, bool metadata);
    // The packet's "metadata" object on its own. Opens a closed dataset.
    QJsonObject getMetaData();
    // [{"name","type","value"}] of a query's parameters; empty for a table.
    QJsonArray getParams();
    // New parameter values by name; they take effect at the next fetch, which reads the
    // result anew. Nothing changes when a name is unknown or a value has the wrong type.
    void setParams(const QJsonObject &byName);
    // Back to the first record, read anew at the next fetch: closes the dataset if this
    // provider opened it.
    void reset();
    // See Resolver::apply. After a commit a query is closed, so the next fetch reads it anew;
    // an open table is refreshed when a fetch is under way.
    QJsonObject applyUpdates(const QJsonArray &delta, int maxErrors);

Q_SIGNALS:
    // A delta was committed: its rows are in the store, but for those the result lists.
    void applied(const QJsonArray &delta, const QJsonObject &result);

private:
    db::Dataset &requireDataSet() const;
    void openIfClosed(db::Dataset &dataset);
    QJsonObject metaDataOf(db::Dataset &dataset);
    void datasetStateChanged();

    QPointer<db::Dataset> m_dataSet;
    // Kept between deltas, so that the store's catalog is read once, not for every delta.
    std::unique_ptr<Resolver> m_resolver;
    QPointer<db::Dataset> m_resolverDataSet;
    QMetaObject::Connection m_stateConnection;
    Resolver::BeforeInsert m_beforeInsert;
    Resolver::BeforeUpdate m_beforeUpdate;
    Resolver::BeforeDelete m_beforeDelete;
    QStringList m_withheld;
    QString m_readOnlyReason;
    bool m_opened = false;   // this provider opened the dataset and may close it
    bool m_fetching = false; // fetches under way: the next one continues from the cursor
};

} // namespace provider

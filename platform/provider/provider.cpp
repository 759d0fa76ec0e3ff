/*
 * Serves one dataset to clients as JSON packets and passes their deltas to a kept Resolver.
 * Fetching walks the dataset's own cursor, so other code that moves it shifts where the next
 * packet starts. Two flags carry the state between calls: whether a fetch is under way, and
 * whether this object opened the dataset. Closing the dataset clears both through its stateChanged
 * signal, which setParams and applyUpdates count on when they close a query to have it read anew.
 */
#include "provider.h"

#include "packet.h"

#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/query.h"

namespace provider {

Provider::Provider(QObject *parent) : QObject(parent) {}

void Provider::setDataSet(db::Dataset *dataset)
{
    // Setting the same dataset again keeps the fetch position.
    if (dataset == m_dataSet)
        return;
    disconnect(m_stateConnection);
    m_dataSet = dataset;
    m_opened = false;
    m_fetching = false;
    if (dataset) {
        m_stateConnection = connect(dataset, &db::Dataset::stateChanged, this,
                                    &Provider::datasetStateChanged);
    }
}

void Provider::datasetStateChanged()
{
    // Closed by anyone: the next fetch opens it afresh and starts from the first record.
    if (m_dataSet && !m_dataSet->Active()) {
        m_opened = false;
        m_fetching = false;
    }
}

db::Dataset &Provider::requireDataSet() const
{
    if (!m_dataSet)
        throw db::Error(QStringLiteral("Missing DataSet property"));
    return *m_dataSet;
}

void Provider::openIfClosed(db::Dataset &dataset)
{
    if (dataset.Active())
        return;
    dataset.Open();
    m_opened = true;
}

QJsonObject Provider::metaDataOf(db::Dataset &dataset)
{
    QJsonObject metadata = fieldsMetadata(dataset);
    metadata.insert(QStringLiteral("params"), getParams());
    return metadata;
}

QJsonObject Provider::getRecords(int count, bool metadata)
{
    db::Dataset &dataset = requireDataSet();
    if (count < -1)
        throw db::Error(QStringLiteral("Invalid record count %1").arg(count));
    // The flag is set last, so if opening or refreshing throws, the next call starts over instead
    // of continuing from a stale cursor.
    if (!m_fetching) {
        if (dataset.Active())
            dataset.Refresh();
        else
            openIfClosed(dataset);
        dataset.First();
        m_fetching = true;
    }
    QJsonObject packet;
    if (metadata)
        packet.insert(QStringLiteral("metadata"), metaDataOf(dataset));
    QJsonArray rows;
    // With three records and a count of 2, the first packet has two rows and eof false, the second
    // one row and eof true.
    for (int sent = 0; (count < 0 || sent < count) && !dataset.Eof(); ++sent) {
        QJsonArray row = recordToJson(dataset);
        for (const QString &name : std::as_const(m_withheld))
            if (const db::Field *f = dataset.FindField(name))
                row[f->index()] = QString();
        rows.append(row);
        dataset.Next();
    }
    packet.insert(QStringLiteral("rows"), rows);
    packet.insert(QStringLiteral("eof"), dataset.Eof());
    return packet;
}

QJsonObject Provider::getMetaData()
{
    db::Dataset &dataset = requireDataSet();
    // Leaves m_fetching alone, so a first getRecords after this still refreshes and starts at the
    // first record.
    openIfClosed(dataset);
    return metaDataOf(dataset);
}

QJsonArray Provider::getParams()
{
    db::Dataset &dataset = requireDataSet();
    if (auto *query = qobject_cast<db::Query *>(&dataset))
        return paramsToJson(query->Params());
    return {};
}

void Provider::setParams(const QJsonObject &byName)
{
    db::Dataset &dataset = requireDataSet();
    auto *query = qobject_cast<db::Query *>(&dataset);
    if (!query) {
        if (!byName.isEmpty())
            throw db::Error(QStringLiteral("Parameter '%1' not found").arg(byName.begin().key()));
        return;
    }
    // Throws before the close below, so a rejected set of values leaves the running fetch
    // untouched.
    paramsFromJson(query->Params(), byName);
    if (!byName.isEmpty())
        query->Close();
}

void Provider::reset()
{
    if (!m_dataSet)
        return;
    // A dataset that someone else opened stays open and is only rewound.
    if (m_opened)
        m_dataSet->Close();
    else if (m_dataSet->Active())
        m_dataSet->First();
    m_fetching = false;
}

QJsonObject Provider::applyUpdates(const QJsonArray &delta, int maxErrors)
{
    db::Dataset &dataset = requireDataSet();
    // m_resolverDataSet is a QPointer and turns null when its dataset is destroyed, so a new
    // dataset at the same address still gets a new resolver.
    if (!m_resolver || m_resolverDataSet != &dataset) {
        m_resolver = std::make_unique<Resolver>(dataset);
        m_resolverDataSet = &dataset;
    }
    Resolver &resolver = *m_resolver;
    // Handed over on each call because the resolver outlives it and the setters may have run
    // since.
    resolver.setBeforeInsert(m_beforeInsert);
    resolver.setBeforeUpdate(m_beforeUpdate);
    resolver.setBeforeDelete(m_beforeDelete);
    resolver.setWithheldFields(m_withheld);
    resolver.setRefusal(m_readOnlyReason);
    const QJsonObject result = resolver.apply(delta, maxErrors);
    // An open table with no fetch under way needs nothing here: the next getRecords refreshes it.
    if (resolver.committed() && dataset.Active()) {
        if (qobject_cast<db::Query *>(&dataset))
            dataset.Close();
        else if (m_fetching)
            dataset.Refresh();
    }
    if (resolver.committed())
        Q_EMIT applied(delta, result);
    return result;
}

} // namespace provider

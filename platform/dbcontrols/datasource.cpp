#include "datasource.h"

namespace dbc {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    if (m_dataset)
        m_dataset->removeRecordWriter(this);
}

void DataSource::setDataSet(db::Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset) {
        disconnect(m_dataset, nullptr, this, nullptr);
        m_dataset->removeRecordWriter(this);
    }
    m_dataset = dataset;
    if (dataset) {
        dataset->setRecordWriter(this, [this] {
            const auto writers = m_writers;
            for (const auto &w : writers)
                w.second();
        });
        connect(dataset, &db::Dataset::stateChanged, this, &DataSource::stateChanged);
        connect(dataset, &db::Dataset::fieldChanged, this, &DataSource::fieldChanged);
        connect(dataset, &db::Dataset::recordChanged, this, &DataSource::recordChanged);
        connect(dataset, &db::Dataset::dataReset, this, &DataSource::dataReset);
        connect(dataset, &db::Dataset::updateRecordRequested, this,
                &DataSource::updateRecordRequested);
        // The pointer is already null when this arrives; the controls only need to hear it.
        connect(dataset, &QObject::destroyed, this, &DataSource::dataSetChanged);
    }
    Q_EMIT dataSetChanged();
}

db::DataSetState DataSource::State() const
{
    return m_dataset ? m_dataset->State() : db::DataSetState::Inactive;
}

bool DataSource::editing() const
{
    const db::DataSetState state = State();
    return state == db::DataSetState::Edit || state == db::DataSetState::Insert;
}

void DataSource::setRecordWriter(QObject *control, std::function<void()> writer)
{
    removeRecordWriter(control);
    m_writers.emplace_back(control, std::move(writer));
    connect(control, &QObject::destroyed, this, [this, control] { removeRecordWriter(control); });
}

void DataSource::removeRecordWriter(QObject *control)
{
    std::erase_if(m_writers, [control](const auto &w) { return w.first == control; });
}

bool DataSource::Edit()
{
    if (m_autoEdit && State() == db::DataSetState::Browse)
        m_dataset->Edit();
    return editing();
}

} // namespace dbc

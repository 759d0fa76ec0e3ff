#pragma once

#include "platform/db/dataset.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace dbc {

// The link between a dataset and the controls bound to it. Controls never connect to a
// dataset themselves: the dataset behind a source may be replaced or destroyed, and the
// source passes that on as dataSetChanged().
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    void setDataSet(db::Dataset *dataset);
    db::Dataset *DataSet() const { return m_dataset; }

    // Typing into a bound control puts a browsing dataset into edit only when this is set.
    bool AutoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    db::DataSetState State() const;
    bool active() const { return State() != db::DataSetState::Inactive; }
    bool editing() const;
    bool canModify() const { return m_dataset && m_dataset->CanModify(); }

    // Puts a browsing dataset into edit when AutoEdit is set; returns whether the dataset
    // is now editing or inserting. Errors of the dataset propagate.
    bool Edit();

    // A bound control that writes its pending input into the fields before the dataset
    // posts; one writer per control, dropped when the control goes.
    void setRecordWriter(QObject *control, std::function<void()> writer);
    void removeRecordWriter(QObject *control);

Q_SIGNALS:
    void dataSetChanged(); // another dataset (or none) is behind the source
    void stateChanged();
    void fieldChanged(int index);
    void recordChanged();
    void dataReset();
    void updateRecordRequested();

private:
    QPointer<db::Dataset> m_dataset;
    bool m_autoEdit = true;
    std::vector<std::pair<QObject *, std::function<void()>>> m_writers;
};

} // namespace dbc

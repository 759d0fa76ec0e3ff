#pragma once

#include "database.h"
#include "dataset.h"

#include <QSqlQuery>
#include <QStringList>

namespace db {

// A parameter of a query; set by position (Params()[i]) or by name.
struct Param
{
    QString name;
    FieldType type = FieldType::String;
    bool typed = false; // false: bound as given
    QVariant value;

    void setValue(const QVariant &v) { value = v; }
    void setAsString(const QString &v) { value = v; }
    void setAsInteger(int v) { value = v; }
};

// A SQL text kept line by line. A SELECT gives a read-only result, held whole (results
// are a trip's seats or a day's trips); ExecSQL runs a statement without a result.
class Query : public Dataset
{
    Q_OBJECT

public:
    explicit Query(QObject *parent = nullptr);

    void setSQL(const QStringList &lines);
    const QStringList &SQL() const { return m_sql; }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }
    // The table the text's top-level FROM names, as written ("durum", "durum.DB"): the one
    // a change to the result's records goes to. Empty when that FROM names anything but one
    // table (a join, a list, a subquery) or there is none.
    QString updateTable() const;

    // Parameter types and stored values; names come from the SQL text.
    void setParamType(const QString &name, FieldType type);
    QList<Param> &Params() { return m_params; }
    Param &ParamByName(const QString &name);

    void Prepare();
    // Runs a statement that returns no records; returns the number of rows it touched.
    int ExecSQL();

    bool CanModify() const override { return false; }

protected:
    QList<FieldDef> openCursor() override;
    void closeCursor() override;
    int storeCount() const override { return int(m_count); }
    const QVariant *storeRow(int index) override { return m_values.constData() + index * m_resultDefs.size(); }
    bool storeLocate(int fieldIndex, const QVariant &value, int *index) override;
    int storeRefresh(int current) override;
    int storeInsert(const QVariantList &) override;
    void storeUpdate(int, const QVariantList &) override;
    void storeDelete(int) override;

private:
    QSqlQuery run();
    void readResult(QSqlQuery &q);

    QStringList m_sql;
    QString m_positional; // the text with ? in place of :name
    Database::KeptStatement m_statement;
    QList<Param> m_params;
    QList<FieldDef> m_resultDefs;
    QList<int> m_resultColumns; // the result column of each field
    QList<int> m_orderColumns;  // the hidden row ids to sort by, when the store gives any
    QVariantList m_values; // the records one after another, a field's value each
    qsizetype m_count = 0;
};

} // namespace db

#pragma once

#include "helpers/printers.h"
#include "helpers/tempstore.h"

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/provider/provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline void PrintTo(const QJsonArray &array, std::ostream *os)
{
    *os << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonValue &value, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

namespace providertest {

// JSON text written in a test, as an array or object.
inline QJsonArray jsonArray(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.array();
}

inline QJsonObject jsonObject(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.text();
    }
    return {};
}

// Names parameterized cases by their "name" member.
struct CaseName
{
    template<typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

inline const QStringList kTripSeats = {QStringLiteral("select * from durum"),
                                       QStringLiteral("where (hat=:hat) and "),
                                       QStringLiteral("          (sefer=:sefer);")};

// Five seat records in a known stored order; seats 1-3 are trip 1/7, some values empty.
class ProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.createSeatTable();
        const QDate first(2024, 3, 1);
        store.addSeat(first, 1, 7, 1, QStringLiteral("satildi"), QStringLiteral("erkek"),
                      QStringLiteral("Tokat"));
        store.addSeat(first, 1, 7, 2, QStringLiteral("satildi"), QStringLiteral("kadin"),
                      QString());
        store.addSeat(first, 1, 7, 3, QString(), QString(), QString());
        store.addSeat(first, 1, 8, 4, QStringLiteral("rezerve"), QStringLiteral("erkek"),
                      QStringLiteral("Sivas"));
        store.addSeat(QDate(2024, 3, 2), 2, 7, 5, QStringLiteral("satildi"),
                      QStringLiteral("erkek"), QStringLiteral("Amasya"));
    }

    // What the store holds, one "a|b|c" line per record in stored order, "-" for null.
    QStringList storeRows(const QString &table = QStringLiteral("durum"))
    {
        QSqlQuery q = store.db().exec(
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) {
                if (q.record().fieldName(i) == QLatin1String("rowid"))
                    continue; // the store's own column on PostgreSQL
                cells << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    std::unique_ptr<db::Table> durumTable()
    {
        auto t = std::make_unique<db::Table>();
        t->setTableName(QStringLiteral("durum.DB"));
        return t;
    }

    std::unique_ptr<db::Query> tripQuery(int hat = 1, int sefer = 7)
    {
        auto q = std::make_unique<db::Query>();
        q->setSQL(kTripSeats);
        q->setParamType(QStringLiteral("hat"), db::FieldType::Integer);
        q->setParamType(QStringLiteral("sefer"), db::FieldType::Integer);
        q->ParamByName(QStringLiteral("hat")).setValue(hat);
        q->ParamByName(QStringLiteral("sefer")).setValue(sefer);
        return q;
    }

    // The seat numbers (Koltuk, the sixth field) of a packet's rows.
    static std::vector<int> seatsOf(const QJsonObject &packet)
    {
        std::vector<int> seats;
        for (const QJsonValue &row : packet.value(QStringLiteral("rows")).toArray())
            seats.push_back(row.toArray().at(5).toInt());
        return seats;
    }

    testing_support::TempStore store;
};

} // namespace providertest

#pragma once

#include "helpers/tempstore.h"

#include "platform/db/table.h"

#include <gtest/gtest.h>

// A store with one small table of seat-like records, in a known stored order.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using db::FieldType;
        store.db().createTable(QStringLiteral("durum"),
                               {{QStringLiteral("Tarih"), FieldType::Date, 0, {}},
                                {QStringLiteral("Hat"), FieldType::Integer, 0, {}},
                                {QStringLiteral("Sefer"), FieldType::Integer, 0, {}},
                                {QStringLiteral("Durum"), FieldType::String, 10, {}},
                                {QStringLiteral("Cins"), FieldType::String, 5, {}},
                                {QStringLiteral("Koltuk"), FieldType::Integer, 0, {}},
                                {QStringLiteral("Alindigi_yer"), FieldType::String, 20, {}}});
    }

    void addSeat(const QDate &day, int hat, int sefer, int koltuk, const QString &cins = QStringLiteral("erkek"))
    {
        store.db().exec(QStringLiteral("INSERT INTO durum VALUES (?,?,?,?,?,?,?)"),
                        {day.toString(Qt::ISODate), hat, sefer, QStringLiteral("satildi"), cins, koltuk,
                         QStringLiteral("Tokat")}).finish();
    }

    std::unique_ptr<db::Table> openDurum(const QString &name = QStringLiteral("durum.DB"))
    {
        auto t = std::make_unique<db::Table>();
        t->setTableName(name);
        t->Open();
        return t;
    }

    // The seat numbers in stored order, as a fresh dataset reads them.
    std::vector<int> seats()
    {
        auto t = openDurum();
        std::vector<int> out;
        for (t->First(); !t->Eof(); t->Next())
            out.push_back(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger());
        return out;
    }

    testing_support::TempStore store;
    const QDate today = QDate::currentDate();
};

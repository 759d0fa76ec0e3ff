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
        store.createSeatTable();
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

#include "fixture.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

using db::DataSetState;

namespace {
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.text();
    }
    return {};
}
} // namespace

TEST_F(StoreTest, MissingTableNamesTheTableAndTheAlias)
{
    db::Table t;
    t.setTableName(QStringLiteral("hatlar.db"));
    const QString text = errorOf([&] { t.Open(); });
    EXPECT_TRUE(text.contains(QStringLiteral("hatlar.db"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("yol"))) << text.toStdString();
    EXPECT_FALSE(t.Active());
}

TEST_F(StoreTest, TableAndFieldNamesMatchWithoutRegardToCase)
{
    store.addSeat(today, 1, 2, 3);
    for (const QString &name : {QStringLiteral("durum.DB"), QStringLiteral("DURUM.db"), QStringLiteral("Durum")}) {
        auto t = openDurum(name);
        EXPECT_EQ(t->FieldByName(QStringLiteral("koltuk"))->AsInteger(), 3);
        EXPECT_EQ(t->FieldByName(QStringLiteral("KOLTUK"))->AsInteger(), 3);
        EXPECT_EQ(t->FieldByName(QStringLiteral("alindigi_YER"))->AsString(), QStringLiteral("Tokat"));
    }
}

TEST_F(StoreTest, NavigationAndEndFlags)
{
    for (int k : {10, 20, 30})
        store.addSeat(today, 1, 1, k);
    auto t = openDurum();
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->RecordCount(), 3);
    struct Step { std::function<void(db::Table &)> move; int seat; bool bof; bool eof; };
    const Step steps[] = {
        {[](db::Table &d) { d.Next(); }, 20, false, false},
        {[](db::Table &d) { d.Next(); }, 30, false, false},
        {[](db::Table &d) { d.Next(); }, 30, false, true}, // stays on the last record
        {[](db::Table &d) { d.Prior(); }, 20, false, false},
        {[](db::Table &d) { d.First(); }, 10, true, false},
        {[](db::Table &d) { d.Prior(); }, 10, true, false},
        {[](db::Table &d) { d.Last(); }, 30, false, true},
    };
    int i = 0;
    for (const Step &s : steps) {
        s.move(*t);
        EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), s.seat) << "step " << i;
        EXPECT_EQ(t->Bof(), s.bof) << "step " << i;
        EXPECT_EQ(t->Eof(), s.eof) << "step " << i;
        ++i;
    }
}

TEST_F(StoreTest, EmptyTableReadsEmptyAndZero)
{
    auto t = openDurum();
    EXPECT_TRUE(t->Bof());
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("Durum"))->AsString(), QString());
}

TEST_F(StoreTest, EditOnAnEmptyTableStartsANewRecord)
{
    auto t = openDurum();
    t->Edit();
    EXPECT_EQ(t->State(), DataSetState::Insert);
    t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(7);
    t->Post();
    EXPECT_EQ(seats(), std::vector<int>{7});
}

TEST_F(StoreTest, EditTwiceKeepsTheEditAndItsChanges)
{
    store.addSeat(today, 1, 1, 5);
    auto t = openDurum();
    t->Edit();
    t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(6);
    t->Edit();
    EXPECT_EQ(t->State(), DataSetState::Edit);
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 6);
    EXPECT_TRUE(t->Modified());
}

TEST_F(StoreTest, WritingAFieldWhileBrowsingIsRefused)
{
    store.addSeat(today, 1, 1, 5);
    auto t = openDurum();
    EXPECT_EQ(errorOf([&] { t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(1); }),
              QStringLiteral("Dataset not in edit or insert mode"));
}

TEST_F(StoreTest, TextIsCutToTheFieldSize)
{
    auto t = openDurum();
    t->Append();
    t->FieldByName(QStringLiteral("Alindigi_yer"))->setAsString(QStringLiteral("Kahramanmaraş Merkez Şb")); // 23
    t->FieldByName(QStringLiteral("Durum"))->setAsString(QStringLiteral("satildi"));
    t->Post();
    auto again = openDurum();
    EXPECT_EQ(again->FieldByName(QStringLiteral("Alindigi_yer"))->AsString(), QStringLiteral("Kahramanmaraş Merkez"));
    EXPECT_EQ(again->FieldByName(QStringLiteral("Durum"))->AsString(), QStringLiteral("satildi"));
}

TEST_F(StoreTest, IntegerFieldRefusesText)
{
    auto t = openDurum();
    t->Append();
    EXPECT_EQ(errorOf([&] { t->FieldByName(QStringLiteral("Koltuk"))->setAsString(QStringLiteral("on iki")); }),
              QStringLiteral("'on iki' is not a valid integer value"));
    t->FieldByName(QStringLiteral("Koltuk"))->setAsString(QStringLiteral("-5"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), -5);
}

TEST_F(StoreTest, DeleteMovesToTheFollowingRecord)
{
    for (int k : {1, 2, 3})
        store.addSeat(today, 1, 1, k);
    auto t = openDurum();
    t->Next(); // on 2
    t->Delete();
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 3);
    t->Delete(); // the last one: the cursor goes to the new last
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 1);
    EXPECT_EQ(seats(), std::vector<int>{1});
}

TEST_F(StoreTest, DeleteCases)
{
    auto t = openDurum();
    EXPECT_EQ(errorOf([&] { t->Delete(); }), QStringLiteral("Cannot perform this operation on an empty dataset"));
    store.addSeat(today, 1, 1, 1);
    t->Refresh();
    t->Insert();
    t->Delete(); // a record being inserted is only dropped
    EXPECT_EQ(t->State(), DataSetState::Browse);
    EXPECT_EQ(seats(), std::vector<int>{1});
    t->Edit();
    t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(9);
    t->Delete(); // a record being edited goes, its changes with it
    EXPECT_TRUE(seats().empty());
}

TEST_F(StoreTest, LocateIsExactCaseSensitiveAndKeepsThePlaceWhenNothingMatches)
{
    store.addSeat(today, 1, 1, 1, QStringLiteral("satildi"), QStringLiteral("erkek"));
    store.addSeat(today, 1, 1, 2, QStringLiteral("satildi"), QStringLiteral("kadin"));
    store.addSeat(today, 1, 1, 3, QStringLiteral("satildi"), QStringLiteral("kadin"));
    auto t = openDurum();
    t->Last();
    struct Case { QString field; QVariant value; bool found; int seat; };
    const Case cases[] = {
        {QStringLiteral("Cins"), QStringLiteral("kadin"), true, 2}, // the first from the start
        {QStringLiteral("Cins"), QStringLiteral("Kadin"), false, 2},
        {QStringLiteral("cins"), QStringLiteral("kad"), false, 2},
        {QStringLiteral("koltuk"), 3, true, 3},
        {QStringLiteral("koltuk"), QStringLiteral("x"), false, 3},
        {QStringLiteral("Tarih"), today.addDays(-1), false, 3},
        {QStringLiteral("Tarih"), today, true, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(t->Locate(c.field, c.value), c.found) << c.field.toStdString() << " " << c.value.toString().toStdString();
        EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), c.seat) << c.value.toString().toStdString();
    }
}

TEST_F(StoreTest, LocatePostsAChangedRecordFirst)
{
    store.addSeat(today, 1, 1, 1);
    store.addSeat(today, 1, 1, 2);
    auto t = openDurum();
    t->Edit();
    t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(11);
    EXPECT_TRUE(t->Locate(QStringLiteral("Koltuk"), 2));
    EXPECT_EQ(t->State(), DataSetState::Browse);
    EXPECT_EQ(seats(), (std::vector<int>{11, 2}));
}

TEST_F(StoreTest, RefreshOnAClosedDatasetFails)
{
    db::Table t;
    t.setTableName(QStringLiteral("durum.DB"));
    EXPECT_EQ(errorOf([&] { t.Refresh(); }), QStringLiteral("Cannot perform this operation on a closed dataset"));
}

TEST_F(StoreTest, RefreshPostsAChangedRecordAndDropsAnUnchangedNewOne)
{
    store.addSeat(today, 1, 1, 1);
    auto t = openDurum();
    t->Edit();
    t->FieldByName(QStringLiteral("Koltuk"))->setAsInteger(4);
    t->Refresh();
    EXPECT_EQ(t->State(), DataSetState::Browse);
    EXPECT_EQ(seats(), std::vector<int>{4});
    t->Append();
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(seats(), std::vector<int>{4});
}

TEST_F(StoreTest, RefreshSeesAnotherConnectionsWritesAndKeepsTheCurrentRecord)
{
    for (int k : {1, 2, 3})
        store.addSeat(today, 1, 1, k);
    auto mine = openDurum();
    mine->Next(); // on 2
    // A second connection to the same file, as another process has.
    db::Database other(QStringLiteral("other"), db::locationFromUrl(store.url()));
    other.exec(QStringLiteral("DELETE FROM durum WHERE Koltuk=1")).finish();
    other.exec(QStringLiteral("INSERT INTO durum (Koltuk) VALUES (40)")).finish();
    EXPECT_EQ(mine->RecordCount(), 3); // not before Refresh
    mine->Refresh();
    EXPECT_EQ(mine->RecordCount(), 3);
    EXPECT_EQ(mine->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 2);
    mine->Last();
    EXPECT_EQ(mine->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 40);
}

TEST_F(StoreTest, PersistentFieldsMustMatchTheStoredSizes)
{
    db::Table t;
    t.setTableName(QStringLiteral("durum.DB"));
    t.setFieldDefs({{QStringLiteral("Durum"), db::FieldType::String, 12, {}}});
    EXPECT_THROW(t.Open(), db::Error);
    t.setFieldDefs({{QStringLiteral("Nope"), db::FieldType::String, 10, {}}});
    EXPECT_THROW(t.Open(), db::Error);
    t.setFieldDefs({{QStringLiteral("koltuk"), db::FieldType::Integer, 0, {}},
                    {QStringLiteral("durum"), db::FieldType::String, 10, {}}});
    t.Open();
    ASSERT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.Fields()[0]->FieldName(), QStringLiteral("koltuk"));
}

TEST_F(StoreTest, DeleteWhereRemovesExactlyTheMatchingDate)
{
    store.addSeat(today.addDays(-2), 1, 1, 1);
    store.addSeat(today.addDays(-1), 1, 1, 2);
    store.addSeat(today, 1, 1, 3);
    store.addSeat(today.addDays(-1), 1, 1, 4);
    store.addSeat(today.addDays(1), 1, 1, 5);
    auto t = openDurum();
    EXPECT_EQ(t->deleteWhere(QStringLiteral("Tarih"), today.addDays(-1)), 2);
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(seats(), (std::vector<int>{1, 3, 5}));
}

TEST_F(StoreTest, ManyRecordsArePagedInStoredOrder)
{
    store.db().transaction([&] {
        for (int k = 0; k < 1000; ++k)
            store.addSeat(today, 1, 1, k);
    });
    auto t = openDurum();
    int expected = 0;
    for (t->First(); !t->Eof(); t->Next())
        ASSERT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), expected++);
    EXPECT_EQ(expected, 1000);
    t->Prior();
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 997);
    EXPECT_TRUE(t->Locate(QStringLiteral("Koltuk"), 300));
    EXPECT_EQ(t->RecNo(), 301);
}

TEST_F(StoreTest, PagesAreReadByKeyAndByPositionAlike)
{
    const int total = 2 * db::Table::kPageSize + 300;
    store.db().transaction([&] {
        for (int k = 0; k < total; ++k)
            store.addSeat(today, 1, 1, k);
    });
    auto walked = openDurum();
    int expected = 0;
    for (walked->First(); !walked->Eof(); walked->Next())
        ASSERT_EQ(walked->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), expected++);
    EXPECT_EQ(expected, total);

    // A far jump reads its page by position, then the next one by key.
    auto jumped = openDurum();
    jumped->MoveBy(2 * db::Table::kPageSize - 2);
    EXPECT_EQ(jumped->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 2 * db::Table::kPageSize - 2);
    jumped->MoveBy(5);
    EXPECT_EQ(jumped->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), 2 * db::Table::kPageSize + 3);
    jumped->MoveBy(-db::Table::kPageSize);
    EXPECT_EQ(jumped->FieldByName(QStringLiteral("Koltuk"))->AsInteger(), db::Table::kPageSize + 3);
    EXPECT_EQ(jumped->RecordCount(), total);
}

// SQLite keeps a value in the class it was given whatever the column's type; a value of
// another class than the field's reads as the field's type all the same.
TEST_F(StoreTest, StoredValuesReadAsTheirFieldsTypeWhateverTheirStoredClass)
{
    if (store.isPostgres())
        GTEST_SKIP() << "PostgreSQL stores every value in its column's type";
    struct Case
    {
        const char *tarih, *hat, *cins; // SQL literals
        QVariant wantTarih, wantHat, wantCins;
    };
    const QList<Case> cases{
        {"'2031-01-05'", "3", "'kadin'", QDate(2031, 1, 5), 3, QStringLiteral("kadin")},
        {"'2031-01-05 10:00:00'", "'abc'", "X'4779'", QDate(2031, 1, 5), 0, QStringLiteral("Gy")},
        {"'05.01.2031'", "7.0", "'Gümüşhane'", QDate(), 7, QStringLiteral("Gümüşhane")},
        {"20310105", "NULL", "NULL", QDate(), QVariant(), QVariant()},
        {"NULL", "-12", "''", QVariant(), -12, QString()},
    };
    for (const Case &c : cases)
        store.db().exec(QStringLiteral("INSERT INTO durum (Tarih, Hat, Sefer, Koltuk, Cins) VALUES (%1, %2, 1, 1, %3)")
                            .arg(QLatin1String(c.tarih), QLatin1String(c.hat), QString::fromUtf8(c.cins)))
            .finish();
    // A table and a query read values their own ways; both give the fields' types.
    const auto check = [&](db::Dataset &d) {
        int row = 0;
        for (d.First(); !d.Eof(); d.Next(), ++row) {
            SCOPED_TRACE(cases[row].tarih);
            const QVariant tarih = d.FieldByName(QStringLiteral("Tarih"))->Value();
            const QVariant hat = d.FieldByName(QStringLiteral("Hat"))->Value();
            const QVariant cins = d.FieldByName(QStringLiteral("Cins"))->Value();
            if (cases[row].wantTarih.isValid()) {
                EXPECT_EQ(tarih.typeId(), QMetaType::QDate);
                EXPECT_EQ(tarih.toDate(), cases[row].wantTarih.toDate());
            } else {
                EXPECT_TRUE(tarih.isNull());
            }
            EXPECT_EQ(hat, cases[row].wantHat);
            EXPECT_EQ(cins, cases[row].wantCins);
        }
        EXPECT_EQ(row, cases.size());
    };
    check(*openDurum());
    db::Query q;
    q.setSQL({QStringLiteral("select * from durum where Sefer = :sefer")});
    q.Params()[0].setValue(1);
    for (int pass = 0; pass < 2; ++pass) { // the second run reads through the kept statement
        SCOPED_TRACE(pass);
        q.Open();
        check(q);
        q.Close();
    }
}

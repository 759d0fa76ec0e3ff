/*
 * Checks how a delta, an array of JSON rows with a state, original values and new values, is
 * written to the database. A record is looked up by its original values, so a change made
 * meanwhile by someone else becomes an error of that row, and maxErrors decides whether the rest
 * is committed or everything is rolled back. The tests build deltas with the small helpers,
 * compare the returned error report, and then usually read the stored rows back, so that report
 * and effect are checked together. Most go through the provider; the last one drives a resolver
 * directly.
 */
#include "providerfixture.h"

#include <QRegularExpression>

#include "platform/provider/resolver.h"

using namespace providertest;

namespace {

// The seat table as storeRows gives it: columns joined by '|', with '-' for a null, while an empty
// text leaves its place blank. Seat n stands at index n-1, and the tests build their expected rows
// from that.
const QStringList kInitialRows = {
    QStringLiteral("2024-03-01|1|7|satildi|erkek|1|Tokat"),
    QStringLiteral("2024-03-01|1|7|satildi|kadin|2|-"),
    QStringLiteral("2024-03-01|1|7|-|-|3|-"),
    QStringLiteral("2024-03-01|1|8|rezerve|erkek|4|Sivas"),
    QStringLiteral("2024-03-02|2|7|satildi|erkek|5|Amasya"),
};

// A full original names every column with the stored value, since updates and deletes with a
// column left out are rejected. It must agree with the first entry of kInitialRows, or the record
// will not be found.
const char *const kSeat1 = R"({"Tarih":"2024-03-01","Hat":1,"Sefer":7,"Durum":"satildi",
    "Cins":"erkek","Koltuk":1,"Alindigi_yer":"Tokat"})";
const char *const kSeat5 = R"({"Tarih":"2024-03-02","Hat":2,"Sefer":7,"Durum":"satildi",
    "Cins":"erkek","Koltuk":5,"Alindigi_yer":"Amasya"})";

// {"state":..,"original":..,"values":..} from JSON texts; null leaves a member out.
QJsonObject row(const char *state, const char *original, const char *values)
{
    QJsonObject r{{QStringLiteral("state"), QString::fromLatin1(state)}};
    // A null pointer and the text "{}" mean different things: the first leaves the member out, the
    // second adds an empty object. The bad row cases depend on the difference.
    if (original)
        r.insert(QStringLiteral("original"), jsonObject(original));
    if (values)
        r.insert(QStringLiteral("values"), jsonObject(values));
    return r;
}

// Leaves out Cins and Alindigi_yer, which are then stored as null.
QJsonObject seatInsert(int koltuk)
{
    return {{QStringLiteral("state"), QStringLiteral("insert")},
            {QStringLiteral("values"),
             QJsonObject{{QStringLiteral("Tarih"), QStringLiteral("2024-03-01")},
                         {QStringLiteral("Hat"), 1},
                         {QStringLiteral("Sefer"), 7},
                         {QStringLiteral("Durum"), QStringLiteral("satildi")},
                         {QStringLiteral("Koltuk"), koltuk}}}};
}

// The stored form of seatInsert with the same number; the two '-' are the columns it leaves out.
// Change both together.
QString seatRow(int koltuk) { return QStringLiteral("2024-03-01|1|7|satildi|-|%1|-").arg(koltuk); }

// The complete reply of applyUpdates. Tests compare it as a whole, so an extra or missing error
// fails them.
QJsonObject result(int errorCount, const QJsonArray &errors)
{
    return {{QStringLiteral("errorCount"), errorCount}, {QStringLiteral("errors"), errors}};
}

// The index is the row's zero-based place in the delta, not a record number.
QJsonObject rowError(int index, const QString &message)
{
    return {{QStringLiteral("row"), index}, {QStringLiteral("message"), message}};
}

TEST_F(ProviderTest, InsertUpdateDeleteLeaveExactlyTheResult)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    p.getRecords(-1, false);

    // The names differ in case from the columns ("tarih", "HAT", "durum") and must still match.
    // "kadinlar" has 8 characters and Cins holds 5, so it is stored as "kadin". The empty
    // Alindigi_yer stays an empty text and does not become null.
    const QJsonArray delta{
        row("insert", nullptr,
            R"({"tarih":"2024-03-03","HAT":3,"Sefer":9,"Durum":"satildi","Cins":"kadinlar",
                "Koltuk":6,"Alindigi_yer":""})"),
        row("update",
            R"({"Tarih":"2024-03-01","Hat":1,"Sefer":7,"Durum":null,"Cins":null,"Koltuk":3,
                "Alindigi_yer":null})",
            R"({"durum":"rezerve","Alindigi_yer":"Zile"})"),
        row("delete",
            R"({"Tarih":"2024-03-01","Hat":1,"Sefer":8,"Durum":"rezerve","Cins":"erkek",
                "Koltuk":4,"Alindigi_yer":"Sivas"})",
            nullptr),
    };

    EXPECT_EQ(p.applyUpdates(delta, 0), result(0, {}));
    // The update names two columns, so the Cins of seat 3 remains null. Seat 4 is gone and seat 6
    // comes last.
    EXPECT_EQ(storeRows(), (QStringList{kInitialRows[0], kInitialRows[1],
                                        QStringLiteral("2024-03-01|1|7|rezerve|-|3|Zile"),
                                        kInitialRows[4],
                                        QStringLiteral("2024-03-03|3|9|satildi|kadin|6|")}));
    // The open table was refreshed: it knows the new record.
    EXPECT_TRUE(table->Locate(QStringLiteral("Koltuk"), 6));
    EXPECT_FALSE(table->Locate(QStringLiteral("Koltuk"), 4));
}

struct StaleCase
{
    const char *name;
    int maxErrors;
    // Whether the delta's good rows are kept, given that it contains exactly one error.
    bool committed;
};

void PrintTo(const StaleCase &c, std::ostream *os) { *os << c.name; }

class StaleOriginal : public ProviderTest, public ::testing::WithParamInterface<StaleCase>
{};

TEST_P(StaleOriginal, IsReportedAndMaxErrorsDecidesTheRest)
{
    const StaleCase &c = GetParam();
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    p.getRecords(-1, false);
    // Another user sells seat 1 again after this client read it.
    store.exec({QStringLiteral("UPDATE durum SET Alindigi_yer='Erbaa' WHERE Koltuk=1")});

    // The stale update sits between two good rows, so the test sees what happens to work done
    // before the error as well as to work after it.
    const QJsonArray delta{seatInsert(6), row("update", kSeat1, R"({"Cins":"kadin"})"),
                           row("delete", kSeat5, nullptr)};
    const QJsonObject got = p.applyUpdates(delta, c.maxErrors);

    // The report is the same in all cases; only the fate of the other rows depends on maxErrors.
    EXPECT_EQ(got, result(1, {rowError(1, QStringLiteral("Record changed by another user"))}));
    // The other user's Erbaa survives in every case, as the stale row never overwrites it. A
    // commit also drops seat 5, the last row, and adds seat 6.
    QStringList expected = kInitialRows;
    expected[0] = QStringLiteral("2024-03-01|1|7|satildi|erkek|1|Erbaa");
    if (c.committed) {
        expected.removeLast();
        expected << seatRow(6);
    }
    EXPECT_EQ(storeRows(), expected);
    // The open table must agree with the store: seat 6 can be located only if the delta was
    // committed.
    EXPECT_EQ(table->Locate(QStringLiteral("Koltuk"), 6), c.committed);
}

// One error exceeds a limit of 0 and undoes the delta. A limit of 1 still tolerates it, since only
// a count above the limit rolls back, and -1 sets no limit.
INSTANTIATE_TEST_SUITE_P(MaxErrors, StaleOriginal,
                         ::testing::Values(StaleCase{"noneAllowed", 0, false},
                                           StaleCase{"anyNumber", -1, true},
                                           StaleCase{"oneAllowed", 1, true}),
    CaseName());

TEST_F(ProviderTest, ApplyingStopsAtTheErrorThatExceedsMaxErrors)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    // The first deletion removes seat 5, so the next two find no record. The last row would be
    // valid by itself.
    const QJsonArray delta{row("delete", kSeat5, nullptr), row("delete", kSeat5, nullptr),
                           row("delete", kSeat5, nullptr), row("delete", kSeat1, nullptr)};
    const QString changed = QStringLiteral("Record changed by another user");
    // With a limit of 1, the error at row 1 is tolerated and the one at row 2 makes the count 2,
    // which is too many.
    EXPECT_EQ(p.applyUpdates(delta, 1), result(2, {rowError(1, changed), rowError(2, changed)}));
    // The first deletion had succeeded, yet seat 5 is back: the rollback covers good rows too.
    EXPECT_EQ(storeRows(), kInitialRows);
}

TEST_F(ProviderTest, RollingBackInsideACallersTransactionUndoesOnlyTheDelta)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    QJsonObject got;
    store.db().transaction([&] {
        // Written by the caller before the delta is applied. It has to outlive the delta's
        // rollback, so undoing the whole transaction would be wrong.
        store.addSeat(QDate(2024, 3, 1), 1, 7, 8, QStringLiteral("satildi"), QString(), QString());
        // The insert and the update succeed first. The deletion then gives Hat 2 for seat 4, which
        // is stored with Hat 1, so it finds nothing and, with no errors allowed, takes the other
        // two rows back with it.
        got = p.applyUpdates({seatInsert(6), row("update", kSeat5, R"({"Koltuk":5,"Hat":9})"),
                              row("delete", R"({"Tarih":"2024-03-01","Hat":2,"Sefer":8,"Durum":"rezerve",
                                  "Cins":"erkek","Koltuk":4,"Alindigi_yer":"Sivas"})", nullptr)},
                             0);
    });
    EXPECT_EQ(got, result(1, {rowError(2, QStringLiteral("Record changed by another user"))}));
    EXPECT_EQ(storeRows(), kInitialRows + QStringList{seatRow(8)});
}

struct BadRowCase
{
    const char *name;
    // A plain JSON value and not an object, so that a case can also put something like the number
    // 5 in a row's place.
    QJsonValue row;
    const char *message;
};

void PrintTo(const BadRowCase &c, std::ostream *os) { *os << c.name; }

class BadRow : public ProviderTest, public ::testing::WithParamInterface<BadRowCase>
{};

TEST_P(BadRow, FailsAloneWithAClearText)
{
    const BadRowCase &c = GetParam();
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());

    // The bad row comes first and a good insert follows. With no error limit, the good one must be
    // stored, which shows that a failure does not spoil the rest of the delta.
    const QJsonObject got = p.applyUpdates(QJsonArray{c.row, seatInsert(6)}, -1);

    EXPECT_EQ(got, result(1, {rowError(0, QString::fromUtf8(c.message))}));
    EXPECT_EQ(storeRows(), kInitialRows + QStringList{seatRow(6)});
}

// Values are not converted: "7" is no integer, true is not 1, and a date must be ISO text.
// Originals must cover every column, and the message names the first one missing in column order:
// Tarih when only Hat, Sefer and Koltuk are given, Durum once Tarih is there too. The NUL and the
// lone surrogate are written as escapes in raw strings, which leaves them for the JSON parser to
// decode.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadRow,
    ::testing::Values(
        BadRowCase{"insertTextForInteger", row("insert", nullptr, R"({"Hat":1,"Koltuk":"7"})"),
                   "Field 'Koltuk' expects an integer"},
        BadRowCase{"insertLocalDate", row("insert", nullptr, R"({"Tarih":"01.03.2024"})"),
                   "Field 'Tarih' expects a date (YYYY-MM-DD)"},
        BadRowCase{"insertNumberForText", row("insert", nullptr, R"({"Durum":5})"),
                   "Field 'Durum' expects a string"},
        BadRowCase{"insertUnknownField", row("insert", nullptr, R"({"Hat":1,"Peron":2})"),
                   "Field 'Peron' not found"},
        BadRowCase{"updateBoolForInteger", row("update", kSeat1, R"({"Hat":true})"),
                   "Field 'Hat' expects an integer"},
        BadRowCase{"updateUnknownOriginal",
                   row("update", R"({"Koltuk":1,"Yer":"Tokat"})", R"({"Hat":2})"),
                   "Field 'Yer' not found"},
        BadRowCase{"updateOriginalOfWrongKind", row("update", R"({"Koltuk":"1"})", R"({"Hat":2})"),
                   "Field 'Koltuk' expects an integer"},
        BadRowCase{"updateWithoutValues", row("update", kSeat1, nullptr),
                   "The row's 'values' must be an object"},
        BadRowCase{"deleteWithoutOriginal", row("delete", nullptr, nullptr),
                   "The row's 'original' must be an object"},
        BadRowCase{"deleteEmptyOriginal", row("delete", "{}", nullptr),
                   "The row has no original values to find the record by"},
        BadRowCase{"updatePartialOriginal", row("update", R"({"Hat":1,"Sefer":7,"Koltuk":1})", R"({"Koltuk":2})"),
                   "The original value of field 'Tarih' is missing"},
        BadRowCase{"deletePartialOriginal",
                   row("delete", R"({"Tarih":"2024-03-01","Hat":1,"Sefer":7,"Koltuk":3})", nullptr),
                   "The original value of field 'Durum' is missing"},
        BadRowCase{"insertNul", row("insert", nullptr, R"({"Hat":1,"Durum":"sat\u0000ildi"})"),
                   "A text may not contain a NUL character"},
        BadRowCase{"insertLoneSurrogate", row("insert", nullptr, R"({"Hat":1,"Durum":"a\ud800"})"),
                   "A text holds an invalid character"},
        BadRowCase{"unknownState", row("upsert", nullptr, "{}"), "Unknown row state 'upsert'"},
        BadRowCase{"notAnObject", QJsonValue(5), "A delta row must be an object"}),
    CaseName());

TEST_F(ProviderTest, AutoIncIsNeverWrittenAndAFailingStatementFailsItsRow)
{
    // The trailing true makes Ad a required column, which lets the database itself refuse a null.
    store.db().createTable(QStringLiteral("bilet"),
                           {{QStringLiteral("No"), db::FieldType::AutoInc, 0, {}},
                            {QStringLiteral("Ad"), db::FieldType::String, 10, {}, true}});
    db::Table bilet;
    // The table name carries a .DB extension, while the table in the store is plain "bilet".
    bilet.setTableName(QStringLiteral("bilet.DB"));
    provider::Provider p;
    p.setDataSet(&bilet);

    // The 99 is ignored and the store numbers the record 1. The null Ad fails in the database. The
    // last row then finds record 1 and writes only Ad, leaving out the 50, so the table ends as
    // "1|Veli". That it works at all shows the failed statement did not block the ones after it.
    const QJsonArray delta{row("insert", nullptr, R"({"No":99,"Ad":"Ali"})"),
                           row("insert", nullptr, R"({"Ad":null})"),
                           row("update", R"({"No":1,"Ad":"Ali"})", R"({"No":50,"Ad":"Veli"})")};
    const QJsonObject got = p.applyUpdates(delta, -1);

    // Stops the test here if the count is wrong, because the lines below read the first error.
    ASSERT_EQ(got.value(QStringLiteral("errorCount")).toInt(), 1);
    const QJsonObject error = got.value(QStringLiteral("errors"))[0].toObject();
    EXPECT_EQ(error.value(QStringLiteral("row")).toInt(), 1);
    const QString message = error.value(QStringLiteral("message")).toString();
    // Each store words it its own way: "NOT NULL constraint failed", "violates not-null constraint".
    EXPECT_TRUE(message.contains(QRegularExpression(QStringLiteral("not[ -]null"),
                                                    QRegularExpression::CaseInsensitiveOption)))
        << message.toStdString();
    EXPECT_EQ(storeRows(QStringLiteral("bilet")), QStringList{QStringLiteral("1|Veli")});
}

// The table's columns are read once per provider; a table changed behind its back costs
// at most the delta that meets the change.
TEST_F(ProviderTest, ATableChangedBehindTheProvidersBackIsReadAnew)
{
    // Builds the same table with or without the column Yer, to stand for its old and new layout.
    const auto make = [&](bool withPlace) {
        QList<db::FieldDef> fields{{QStringLiteral("No"), db::FieldType::AutoInc, 0, {}},
                                   {QStringLiteral("Ad"), db::FieldType::String, 10, {}}};
        if (withPlace)
            fields.append({QStringLiteral("Yer"), db::FieldType::String, 10, {}});
        store.db().createTable(QStringLiteral("bilet"), fields);
    };
    make(false);
    db::Table bilet;
    bilet.setTableName(QStringLiteral("bilet.DB"));
    provider::Provider p;
    p.setDataSet(&bilet);
    // This first delta makes the provider learn the columns No and Ad, so that there is old
    // knowledge for the next one to trip over.
    EXPECT_EQ(p.applyUpdates({row("insert", nullptr, R"({"Ad":"Ali"})")}, 0).value(QStringLiteral("errorCount")).toInt(), 0);

    // The table is replaced through the database connection, so the provider is told nothing of
    // it.
    store.db().exec(QStringLiteral("DROP TABLE bilet")).finish();
    make(true);
    const QJsonArray delta{row("insert", nullptr, R"({"Ad":"Veli","Yer":"Tokat"})")};
    // Both outcomes are accepted: the first attempt may succeed at once, or fail because Yer is
    // still unknown. The second must succeed. A failed attempt with a limit of 0 leaves nothing
    // behind, so one record is stored either way.
    if (p.applyUpdates(delta, 0).value(QStringLiteral("errorCount")).toInt() != 0) {
        EXPECT_EQ(p.applyUpdates(delta, 0).value(QStringLiteral("errorCount")).toInt(), 0);
    }
    EXPECT_EQ(storeRows(QStringLiteral("bilet")), QStringList{QStringLiteral("1|Veli|Tokat")});
}

TEST_F(ProviderTest, OneOfEqualRecordsIsChangedAtATime)
{
    // Repeats seat 5 in every column, so its original values now fit two records.
    store.addSeat(QDate(2024, 3, 2), 2, 7, 5, QStringLiteral("satildi"), QStringLiteral("erkek"),
                  QStringLiteral("Amasya"));
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());

    EXPECT_EQ(p.applyUpdates({row("update", kSeat5, R"({"Koltuk":6})")}, 0), result(0, {}));
    const QString changed = QStringLiteral("2024-03-02|2|7|satildi|erkek|6|Amasya");
    // Skips seats 1 to 4 and looks at the pair: one record has the new seat number, the other is
    // untouched.
    EXPECT_EQ(storeRows().mid(4), (QStringList{changed, kInitialRows[4]}));
    // Only one record still fits the original, and the deletion takes that one, leaving the
    // changed one alone.
    EXPECT_EQ(p.applyUpdates({row("delete", kSeat5, nullptr)}, 0), result(0, {}));
    EXPECT_EQ(storeRows().mid(4), QStringList{changed});
}

TEST_F(ProviderTest, UpdateWithNothingToWriteStillFindsItsRecord)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    // The first row has no values to write, the second only repeats its Hat. Such rows still have
    // to look up their record: the second claims Durum "iptal" where "satildi" is stored, so it
    // must be reported and not pass as a success.
    const QJsonArray delta{row("update", kSeat1, "{}"),
                           row("update", R"({"Tarih":"2024-03-01","Hat":1,"Sefer":7,"Durum":"iptal",
                               "Cins":"erkek","Koltuk":1,"Alindigi_yer":"Tokat"})", R"({"Hat":1})")};
    EXPECT_EQ(p.applyUpdates(delta, -1),
              result(1, {rowError(1, QStringLiteral("Record changed by another user"))}));
    EXPECT_EQ(storeRows(), kInitialRows);
}

// Another user filled an empty field since this client read the record: its change stays.
TEST_F(ProviderTest, AnOriginalNullMatchesOnlyANull)
{
    store.exec({QStringLiteral("UPDATE durum SET Durum='satildi' WHERE Koltuk=3")});
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    // What the client read before the change: Durum is null here but "satildi" in the store. In
    // SQL a comparison with null is never true, so null originals need a test of their own;
    // leaving them out of the search would let this stale row match.
    const char *const seat3 = R"({"Tarih":"2024-03-01","Hat":1,"Sefer":7,"Durum":null,"Cins":null,
        "Koltuk":3,"Alindigi_yer":null})";
    // Both kinds of row are tried, because an update and a deletion would each destroy the other
    // user's value.
    EXPECT_EQ(p.applyUpdates({row("update", seat3, R"({"Durum":"siparis"})"), row("delete", seat3, nullptr)}, -1),
              result(2, {rowError(0, QStringLiteral("Record changed by another user")),
                         rowError(1, QStringLiteral("Record changed by another user"))}));
    QStringList expected = kInitialRows;
    expected[2] = QStringLiteral("2024-03-01|1|7|satildi|-|3|-");
    EXPECT_EQ(storeRows(), expected);
}

// A size counts characters: a cut never splits one, however many UTF-16 units it takes.
TEST_F(ProviderTest, TextIsCutByCharacters)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    const QString bus = QString::fromUcs4(U"\U0001F68C"); // two UTF-16 units
    QString twenty, aThenTwenty = QStringLiteral("a");
    // Twenty buses are 20 characters but 40 UTF-16 units. They fill the column's size of 20
    // exactly, so this text must be stored uncut.
    for (int i = 0; i < 20; ++i)
        twenty += bus;
    // One character too many: 21 characters in 41 units.
    aThenTwenty += twenty;
    const auto insert = [](int koltuk, const QString &yer) {
        return QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                           {QStringLiteral("values"), QJsonObject{{QStringLiteral("Koltuk"), koltuk},
                                                                 {QStringLiteral("Alindigi_yer"), yer}}}};
    };
    EXPECT_EQ(p.applyUpdates({insert(8, twenty), insert(9, aThenTwenty)}, 0), result(0, {}));
    // Reads the column directly to compare exact texts. The order by seat puts the uncut text of
    // seat 8 before the cut one of seat 9.
    QSqlQuery q = store.db().exec(
        QStringLiteral("SELECT alindigi_yer FROM durum WHERE koltuk >= 8 ORDER BY koltuk"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), twenty);
    ASSERT_TRUE(q.next());
    // What remains is the "a" and 19 buses, 20 characters in 1 + 38 = 39 units. A cut after 20
    // units would have kept 9 buses and half of the tenth.
    EXPECT_EQ(q.value(0).toString(), aThenTwenty.left(1 + 19 * 2));
    q.finish();
}

TEST_F(ProviderTest, QueryWritesToItsTableAndIsReadAnewAfterwards)
{
    auto query = tripQuery(1, 7);
    provider::Provider p;
    p.setDataSet(query.get());
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));

    EXPECT_EQ(p.applyUpdates({row("update", kSeat1, R"({"Koltuk":11})")}, 0), result(0, {}));

    // The write closes the query, so its old rows cannot be served any more.
    EXPECT_FALSE(query->Active());
    // The fetch had reached seat 2 before the write. It starts again from the first record and
    // shows the new number 11.
    EXPECT_EQ(seatsOf(p.getRecords(-1, false)), (std::vector<int>{11, 2, 3}));
    EXPECT_EQ(storeRows().first(), QStringLiteral("2024-03-01|1|7|satildi|erkek|11|Tokat"));
}

TEST_F(ProviderTest, QueryOverTwoTablesCannotBeWritten)
{
    store.db().createTable(QStringLiteral("hatlar"),
                           {{QStringLiteral("No"), db::FieldType::Integer, 0, {}},
                            {QStringLiteral("Ad"), db::FieldType::String, 20, {}}});
    store.db().createTable(QStringLiteral("sefer"),
                           {{QStringLiteral("Hat"), db::FieldType::Integer, 0, {}},
                            {QStringLiteral("Sefer"), db::FieldType::Integer, 0, {}}});
    store.exec({QStringLiteral("INSERT INTO hatlar VALUES (1, 'Tokat-Ankara')"),
                QStringLiteral("INSERT INTO sefer VALUES (1, 7)")});
    db::Query query;
    query.setSQL({QStringLiteral("select * from hatlar,sefer"),
                  QStringLiteral("where hatlar.No=sefer.Hat")});
    provider::Provider p;
    p.setDataSet(&query);
    // The join can be read, giving the one pair with Hat 1, so the refusal below concerns writing
    // only.
    ASSERT_EQ(p.getRecords(-1, false).value(QStringLiteral("rows")).toArray().size(), 1);

    // The error is thrown for the whole call and not listed as a row error, even with no error
    // limit: without a single table to write to, no row could succeed.
    EXPECT_EQ(errorOf([&] {
                  p.applyUpdates({row("insert", nullptr, R"({"No":2,"Ad":"Zile"})")}, -1);
              }),
              QStringLiteral("Cannot resolve the update table"));
    EXPECT_EQ(storeRows(QStringLiteral("hatlar")), QStringList{QStringLiteral("1|Tokat-Ankara")});
    // The refused call leaves the query open, unlike a delta that was written.
    EXPECT_TRUE(query.Active());
}

TEST_F(ProviderTest, BeforeInsertCanRefuseARow)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    QList<QPair<QString, QVariantMap>> calls;
    // Runs before each insert and refuses it by throwing; the text becomes that row's error. Its
    // count uses the same database as the delta, so it also sees seats that earlier rows of the
    // delta have just written.
    p.setBeforeInsert([&](const QString &tableName, const QVariantMap &values,
                          const provider::Resolver::RowContext &) {
        calls.append({tableName, values});
        QSqlQuery q = store.db().exec(
            QStringLiteral("SELECT COUNT(*) FROM durum WHERE Tarih=? AND Hat=? AND Sefer=?"
                           " AND Koltuk=?"),
            {values.value(QStringLiteral("Tarih")).toDate().toString(Qt::ISODate),
             values.value(QStringLiteral("Hat")), values.value(QStringLiteral("Sefer")),
             values.value(QStringLiteral("Koltuk"))});
        const bool sold = q.next() && q.value(0).toInt() > 0;
        // Ends the SELECT before the hook returns or throws, so no open statement is left when the
        // insert follows.
        q.finish();
        if (sold)
            throw db::Error(QStringLiteral("Seat %1 is already sold")
                                .arg(values.value(QStringLiteral("Koltuk")).toInt()));
    });

    // The first 9 is free. The second is refused because the first is already written, seat 1
    // because it was sold from the start, and 10 goes through after both refusals.
    const QJsonArray delta{seatInsert(9), seatInsert(9), seatInsert(1), seatInsert(10)};
    EXPECT_EQ(p.applyUpdates(delta, -1),
              result(2, {rowError(1, QStringLiteral("Seat 9 is already sold")),
                         rowError(2, QStringLiteral("Seat 1 is already sold"))}));
    EXPECT_EQ(storeRows(), (kInitialRows + QStringList{seatRow(9), seatRow(10)}));

    // The hook is called for refused rows too, so four inserts make four calls.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].first, QStringLiteral("durum"));
    // The hook gets typed values, with the date as a QDate and not as JSON text. Columns the row
    // does not mention are absent from the map, not present as null.
    const QVariantMap expected{{QStringLiteral("Tarih"), QDate(2024, 3, 1)},
                               {QStringLiteral("Hat"), 1},
                               {QStringLiteral("Sefer"), 7},
                               {QStringLiteral("Durum"), QStringLiteral("satildi")},
                               {QStringLiteral("Koltuk"), 9}};
    EXPECT_EQ(calls[0].second, expected);
}

TEST_F(ProviderTest, HooksSeeTheRowsFlagsAndWhatTheDeltaWroteBeforeIt)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    QStringList seen; // per hook call: the row's flag, then the seats written before it
    // Notes one line per call, then refuses seat 8. The refusal comes after the note, so the
    // rejected row appears in the list as well.
    const auto describe = [&](const QVariantMap &values, const provider::Resolver::RowContext &c) {
        QStringList written;
        for (const QVariantMap &record : c.written)
            written << record.value(QStringLiteral("Koltuk")).toString()
                           + record.value(QStringLiteral("Durum")).toString();
        seen << QStringLiteral("%1 %2 [%3]")
                    .arg(values.value(QStringLiteral("Koltuk")).toInt())
                    .arg(c.row.value(QStringLiteral("flag")).toString(QStringLiteral("-")),
                         written.join(QLatin1Char(',')));
        if (values.value(QStringLiteral("Koltuk")).toInt() == 8)
            throw db::Error(QStringLiteral("no"));
    };
    p.setBeforeInsert([&](const QString &, const QVariantMap &values,
                          const provider::Resolver::RowContext &c) { describe(values, c); });
    // An update's values hold more than the changed columns: the delta below sets only Durum for
    // seat 1, yet the hook can read its Koltuk.
    p.setBeforeUpdate([&](const QString &, const QVariantMap &values, const QVariantMap &,
                          const provider::Resolver::RowContext &c) { describe(values, c); });

    // An extra member that is no column. It reaches the hook through the context's row and is not
    // taken for an unknown field, since it stands beside "values" and not inside it.
    QJsonObject flagged = seatInsert(10);
    flagged.insert(QStringLiteral("flag"), QStringLiteral("yes"));
    // Seat 8 is refused, so later calls list 9 without it. The update adds "1iade", the record's
    // state after the change. The deletion of seat 5 adds nothing, which the call for seat 11
    // makes visible.
    const QJsonArray delta{seatInsert(9), seatInsert(8), flagged,
                           row("update", kSeat1, R"({"Durum":"iade"})"),
                           row("delete", kSeat5, nullptr), seatInsert(11)};
    EXPECT_EQ(p.applyUpdates(delta, -1), result(1, {rowError(1, QStringLiteral("no"))}));
    // A refused row is not among the written ones; a deletion writes no record.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("9 - []"), QStringLiteral("8 - [9satildi]"),
                                 QStringLiteral("10 yes [9satildi]"),
                                 QStringLiteral("1 - [9satildi,10satildi]"),
                                 QStringLiteral("11 - [9satildi,10satildi,1iade]")}));
    // Each delta starts afresh.
    seen.clear();
    EXPECT_EQ(p.applyUpdates({seatInsert(12)}, 0), result(0, {}));
    EXPECT_EQ(seen, QStringList{QStringLiteral("12 - []")});
}

TEST_F(ProviderTest, ResolverStandsAloneForATable)
{
    auto table = durumTable();
    // Works on the dataset without a provider, and the table has not been opened at this point.
    provider::Resolver resolver(*table);
    EXPECT_EQ(resolver.updateTable(), QStringLiteral("durum"));
    EXPECT_EQ(resolver.apply({row("delete", kSeat1, nullptr)}, 0), result(0, {}));
    // Tells the caller whether the delta was kept; with no errors against a limit of 0 it was.
    EXPECT_TRUE(resolver.committed());
    EXPECT_FALSE(table->Active()); // a closed dataset stays closed
    EXPECT_EQ(storeRows(), kInitialRows.mid(1));
}

} // namespace

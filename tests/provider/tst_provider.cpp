/*
 * Checks how a provider turns a dataset into JSON packets: rows as arrays, an eof flag and, when
 * asked, metadata with fields and params. The datasets are a table of five seat records and a
 * query that narrows them by two parameters; the Koltuk numbers 1 to 5 tell the records apart, so
 * most expectations are lists of seats. The fetch position carries over from one getRecords call
 * to the next. The later tests settle what sends it back to the first record: a reset, a dataset
 * closed in between, or new parameters.
 */
#include "providerfixture.h"

using namespace providertest;

namespace {

TEST_F(ProviderTest, AllRecordsWithMetadata)
{
    auto table = durumTable();
    provider::Provider p;
    p.setName(QStringLiteral("DurumProvider"));
    p.setDataSet(table.get());

    // A count of -1 takes every remaining record, so this single packet also reports eof.
    const QJsonObject packet = p.getRecords(-1, true);

    EXPECT_EQ(p.name(), QStringLiteral("DurumProvider"));
    EXPECT_EQ(packet.value(QStringLiteral("metadata")).toObject(), jsonObject(R"({
        "fields":[{"name":"Tarih","type":"date","size":0},
                  {"name":"Hat","type":"integer","size":0},
                  {"name":"Sefer","type":"integer","size":0},
                  {"name":"Durum","type":"string","size":10},
                  {"name":"Cins","type":"string","size":5},
                  {"name":"Koltuk","type":"integer","size":0},
                  {"name":"Alindigi_yer","type":"string","size":20}],
        "params":[]})"));
    // Values stand in the order of the metadata's fields, because a row carries no names of its
    // own. Dates travel as ISO text and an empty field as JSON null.
    EXPECT_EQ(packet.value(QStringLiteral("rows")).toArray(), jsonArray(R"([
        ["2024-03-01",1,7,"satildi","erkek",1,"Tokat"],
        ["2024-03-01",1,7,"satildi","kadin",2,null],
        ["2024-03-01",1,7,null,null,3,null],
        ["2024-03-01",1,8,"rezerve","erkek",4,"Sivas"],
        ["2024-03-02",2,7,"satildi","erkek",5,"Amasya"]])"));
    EXPECT_EQ(packet.value(QStringLiteral("eof")), QJsonValue(true));
    // Asking for the metadata alone gives the same object as the packet, even with all records
    // already fetched.
    EXPECT_EQ(p.getMetaData(), packet.value(QStringLiteral("metadata")).toObject());
}

TEST_F(ProviderTest, QueryPacketCarriesItsParamsAndOnlyItsRecords)
{
    auto query = tripQuery(1, 7);
    provider::Provider p;
    p.setDataSet(query.get());

    const QJsonObject packet = p.getRecords(-1, true);
    const QJsonObject metadata = packet.value(QStringLiteral("metadata")).toObject();

    EXPECT_EQ(metadata.value(QStringLiteral("params")).toArray(),
              jsonArray(R"([{"name":"hat","type":"integer","value":1},
                            {"name":"sefer","type":"integer","value":7}])"));
    EXPECT_EQ(metadata.value(QStringLiteral("fields")).toArray().at(0).toObject(),
              jsonObject(R"({"name":"Tarih","type":"date","size":0})"));
    // Seat 4 belongs to Sefer 8 and seat 5 to Hat 2, so both must stay out.
    EXPECT_EQ(seatsOf(packet), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(packet.value(QStringLiteral("eof")).toBool());
}

TEST_F(ProviderTest, PacketsWithoutMetadataHaveNone)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    const QJsonObject packet = p.getRecords(1, false);
    // Tests for the member itself, so an empty metadata object would fail too.
    EXPECT_FALSE(packet.contains(QStringLiteral("metadata")));
    EXPECT_EQ(seatsOf(packet), std::vector<int>{1});
}

struct PagingCase
{
    const char *name;
    int count;
    std::vector<std::vector<int>> packets; // seats of each packet in turn
    // Needs one flag for each packet: the loop runs over packets and indexes this list unchecked.
    std::vector<bool> eofs;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in place
// of its raw bytes.
void PrintTo(const PagingCase &c, std::ostream *os) { *os << c.name; }

class Paging : public ProviderTest, public ::testing::WithParamInterface<PagingCase>
{};

TEST_P(Paging, EachFetchContinuesWhereTheLastStopped)
{
    const PagingCase &c = GetParam();
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    // One provider serves all rounds of a case, so each packet depends on the ones before it.
    for (size_t i = 0; i < c.packets.size(); ++i) {
        const QJsonObject packet = p.getRecords(c.count, false);
        EXPECT_EQ(seatsOf(packet), c.packets[i]) << "packet " << i;
        EXPECT_EQ(packet.value(QStringLiteral("eof")).toBool(), c.eofs[i]) << "packet " << i;
    }
}

// The packet that takes the last record already says eof, even when it is full: exactlyAll asks
// for 5, gets 5 and is at the end. byTwo gives two, two and then one seat with eof, and a further
// call gives an empty packet, still at eof. A count of 0 takes nothing and stays short of eof
// while records remain.
INSTANTIATE_TEST_SUITE_P(
    Counts, Paging,
    ::testing::Values(
        PagingCase{"byTwo", 2, {{1, 2}, {3, 4}, {5}, {}}, {false, false, true, true}},
        PagingCase{"byThree", 3, {{1, 2, 3}, {4, 5}}, {false, true}},
        PagingCase{"exactlyAll", 5, {{1, 2, 3, 4, 5}, {}}, {true, true}},
        PagingCase{"all", -1, {{1, 2, 3, 4, 5}, {}}, {true, true}},
        PagingCase{"none", 0, {{}, {}}, {false, false}}),
    CaseName());

TEST_F(ProviderTest, CountZeroKeepsThePositionAndGivesMetadataWhenAsked)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
    // A zero count between two real fetches must not advance: seats 1 and 2 come before it, 3 and
    // 4 after it.
    const QJsonObject packet = p.getRecords(0, true);
    EXPECT_TRUE(packet.value(QStringLiteral("rows")).toArray().isEmpty());
    const QJsonObject metadata = packet.value(QStringLiteral("metadata")).toObject();
    EXPECT_EQ(metadata.value(QStringLiteral("fields")).toArray().size(), 7);
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{3, 4}));
    // Negative counts other than the special -1, here -2, are refused with an error instead of
    // being read as "all".
    EXPECT_EQ(errorOf([&] { p.getRecords(-2, false); }), QStringLiteral("Invalid record count -2"));
}

TEST_F(ProviderTest, EmptyResultIsAtEofAtOnce)
{
    // No record has Hat 9 and Sefer 9. The first packet must already say eof, so a client that
    // loops until eof needs no second call.
    auto query = tripQuery(9, 9);
    provider::Provider p;
    p.setDataSet(query.get());
    const QJsonObject packet = p.getRecords(2, false);
    EXPECT_TRUE(packet.value(QStringLiteral("rows")).toArray().isEmpty());
    EXPECT_TRUE(packet.value(QStringLiteral("eof")).toBool());
}

TEST_F(ProviderTest, ResetClosesADatasetItOpened)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
    // Nobody opened the table by hand; the fetch did, which is why the reset below may close it.
    EXPECT_TRUE(table->Active());

    p.reset();

    EXPECT_FALSE(table->Active());
    // The next fetch opens the table again and starts over instead of going on with seat 3.
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
    EXPECT_TRUE(table->Active());
}

TEST_F(ProviderTest, ResetRewindsADatasetOpenedByItsOwner)
{
    auto table = durumTable();
    table->Open();
    table->MoveBy(3); // where a window left it does not matter to a new fetch
    provider::Provider p;
    p.setDataSet(table.get());
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
    EXPECT_EQ(seatsOf(p.getRecords(1, false)), std::vector<int>{3});

    p.reset();

    EXPECT_TRUE(table->Active());
    // The owner's table stays open after the reset, with its cursor back on the first record.
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
}

TEST_F(ProviderTest, DatasetClosedElsewhereRestartsFromTheFirstRecord)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    p.getRecords(3, false);
    // Closing drops the fetch position of 3, so the next packet holds seats 1 and 2, not 4 and 5.
    table->Close();
    table->Open();
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));
    p.reset(); // opened by its owner this time: stays open
    EXPECT_TRUE(table->Active());
}

TEST_F(ProviderTest, NewParamsTakeEffectAtTheNextFetch)
{
    auto query = tripQuery(1, 7);
    provider::Provider p;
    p.setDataSet(query.get());
    EXPECT_EQ(seatsOf(p.getRecords(2, false)), (std::vector<int>{1, 2}));

    // Parameter names match whatever their case: "HAT" sets the parameter that is reported as
    // "hat".
    p.setParams(jsonObject(R"({"HAT":1,"sefer":8})"));

    // New values close the query, so the next fetch has to run it again with them.
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(p.getParams(), jsonArray(R"([{"name":"hat","type":"integer","value":1},
                                           {"name":"sefer","type":"integer","value":8}])"));
    const QJsonObject packet = p.getRecords(2, false);
    // Sefer 8 has the single seat 4, so a request for two records returns one and reaches eof.
    EXPECT_EQ(seatsOf(packet), std::vector<int>{4});
    EXPECT_TRUE(packet.value(QStringLiteral("eof")).toBool());

    p.setParams(jsonObject(R"({"hat":2,"sefer":7})"));
    EXPECT_EQ(seatsOf(p.getRecords(-1, false)), std::vector<int>{5});
}

TEST_F(ProviderTest, RejectedParamsChangeNothing)
{
    auto query = tripQuery(1, 7);
    provider::Provider p;
    p.setDataSet(query.get());
    // Opens the query and moves past seat 1, so that a rejected call has an open state and a
    // position to disturb.
    p.getRecords(1, false);
    const QJsonArray before = p.getParams();
    struct Case
    {
        const char *byName;
        QString error;
    };
    // Several cases pair a good "hat":2 with a bad entry. The good value must not be kept, or
    // getParams would differ from before. 7.5 is refused, not rounded.
    const Case cases[] = {
        {R"({"hat":2,"koltuk":3})", QStringLiteral("Parameter 'koltuk' not found")},
        {R"({"hat":"2"})", QStringLiteral("Parameter 'hat' expects an integer")},
        {R"({"hat":2,"sefer":7.5})", QStringLiteral("Parameter 'sefer' expects an integer")},
        {R"({"sefer":null,"hat":[2]})", QStringLiteral("Parameter 'hat' expects an integer")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorOf([&] { p.setParams(jsonObject(c.byName)); }), c.error) << c.byName;
        EXPECT_EQ(p.getParams(), before) << c.byName;
        EXPECT_TRUE(query->Active()) << c.byName;
    }
    EXPECT_EQ(seatsOf(p.getRecords(1, false)), std::vector<int>{2}); // still the same fetch
}

TEST_F(ProviderTest, TableHasNoParams)
{
    auto table = durumTable();
    provider::Provider p;
    p.setDataSet(table.get());
    EXPECT_EQ(p.getParams(), QJsonArray());
    // An empty object is accepted even though a table has no parameters; only a named one raises
    // the error.
    p.setParams({});
    EXPECT_EQ(errorOf([&] { p.setParams(jsonObject(R"({"hat":1})")); }),
              QStringLiteral("Parameter 'hat' not found"));
}

TEST_F(ProviderTest, EveryCallNeedingADatasetSaysItIsMissing)
{
    provider::Provider p;
    // setParams and applyUpdates get empty arguments here, so a missing dataset is reported even
    // when there would be nothing to do.
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"getRecords", [&] { p.getRecords(-1, true); }},
        {"getMetaData", [&] { p.getMetaData(); }},
        {"getParams", [&] { p.getParams(); }},
        {"setParams", [&] { p.setParams({}); }},
        {"applyUpdates", [&] { p.applyUpdates({}, -1); }},
    };
    for (const auto &[name, call] : calls)
        EXPECT_EQ(errorOf(call), QStringLiteral("Missing DataSet property")) << name;
    EXPECT_EQ(errorOf([&] { p.reset(); }), QString()); // nothing to reset

    // A dataset destroyed under the provider is missing too.
    auto table = durumTable();
    p.setDataSet(table.get());
    EXPECT_EQ(seatsOf(p.getRecords(1, false)), std::vector<int>{1});
    // This is the smart pointer's reset, not the provider's: it destroys the table while the
    // provider is in the middle of a fetch.
    table.reset();
    EXPECT_EQ(errorOf([&] { p.getRecords(1, false); }), QStringLiteral("Missing DataSet property"));
}

} // namespace

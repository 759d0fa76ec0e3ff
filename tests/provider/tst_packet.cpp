#include "providerfixture.h"

#include "platform/provider/packet.h"

using namespace providertest;
using db::FieldType;

namespace {

struct FromJsonCase
{
    const char *name;
    FieldType type;
    QJsonValue json;
    QVariant expected;  // when error is empty
    const char *error;  // expected text, empty when the value is accepted
};

void PrintTo(const FromJsonCase &c, std::ostream *os) { *os << c.name; }

class ValueFromJson : public ::testing::TestWithParam<FromJsonCase>
{};

TEST_P(ValueFromJson, AcceptsOnlyItsOwnKind)
{
    const FromJsonCase &c = GetParam();
    const db::FieldDef def{QStringLiteral("Koltuk"), c.type, 5, {}};
    if (*c.error) {
        EXPECT_EQ(errorOf([&] { provider::valueFromJson(c.json, def); }),
                  QString::fromUtf8(c.error));
        return;
    }
    const QVariant value = provider::valueFromJson(c.json, def);
    EXPECT_EQ(value.typeId(), c.expected.typeId());
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(value.isNull(), c.expected.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFromJson,
    ::testing::Values(
        FromJsonCase{"text", FieldType::String, QStringLiteral("kadinlar"),
                     QStringLiteral("kadinlar"), ""}, // cut to size only when written
        FromJsonCase{"textNull", FieldType::String, QJsonValue::Null, QVariant(), ""},
        FromJsonCase{"textFromNumber", FieldType::String, 5, {}, "Field 'Koltuk' expects a string"},
        FromJsonCase{"integer", FieldType::Integer, 12, 12, ""},
        FromJsonCase{"integerNull", FieldType::Integer, QJsonValue::Null, QVariant(), ""},
        FromJsonCase{"integerFromText", FieldType::Integer, QStringLiteral("12"), {},
                     "Field 'Koltuk' expects an integer"},
        FromJsonCase{"integerFromFraction", FieldType::Integer, 1.5, {},
                     "Field 'Koltuk' expects an integer"},
        FromJsonCase{"integerFromBool", FieldType::Integer, true, {},
                     "Field 'Koltuk' expects an integer"},
        FromJsonCase{"integerTooLarge", FieldType::Integer, 3e9, {},
                     "Field 'Koltuk': 3000000000 is out of range"},
        FromJsonCase{"autoInc", FieldType::AutoInc, 3, 3, ""},
        FromJsonCase{"float", FieldType::Float, 2.25, 2.25, ""},
        FromJsonCase{"floatFromText", FieldType::Float, QStringLiteral("2.25"), {},
                     "Field 'Koltuk' expects a number"},
        FromJsonCase{"date", FieldType::Date, QStringLiteral("2024-03-01"), QDate(2024, 3, 1), ""},
        FromJsonCase{"dateEmpty", FieldType::Date, QStringLiteral(""), QVariant(), ""},
        FromJsonCase{"dateLocalForm", FieldType::Date, QStringLiteral("01.03.2024"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateImpossible", FieldType::Date, QStringLiteral("2024-02-30"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateWithTime", FieldType::Date, QStringLiteral("2024-03-01T10:00"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateLetters", FieldType::Date, QStringLiteral("2024-O3-01"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateFromNumber", FieldType::Date, 20240301, {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateFirstDay", FieldType::Date, QStringLiteral("0001-01-01"),
                     QDate(1, 1, 1), ""},
        FromJsonCase{"dateLastDay", FieldType::Date, QStringLiteral("9999-12-31"),
                     QDate(9999, 12, 31), ""},
        FromJsonCase{"dateYearZero", FieldType::Date, QStringLiteral("0000-12-31"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateFiveDigitYear", FieldType::Date, QStringLiteral("10000-01-01"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateNegativeYear", FieldType::Date, QStringLiteral("-0001-01-01"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateSignedYear", FieldType::Date, QStringLiteral("+2024-03-01"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"dateShortParts", FieldType::Date, QStringLiteral("2024-3-1"), {},
                     "Field 'Koltuk' expects a date (YYYY-MM-DD)"},
        FromJsonCase{"time", FieldType::Time, QStringLiteral("08:30:05"), QTime(8, 30, 5), ""},
        FromJsonCase{"timeWithoutSeconds", FieldType::Time, QStringLiteral("08:30"), {},
                     "Field 'Koltuk' expects a time (HH:MM:SS)"},
        FromJsonCase{"array", FieldType::String, QJsonArray{1}, {},
                     "Field 'Koltuk' expects a string"}),
    CaseName());

TEST(ValueToJson, EachTypeHasItsWireForm)
{
    struct Case
    {
        QVariant value;
        FieldType type;
        QJsonValue expected;
    };
    const Case cases[] = {
        {QStringLiteral("Tokat"), FieldType::String, QStringLiteral("Tokat")},
        {QStringLiteral(""), FieldType::String, QStringLiteral("")},
        {QVariant(), FieldType::String, QJsonValue::Null},
        {42, FieldType::Integer, 42},
        {7, FieldType::AutoInc, 7},
        {2.5, FieldType::Float, 2.5},
        {QDate(2024, 3, 1), FieldType::Date, QStringLiteral("2024-03-01")},
        {QDate(987, 12, 31), FieldType::Date, QStringLiteral("0987-12-31")},
        {QDate(), FieldType::Date, QJsonValue::Null},
        {QTime(8, 5, 0), FieldType::Time, QStringLiteral("08:05:00")},
        {QVariant(), FieldType::Time, QJsonValue::Null},
    };
    for (const Case &c : cases) {
        const QJsonValue got = provider::valueToJson(c.value, c.type);
        EXPECT_EQ(got, c.expected) << db::fieldTypeName(c.type).toStdString();
        EXPECT_EQ(got.type(), c.expected.type()) << db::fieldTypeName(c.type).toStdString();
    }
}

// Every date the wire carries reads back as itself; one beyond four-digit years is refused
// when written, rather than sent in a form no reader takes.
TEST(DatesOnTheWire, ReadBackAsWrittenAndStopAtFourDigitYears)
{
    const db::FieldDef tarih{QStringLiteral("Tarih"), FieldType::Date, 0, {}};
    for (const QDate &date : {QDate(1, 1, 1), QDate(999, 1, 31), QDate(2024, 2, 29),
                              QDate(9999, 12, 31)}) {
        const QJsonValue wire = provider::valueToJson(date, FieldType::Date);
        EXPECT_EQ(provider::valueFromJson(wire, tarih), QVariant(date))
            << wire.toString().toStdString();
    }
    const struct
    {
        QDate date;
        const char *error;
    } outside[] = {
        {QDate(10000, 1, 1), "year 10000 is out of range (1 to 9999)"},
        {QDate(123456, 7, 8), "year 123456 is out of range (1 to 9999)"},
        {QDate(-1, 12, 31), "year -1 is out of range (1 to 9999)"},
        {QDate(-10000, 1, 1), "year -10000 is out of range (1 to 9999)"},
    };
    for (const auto &c : outside) {
        ASSERT_TRUE(c.date.isValid());
        EXPECT_EQ(errorOf([&] { provider::valueToJson(c.date, FieldType::Date); }),
                  QString::fromUtf8(c.error));
        EXPECT_EQ(errorOf([&] { provider::valueToJson(c.date.startOfDay(), FieldType::Date); }),
                  QString::fromUtf8(c.error));
    }
}

// A record or parameter that holds such a date names it in the error.
TEST_F(ProviderTest, ADateBeyondTheWireNamesItsFieldOrParameter)
{
    auto table = durumTable();
    table->Open();
    table->Append();
    table->FieldByName(QStringLiteral("Tarih"))->setValue(QDate(10000, 1, 1));
    EXPECT_EQ(errorOf([&] { provider::recordToJson(*table); }),
              QStringLiteral("Field 'Tarih': year 10000 is out of range (1 to 9999)"));
    table->Cancel();

    db::Query q;
    q.setSQL({QStringLiteral("select * from durum where tarih=:gun")});
    q.setParamType(QStringLiteral("gun"), FieldType::Date);
    q.ParamByName(QStringLiteral("gun")).setValue(QDate(-5, 1, 1));
    EXPECT_EQ(errorOf([&] { provider::paramsToJson(q.Params()); }),
              QStringLiteral("Parameter 'gun': year -5 is out of range (1 to 9999)"));
}

TEST(ParamsJson, ValuesReplaceByNameAndNothingChangesOnAnError)
{
    db::Query q;
    q.setSQL({QStringLiteral("select * from durum where hat=:hat and sefer=:sefer or :HAT = 0"),
              QStringLiteral("and tarih=:gun and yer=:yer")});
    q.setParamType(QStringLiteral("hat"), FieldType::Integer);
    q.setParamType(QStringLiteral("gun"), FieldType::Date);
    q.ParamByName(QStringLiteral("sefer")).setValue(QStringLiteral("7"));
    ASSERT_EQ(q.Params().size(), 5);

    provider::paramsFromJson(q.Params(),
                             jsonObject(R"({"Hat":3,"gun":"2024-03-01","yer":null})"));
    EXPECT_EQ(q.Params()[0].value, QVariant(3));
    EXPECT_EQ(q.Params()[2].value, QVariant(3)); // every place the name is used
    EXPECT_EQ(q.Params()[3].value, QVariant(QDate(2024, 3, 1)));
    EXPECT_TRUE(q.Params()[4].value.isNull());
    EXPECT_EQ(provider::paramsToJson(q.Params()),
              jsonArray(R"([{"name":"hat","type":"integer","value":3},
                            {"name":"sefer","type":"string","value":"7"},
                            {"name":"gun","type":"date","value":"2024-03-01"},
                            {"name":"yer","type":"string","value":null}])"));

    const QList<db::Param> before = q.Params();
    EXPECT_EQ(errorOf([&] {
                  provider::paramsFromJson(q.Params(), jsonObject(R"({"hat":4,"gun":"dun"})"));
              }),
              QStringLiteral("Parameter 'gun' expects a date (YYYY-MM-DD)"));
    EXPECT_EQ(errorOf([&] {
                  provider::paramsFromJson(q.Params(), jsonObject(R"({"hat":4,"sefer":[1]})"));
              }),
              QStringLiteral("Parameter 'sefer' expects a single value"));
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ(q.Params()[i].value, before[i].value) << i;
}

} // namespace

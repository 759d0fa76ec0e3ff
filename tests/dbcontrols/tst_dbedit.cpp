#include "dbcfixture.h"

#include "platform/dbcontrols/dbedit.h"

using dbc::DBEdit;
using dbctest::typeText;
using State = db::DataSetState;

namespace {

class DBEditTest : public dbctest::ControlsTest
{
protected:
    DBEdit *bound(const QString &fieldName)
    {
        auto *edit = add(new DBEdit(&window));
        edit->setDataSource(&source);
        edit->setDataField(fieldName);
        return edit;
    }

    // Moves the focus away from the edit the way the user does.
    void leave(DBEdit *edit)
    {
        ASSERT_TRUE(edit->hasFocus());
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(edit->hasFocus());
    }

    void enter(DBEdit *edit)
    {
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
    }
};

TEST_F(DBEditTest, ShowsTheFieldAndFollowsTheCursor)
{
    DBEdit *edit = bound(QStringLiteral("name")); // any case finds "Name"
    DBEdit *day = bound(QStringLiteral("Day"));
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    EXPECT_EQ(day->text(), QStringLiteral("31.01.2024"));

    table->Next();
    EXPECT_EQ(edit->text(), QStringLiteral("Bursa"));
    EXPECT_EQ(day->text(), QStringLiteral("29.02.2024"));
    table->Last();
    EXPECT_EQ(edit->text(), QStringLiteral("Corum"));
    EXPECT_EQ(day->text(), QString()); // a null shows as nothing

    store.exec({R"(UPDATE t SET Name = 'Çorum' WHERE Num = 19)"});
    EXPECT_EQ(edit->text(), QStringLiteral("Corum"));
    table->Refresh();
    EXPECT_EQ(edit->text(), QStringLiteral("Çorum"));

    table->Close();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(edit->isReadOnly());
    table->Open();
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    EXPECT_FALSE(edit->isReadOnly());
}

TEST_F(DBEditTest, FollowsChangesMadeToTheFieldByCode)
{
    DBEdit *edit = bound(QStringLiteral("Name"));
    table->Edit();
    table->FieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Adana"));
    EXPECT_EQ(edit->text(), QStringLiteral("Adana"));
    table->Cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
}

TEST_F(DBEditTest, PersistentFieldsOfAClosedDatasetAndAReplacedDataset)
{
    table->Close();
    table->setFieldDefs({{QStringLiteral("NAME"), db::FieldType::String, 20, {}}});
    DBEdit *edit = bound(QStringLiteral("name"));
    ASSERT_NE(edit->field(), nullptr);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(edit->maxLength(), 20);
    table->Open();
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));

    db::Query query;
    query.setSQL({QStringLiteral(R"(SELECT Name FROM t WHERE Num = 16)")});
    query.Open();
    source.setDataSet(&query);
    EXPECT_EQ(edit->text(), QStringLiteral("Bursa"));
    source.setDataSet(nullptr);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(edit->field(), nullptr);

    auto doomed = std::make_unique<db::Query>();
    doomed->setSQL({QStringLiteral(R"(SELECT Name FROM t)")});
    doomed->Open();
    source.setDataSet(doomed.get());
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    doomed.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(edit->text(), QString());
}

// How the typed text reaches the store after the edit was left.
struct PostCase
{
    const char *name;
    void (*post)(db::Dataset &);
};

void PrintTo(const PostCase &c, std::ostream *os) { *os << c.name; }

class DBEditPostTest : public DBEditTest, public ::testing::WithParamInterface<PostCase>
{};

TEST_P(DBEditPostTest, TypingThenLeavingWritesTheFieldAndThePostStoresIt)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    table->Next();
    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Bolu"));
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Bursa"));

    leave(edit);
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Bolu"));
    EXPECT_EQ(stored(QStringLiteral("Name"))[1], QStringLiteral("Bursa"));

    GetParam().post(*table);
    EXPECT_EQ(table->State(), State::Browse);
    EXPECT_EQ(stored(QStringLiteral("Name")),
              QStringList({"Ankara", "Bolu", "Corum"}));
    EXPECT_EQ(edit->text(), table->FieldByName(QStringLiteral("Name"))->AsString());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Posts, DBEditPostTest,
                         ::testing::Values(PostCase{"Post", [](db::Dataset &d) { d.Post(); }},
                                           PostCase{"Refresh", [](db::Dataset &d) { d.Refresh(); }},
                                           PostCase{"Next", [](db::Dataset &d) { d.Next(); }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBEditTest, APostTakesTextStillInTheEdit)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Num"));
    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-42"));
    ASSERT_TRUE(edit->hasFocus());
    table->Post(); // the dataset asks its controls before it posts
    EXPECT_EQ(stored(QStringLiteral("Num"))[0], QStringLiteral("-42"));
    EXPECT_FALSE(edit->isTextModified());
}

TEST_F(DBEditTest, EnterWritesTheFieldWithoutPosting)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Price"));
    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("3,75"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_DOUBLE_EQ(table->FieldByName(QStringLiteral("Price"))->AsFloat(), 3.75);
    EXPECT_EQ(edit->text(), QStringLiteral("3.75"));
    EXPECT_EQ(stored(QStringLiteral("Price"))[0], QStringLiteral("1.5"));
}

TEST_F(DBEditTest, EscapeRestoresTheFieldValue)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    enter(edit);
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    EXPECT_EQ(edit->text(), QStringLiteral("Ankaraxyz"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    EXPECT_FALSE(edit->isTextModified());
    leave(edit);
    table->Post();
    EXPECT_EQ(stored(QStringLiteral("Name"))[0], QStringLiteral("Ankara"));
}

struct KeyCase
{
    const char *name;
    const char *field;
    const char *start; // the text before typing, cursor at its end
    const char *typed;
    const char *expected;
    int beeps;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class DBEditKeyTest : public DBEditTest, public ::testing::WithParamInterface<KeyCase>
{};

TEST_P(DBEditKeyTest, NumericFieldsRefuseOtherKeystrokesWithABeep)
{
    const KeyCase &c = GetParam();
    showWindow();
    DBEdit *edit = bound(QString::fromLatin1(c.field));
    enter(edit);
    edit->setText(QString::fromLatin1(c.start));
    typeText(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.expected));
    EXPECT_EQ(dialogs->beeps, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DBEditKeyTest,
    ::testing::Values(KeyCase{"IntegerLetter", "Num", "", "12a3", "123", 1},
                      KeyCase{"IntegerMinusOnlyLeading", "Num", "", "-5-", "-5", 1},
                      KeyCase{"IntegerSeparator", "Num", "7", ".,", "7", 2},
                      KeyCase{"FloatOneSeparator", "Price", "", "1.5.2", "1.52", 1},
                      KeyCase{"FloatComma", "Price", "", "-1,5", "-1,5", 0},
                      KeyCase{"FloatLetter", "Price", "2", "e", "2", 1},
                      KeyCase{"TextTakesAnything", "Name", "", "a1-ş.", "a1-ş.", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DBEditTest, ARefusedKeyLeavesTheRecordAlone)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Num"));
    enter(edit);
    typeText(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("6"));
    EXPECT_EQ(dialogs->beeps, 1);
    EXPECT_EQ(table->State(), State::Browse);
}

TEST_F(DBEditTest, TextLongerThanTheFieldIsRefused)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    EXPECT_EQ(edit->maxLength(), 20);
    enter(edit);
    edit->selectAll();
    typeText(edit, QStringLiteral("ÇanakkaleÇanakkaleÇanakkale"));
    EXPECT_EQ(edit->text(), QStringLiteral("ÇanakkaleÇanakkaleÇa"));
    leave(edit);
    table->Post();
    EXPECT_EQ(stored(QStringLiteral("Name"))[0], QStringLiteral("ÇanakkaleÇanakkaleÇa"));
}

TEST_F(DBEditTest, AReadOnlyQueryIsNotEdited)
{
    db::Query query;
    query.setSQL({QStringLiteral(R"(SELECT Name, Num FROM t)")});
    query.Open();
    source.setDataSet(&query);
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    EXPECT_TRUE(edit->isReadOnly());
    enter(edit);
    QTest::keyClicks(edit, QStringLiteral("zz"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    EXPECT_EQ(query.State(), State::Browse);
    leave(edit);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(DBEditTest, AnAutoIncrementFieldIsReadOnly)
{
    store.db().createTable(QStringLiteral("k"),
                           {{QStringLiteral("Id"), db::FieldType::AutoInc, 0, {}},
                            {QStringLiteral("Ad"), db::FieldType::String, 10, {}}});
    store.exec({R"(INSERT INTO k (Ad) VALUES ('a'))"});
    db::Table keyed;
    keyed.setTableName(QStringLiteral("k"));
    keyed.Open();
    dbc::DataSource keyedSource;
    keyedSource.setDataSet(&keyed);
    DBEdit edit;
    edit.setDataSource(&keyedSource);
    edit.setDataField(QStringLiteral("Id"));
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    EXPECT_TRUE(edit.isReadOnly());
}

TEST_F(DBEditTest, WithoutAutoEditTypingDoesNotStartAnEdit)
{
    source.setAutoEdit(false);
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    enter(edit);
    QTest::keyClicks(edit, QStringLiteral("q"));
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    EXPECT_EQ(table->State(), State::Browse);

    table->Edit(); // once editing, typing goes in
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("q"));
    EXPECT_EQ(edit->text(), QStringLiteral("Ankaraq"));
}

TEST_F(DBEditTest, TypingIntoAnEmptyTableStartsANewRecord)
{
    table->deleteWhere(QStringLiteral("Num"), 6);
    table->deleteWhere(QStringLiteral("Num"), 16);
    table->deleteWhere(QStringLiteral("Num"), 19);
    ASSERT_TRUE(table->IsEmpty());
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    EXPECT_EQ(edit->text(), QString());
    enter(edit);
    QTest::keyClicks(edit, QStringLiteral("Rize"));
    EXPECT_EQ(table->State(), State::Insert);
    EXPECT_EQ(edit->text(), QStringLiteral("Rize"));
    table->Post();
    EXPECT_EQ(stored(QStringLiteral("Name")), QStringList{QStringLiteral("Rize")});
}

TEST_F(DBEditTest, PasswordModeMasksTheText)
{
    DBEdit *edit = bound(QStringLiteral("Name"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    edit->setPasswordMode(true);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(edit->passwordMode());
    EXPECT_EQ(edit->text(), QStringLiteral("Ankara"));
    edit->setPasswordMode(false);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
}

// A value longer than its edit shows its beginning, on the first record and on the next.
TEST_F(DBEditTest, ALongValueShowsFromItsBeginning)
{
    store.exec({R"(UPDATE t SET Name = 'Karşıyaka Mah. 1203' WHERE Num = 6)",
                R"(UPDATE t SET Name = 'Bayraklı Mah. 2201' WHERE Num = 16)"});
    table->Refresh();
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Name"));
    edit->setFixedWidth(40);
    for (const QString &name : {QStringLiteral("Karşıyaka Mah. 1203"),
                                QStringLiteral("Bayraklı Mah. 2201")}) {
        EXPECT_EQ(edit->text(), name);
        EXPECT_EQ(edit->cursorPosition(), 0) << name.toStdString();
        table->Next();
    }
}

TEST_F(DBEditTest, AConversionErrorIsShownAndTheTextKept)
{
    showWindow();
    DBEdit *edit = bound(QStringLiteral("Day"));
    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("32.13.2024"));
    leave(edit);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("'32.13.2024' is not a valid date")});
    EXPECT_EQ(edit->text(), QStringLiteral("32.13.2024"));
    EXPECT_TRUE(edit->isTextModified());

    // A post asks the edit again: it fails the same way and nothing is stored.
    EXPECT_THROW(table->Post(), db::Error);
    EXPECT_EQ(table->State(), State::Edit);
    EXPECT_EQ(stored(QStringLiteral("Day"))[0], QStringLiteral("2024-01-31"));

    enter(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1.2.2025"));
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(edit->text(), QStringLiteral("1.02.2025")); // the tests' Turkish short date
    table->Post();
    EXPECT_EQ(stored(QStringLiteral("Day"))[0], QStringLiteral("2025-02-01"));
    EXPECT_EQ(errors().size(), 1);
}

} // namespace

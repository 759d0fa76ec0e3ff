/*
 * Drives the branch, bus and employee windows with scripted keystrokes and clicks, then compares
 * what they show with what the database holds. A test seeds rows where it needs them, calls
 * createForms(), and passes its steps to showing(), which runs them while the window is modal.
 * Edits travel from the controls through the Datamod datasets into the store, and are read back by
 * SQL so that a stale dataset cannot hide a missing save. Message boxes are answered and recorded
 * by the dialogs object, so a script must be set before the click that asks. Seeding comes before
 * createForms(), and dataset state survives from one showing to the next within a test.
 */
#include "tirvana/tirvanafixture.h"

#include "helpers/printers.h"
#include "helpers/windowcheck.h"

#include "Tirvana/data/Dataunit.h"
#include "company/password.h"
#include "Tirvana/masterdata/calisan.h"
#include "Tirvana/masterdata/oto.h"
#include "Tirvana/masterdata/sube_is.h"
#include "Tirvana/shell/anamakina.h"
#include "Tirvana/shell/veri_isle.h"
#include "ui_calisan.h"
#include "ui_oto.h"
#include "ui_sube_is.h"
#include "ui_veri_isle.h"

#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using Kind = forms::ScriptedDialogs::Kind;
using Nav = dbc::DBNavigator::NavigateButton;
using State = db::DataSetState;

namespace {

// Runs the steps inside the window's modal loop, then closes the window.
void showing(forms::Form *form, const std::function<void()> &steps)
{
    // ShowModal() blocks until the window closes, so the steps have to be queued beforehand; the
    // zero timer fires once the modal loop is running.
    QTimer::singleShot(0, form, [form, &steps] {
        steps();
        // A failed ASSERT inside the steps returns from their lambda alone, so this line still
        // runs and the modal loop still ends.
        form->Close();
    });
    form->ShowModal();
}

// Types text key by key, Turkish letters included.
void typeText(QWidget *w, const QString &text)
{
    // The character travels as the event's text with an unknown key code, so letters such as "ş"
    // need no Qt key of their own. The event is sent straight to the widget, whether or not it has
    // the focus.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Replaces the whole text of an edit by typing.
void retype(QLineEdit *edit, const QString &text)
{
    // The first typed character replaces the selection. With an empty text nothing is typed, so
    // the old text would stay, merely selected.
    edit->selectAll();
    typeText(edit, text);
}

// Adds seeding, SQL read-back and button helpers to the application fixture, which supplies the
// store, the forms and the recorded dialogs.
class MasterdataTest : public TirvanaTest
{
protected:
    // The password argument goes into the column exactly as given, so a caller wanting a password
    // must pass its hash. Sube_no is left out for the store to assign, and the fixed values
    // "Merkez" and "Ayşe" are what later checks expect in those columns.
    void addBranch(const QString &name, const QString &sifre = {})
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO sube (Sube_adi, Alt_subeler, Operator, Sifre) "
                                 "VALUES (?,?,?,?)"),
                  {name, QStringLiteral("Merkez"), QStringLiteral("Ayşe"), sifre})
            .finish();
    }

    // One column of a table in stored order, read from the store itself.
    QStringList column(const QString &table, const QString &field)
    {
        // Identifiers cannot be bound as SQL parameters, so the names are spliced into the
        // statement; pass literal table and column names here.
        QSqlQuery q = store.db().exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(field, table));
        QStringList out;
        // NULL becomes a null QString, which compares equal to "". A column never filled in
        // therefore appears as "" in an expected list, as Hat_no does for the first bus.
        while (q.next())
            out << (q.value(0).isNull() ? QString() : q.value(0).toString());
        q.finish();
        return out;
    }

    QString storedSifre(const QString &branch)
    {
        QSqlQuery q = store.db().exec(
            QStringLiteral("SELECT Sifre FROM sube WHERE Sube_adi = ?"), {branch});
        // The marker keeps a missing row apart from a branch without a password, which reads as an
        // empty string.
        const QString s = q.next() ? q.value(0).toString() : QStringLiteral("<no branch>");
        q.finish();
        return s;
    }

    // The enabled buttons of the branch window, in their order on the window.
    static QStringList enabledButtons()
    {
        // The enabled state does not depend on visibility, so this list can also be taken while
        // the window is closed, as happens between two showings.
        QStringList out;
        for (QPushButton *b : {subem->ui->duzen, subem->ui->vazgec, subem->ui->ekle, subem->ui->sil,
                               subem->ui->degis})
            if (b->isEnabled())
                out << b->objectName();
        return out;
    }

    // click() does nothing on a disabled button, so a step that relies on the move or the save has
    // to check the outcome itself.
    static void navigate(dbc::DBNavigator *nav, Nav which) { nav->button(which)->click(); }
};

// --- Branch administration ----------------------------------------------------------------

TEST_F(MasterdataTest, BranchButtonsFollowDuzenClosingReopeningVazgecAndEkle)
{
    // The button states are walked in one test because each depends on the step before, including
    // an insertion that is left open across a close.
    addBranch(QStringLiteral("Tokat"));
    createForms();
    // Without a pending insertion "vazgec" and "ekle" are disabled; while one is being added they
    // are enabled and "sil" is not.
    const QStringList browsing = {"duzen", "sil", "degis"};
    const QStringList adding = {"duzen", "vazgec", "ekle", "degis"};
    EXPECT_EQ(enabledButtons(), browsing);

    showing(subem, [&] {
        EXPECT_EQ(enabledButtons(), browsing);
        subem->ui->duzen->click();
        EXPECT_EQ(enabledButtons(), adding);
        EXPECT_EQ(Datamod->sube->State(), State::Insert);
        EXPECT_EQ(subem->ui->DBEdit2->text(), QString());
    });
    // Closing ends no insertion and changes no button; the next showing disables two.
    EXPECT_EQ(Datamod->sube->State(), State::Insert);
    EXPECT_EQ(enabledButtons(), adding);

    showing(subem, [&] {
        // The insertion from the first showing is still open here, yet its two buttons, "vazgec"
        // and "ekle", are now disabled. Pressing "duzen" brings "vazgec" back, so the insertion
        // can be dropped.
        EXPECT_EQ(enabledButtons(), QStringList({"duzen", "degis"}));
        subem->ui->duzen->click();
        subem->ui->vazgec->click();
        EXPECT_EQ(enabledButtons(), browsing);
        EXPECT_EQ(Datamod->sube->State(), State::Browse);
        // "duzen" has been pressed in both showings, and the count is still 1: neither press left
        // a blank record behind.
        EXPECT_EQ(Datamod->sube->RecordCount(), 1);

        subem->ui->duzen->click();
        typeText(subem->ui->DBEdit2, QStringLiteral("Şarkışla"));
        subem->ui->ekle->click();
        EXPECT_EQ(dialogs->texts(Kind::Message), QStringList({"kaydedildi"}));
        // After a save all five buttons are enabled, which is neither of the two lists above.
        EXPECT_EQ(enabledButtons(), QStringList({"duzen", "vazgec", "ekle", "sil", "degis"}));

        // Nothing is being added or changed: a second press is the table's error, not a save.
        subem->ui->sil->setEnabled(false);
        subem->ui->ekle->click();
        EXPECT_EQ(dialogs->texts(Kind::Error), QStringList({"Dataset not in edit or insert mode"}));
        EXPECT_EQ(dialogs->texts(Kind::Message), QStringList({"kaydedildi"}));
        // A successful save enables "sil", as seen above. It was switched off by hand so that a
        // failed press can be seen to leave it alone.
        EXPECT_FALSE(subem->ui->sil->isEnabled());
    });
    EXPECT_EQ(column("sube", "Sube_adi"), QStringList({"Tokat", "Şarkışla"}));
}

TEST_F(MasterdataTest, AddedBranchGetsItsNumberFromTheStore)
{
    addBranch(QStringLiteral("Tokat"));
    addBranch(QStringLiteral("Sivas"));
    // Tokat has number 1 and Sivas had 2. After the deletion one row with number 1 is left, so
    // count plus one and maximum plus one would both give 2, and only a number that is never
    // reused gives 3.
    store.db().exec(QStringLiteral("DELETE FROM sube WHERE Sube_adi = 'Sivas'")).finish();
    createForms();
    showing(subem, [&] {
        subem->ui->duzen->click();
        typeText(subem->ui->DBEdit2, QStringLiteral("Amasya"));
        typeText(subem->ui->DBEdit4, QStringLiteral("Veli"));
        subem->ui->ekle->click();
        // The store never hands out a number again, so this is 3, not a count or a maximum.
        EXPECT_EQ(subem->ui->DBEdit1->text(), QStringLiteral("3"));
        EXPECT_EQ(subem->ui->DBEdit2->text(), QStringLiteral("Amasya"));
    });
    // Read from the table as well, since the edit alone would not prove that the number shown is
    // the one stored.
    EXPECT_EQ(column("sube", "Sube_no"), QStringList({"1", "3"}));
    EXPECT_EQ(column("sube", "Operator"), QStringList({"Ayşe", "Veli"}));
}

TEST_F(MasterdataTest, DegistirSavesWhatWasTypedAndTheGridShowsIt)
{
    addBranch(QStringLiteral("Tokat"));
    addBranch(QStringLiteral("Sivas"));
    createForms();
    showing(subem, [&] {
        // Moves off the first record, so that a change written to the wrong row would show up in
        // the column check below.
        navigate(subem->ui->DBNavigator1, Nav::Next);
        retype(subem->ui->DBEdit2, QStringLiteral("Sinop"));
        // Typing alone has put the dataset into Edit; no button was pressed for it.
        EXPECT_EQ(Datamod->sube->State(), State::Edit);
        subem->ui->degis->click();
        EXPECT_EQ(Datamod->sube->State(), State::Browse);
        // Row 1 is the second record and column 0 is Sube_adi. The grid must show the new name
        // without being reopened or refreshed.
        EXPECT_EQ(subem->ui->DBGrid1->model()->index(1, 0).data().toString(),
                  QStringLiteral("Sinop"));
        EXPECT_EQ(Datamod->subeSube_adi->AsString(), QStringLiteral("Sinop"));
    });
    EXPECT_EQ(column("sube", "Sube_adi"), QStringList({"Tokat", "Sinop"}));
    // Unlike "ekle", which reports "kaydedildi", this button saves without any message.
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(MasterdataTest, BranchGridHasNoPasswordColumnAndTheNavigatorOnlyMoves)
{
    // The branch is given a password so that a grid column showing its hash would turn up among
    // the cells.
    addBranch(QStringLiteral("Tokat"), passwords::hash(QStringLiteral("gizli")));
    createForms();
    const QAbstractItemModel *grid = subem->ui->DBGrid1->model();
    QStringList titles;
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) {
        titles << grid->headerData(c, Qt::Horizontal).toString();
        cells << grid->index(0, c).data().toString();
    }
    EXPECT_EQ(titles, QStringList({"Sube_adi", "Sube_no", "Alt_subeler", "Operator"}));
    EXPECT_EQ(cells, QStringList({"Tokat", "1", "Merkez", "Ayşe"}));

    QStringList visible;
    // The list names the changing buttons along with the moving ones, so a visible Insert or Post
    // would add its tooltip and fail the comparison.
    for (Nav b : {Nav::First, Nav::Prior, Nav::Next, Nav::Last, Nav::Insert, Nav::Delete, Nav::Edit,
                  Nav::Post, Nav::Cancel, Nav::Refresh})
        if (subem->ui->DBNavigator1->visibleButtons().testFlag(b))
            visible << subem->ui->DBNavigator1->button(b)->toolTip();
    EXPECT_EQ(visible, QStringList({"First record", "Prior record", "Next record", "Last record"}));
    EXPECT_TRUE(subem->ui->DBEdit1->isReadOnly());
    EXPECT_EQ(subem->ui->DBEdit5->echoMode(), QLineEdit::Password);
}

// Sil: the question, each answer, an empty table and a row being inserted in the grid.
struct SilCase
{
    const char *name;
    bool empty;
    // Starts a record with the Insert key in the grid before "sil" is pressed. Starting it with
    // "duzen" would disable "sil" and leave nothing to test.
    bool gridInsert;
    QMessageBox::StandardButton answer;
    // The one message expected after the question has been answered.
    QString message;
    QStringList branchesAfter;
    // The name shown in DBEdit2 afterwards, which tells the record the dataset stands on; "" when
    // there is none.
    QString currentAfter;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const SilCase &c, std::ostream *os) { *os << c.name; }

class SilTest : public MasterdataTest, public ::testing::WithParamInterface<SilCase>
{
};

TEST_P(SilTest, AsksThenDeletesOrGivesUp)
{
    const SilCase &c = GetParam();
    // With three branches the Next below lands on Sivas, which has a neighbour on both sides, so
    // the record that becomes current after a deletion is unambiguous.
    if (!c.empty)
        for (const char *name : {"Tokat", "Sivas", "Amasya"})
            addBranch(QString::fromUtf8(name));
    createForms();
    // The answer must be in place before the click, because the question opens and is answered
    // inside it.
    dialogs->answer(c.answer);
    showing(subem, [&] {
        navigate(subem->ui->DBNavigator1, Nav::Next);
        if (c.gridInsert) {
            QTest::keyClick(subem->ui->DBGrid1, Qt::Key_Insert);
            typeText(subem->ui->DBEdit2, QStringLiteral("Yeni"));
            ASSERT_EQ(Datamod->sube->State(), State::Insert);
        }
        subem->ui->sil->click();
        // Whatever the answer, the dataset ends in Browse; the row begun in the grid must not stay
        // pending.
        EXPECT_EQ(Datamod->sube->State(), State::Browse);
        EXPECT_EQ(subem->ui->DBEdit2->text(), c.currentAfter);
    });
    // front() on an empty list is undefined, so the test stops here if no dialog appeared.
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.front().kind, Kind::Question);
    EXPECT_EQ(dialogs->shown.front().title, QStringLiteral("dikkat"));
    EXPECT_EQ(dialogs->shown.front().text,
              QStringLiteral("Bu kaydı silmek istediğinize eminmisiniz?"));
    EXPECT_EQ(dialogs->shown.front().buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default button, a stray Enter does not delete the record.
    EXPECT_EQ(dialogs->shown.front().defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs->shown.front().icon, QMessageBox::NoIcon);
    EXPECT_EQ(dialogs->texts(Kind::Message), QStringList({c.message}));
    EXPECT_TRUE(dialogs->texts(Kind::Error).isEmpty());
    // Compared with the table itself, so a row that has merely vanished from the dataset would not
    // count as deleted.
    EXPECT_EQ(column("sube", "Sube_adi"), c.branchesAfter);
    EXPECT_TRUE(subem->ui->sil->isEnabled());
}

// "No" keeps all three and stays on Sivas. "Yes" removes Sivas and the following Amasya becomes
// current. On an empty table the same message appears and nothing changes. While the grid inserts,
// "Yes" discards the unsaved "Yeni" and returns to Sivas, so the three stored branches remain.
INSTANTIATE_TEST_SUITE_P(
    Sil, SilTest,
    ::testing::Values(
        SilCase{"No", false, false, QMessageBox::No, "vazgeçildi", {"Tokat", "Sivas", "Amasya"},
                "Sivas"},
        SilCase{"Yes", false, false, QMessageBox::Yes, "Silindi", {"Tokat", "Amasya"}, "Amasya"},
        SilCase{"YesOnEmptyTable", true, false, QMessageBox::Yes, "Silindi", {}, ""},
        SilCase{"YesWhileGridInserts", false, true, QMessageBox::Yes, "Silindi",
                {"Tokat", "Sivas", "Amasya"}, "Sivas"}),
    [](const ::testing::TestParamInfo<SilCase> &info) { return std::string(info.param.name); });

// --- Passwords ------------------------------------------------------------------------------

// What happens to a stored password when the operator works in the password edit.
struct SifreCase
{
    const char *name;
    const char *before;                       // clear text of the stored password; "" for none
    std::function<void(Ui::Tsubem *)> keys;   // what the operator does before "Değiştir"
    const char *after;                        // the password that must verify; "" for none
    bool unchangedHash;                       // the stored hash is the very same string
};

void PrintTo(const SifreCase &c, std::ostream *os) { *os << c.name; }

class SifreTest : public MasterdataTest, public ::testing::WithParamInterface<SifreCase>
{
};

TEST_P(SifreTest, StoredAsAHashShownAsTheMask)
{
    const SifreCase &c = GetParam();
    const QString before = QString::fromUtf8(c.before);
    // Hashed once and kept, because the check below compares the stored string with this very one.
    const QString hashBefore = before.isEmpty() ? QString() : passwords::hash(before);
    addBranch(QStringLiteral("Tokat"), hashBefore);
    createForms();
    showing(subem, [&] {
        // The edit shows a fixed mask when a password is stored and nothing when there is none, so
        // neither the password nor its hash reaches the screen.
        EXPECT_EQ(subem->ui->DBEdit5->text(), before.isEmpty() ? QString() : Tsubem::kSifreMask);
        c.keys(subem->ui);
        // Pressed in every case, even after Esc, so each one shows what a save does with the state
        // its keys left behind.
        subem->ui->degis->click();
        EXPECT_EQ(Datamod->sube->State(), State::Browse);
        const QString after = QString::fromUtf8(c.after);
        EXPECT_EQ(subem->ui->DBEdit5->text(), after.isEmpty() ? QString() : Tsubem::kSifreMask);
    });
    EXPECT_TRUE(dialogs->texts(Kind::Error).isEmpty()) << dialogs->texts().join(u'|').toStdString();
    const QString stored = storedSifre(QStringLiteral("Tokat"));
    const QString after = QString::fromUtf8(c.after);
    if (after.isEmpty()) {
        // Both NULL and an empty string read as empty here, while a lost row would give the "<no
        // branch>" marker and fail.
        EXPECT_EQ(stored, QString());
        return;
    }
    EXPECT_NE(stored, after);
    EXPECT_TRUE(passwords::isHash(stored)) << stored.toStdString();
    EXPECT_TRUE(passwords::verify(stored, after));
    // verify() would also accept a fresh hash of the same password. Comparing the strings shows
    // whether the save left the stored value untouched.
    EXPECT_EQ(stored == hashBefore, c.unchangedHash);
    // Skipped when there was no old password, or when it is meant to stay and must still verify.
    if (!before.isEmpty() && before != after) {
        EXPECT_FALSE(passwords::verify(stored, before));
    }
}

// The cases cover setting a password, replacing it, leaving it, abandoning a change, exceeding the
// length and removing it. "UntouchedKeepsItsHash" types into another edit so that there is a real
// change to save while the mask stands in the password edit.
INSTANTIATE_TEST_SUITE_P(
    Sifre, SifreTest,
    ::testing::Values(
        SifreCase{"TypedIntoABranchWithout", "",
                  [](Ui::Tsubem *ui) { typeText(ui->DBEdit5, QStringLiteral("gizli1")); },
                  "gizli1", false},
        SifreCase{"TypingReplacesTheMask", "eski",
                  [](Ui::Tsubem *ui) {
                      // Puts the cursor at the end without selecting anything. Plain edit
                      // behaviour would append to the mask from there, so the check below shows
                      // that the first key replaced it.
                      ui->DBEdit5->end(false);
                      typeText(ui->DBEdit5, QStringLiteral("yeniŞifre"));
                      EXPECT_EQ(ui->DBEdit5->text(), QStringLiteral("yeniŞifre"));
                  },
                  "yeniŞifre", false},
        SifreCase{"UntouchedKeepsItsHash", "eski",
                  [](Ui::Tsubem *ui) { retype(ui->DBEdit3, QStringLiteral("Zile, Erbaa")); },
                  "eski", true},
        SifreCase{"EscDropsWhatWasTyped", "eski",
                  [](Ui::Tsubem *ui) {
                      retype(ui->DBEdit3, QStringLiteral("Zile"));
                      typeText(ui->DBEdit5, QStringLiteral("vazgec"));
                      // Esc has to bring the mask back, so that the save which follows does not
                      // take "vazgec" as the new password.
                      QTest::keyClick(ui->DBEdit5, Qt::Key_Escape);
                      EXPECT_EQ(ui->DBEdit5->text(), Tsubem::kSifreMask);
                  },
                  "eski", true},
        SifreCase{"AtMostTwentyCharacters", "",
                  [](Ui::Tsubem *ui) {
                      // Types 25 letters, of which the edit keeps the first 20, "a" to "t". The
                      // stored hash must verify against those 20, the text the operator could
                      // actually enter.
                      typeText(ui->DBEdit5, QStringLiteral("abcdefghijklmnopqrstuvwxy"));
                      EXPECT_EQ(ui->DBEdit5->text().size(), 20);
                  },
                  "abcdefghijklmnopqrst", false},
        SifreCase{"BackspaceRemovesIt", "eski",
                  [](Ui::Tsubem *ui) {
                      ui->DBEdit5->end(false);
                      // A single Backspace clears the whole mask, not just its last character, and
                      // saving the empty edit removes the stored password.
                      QTest::keyClick(ui->DBEdit5, Qt::Key_Backspace);
                      EXPECT_EQ(ui->DBEdit5->text(), QString());
                  },
                  "", false}),
    [](const ::testing::TestParamInfo<SifreCase> &info) { return std::string(info.param.name); });

TEST_F(MasterdataTest, NewBranchKeepsTheHashOfThePasswordTypedWithIt)
{
    createForms();
    showing(subem, [&] {
        subem->ui->duzen->click();
        EXPECT_EQ(subem->ui->DBEdit5->text(), QString());
        typeText(subem->ui->DBEdit2, QStringLiteral("Zile"));
        typeText(subem->ui->DBEdit5, QStringLiteral("zile46"));
        subem->ui->ekle->click();
        // Saving turns the typed text into the mask at once, without moving to another record or
        // reopening the window.
        EXPECT_EQ(subem->ui->DBEdit5->text(), Tsubem::kSifreMask);
        // The hash stays out of every control of the window.
        for (const QLineEdit *edit : subem->findChildren<QLineEdit *>())
            EXPECT_FALSE(passwords::isHash(edit->text())) << edit->objectName().toStdString();
    });
    const QString stored = storedSifre(QStringLiteral("Zile"));
    EXPECT_TRUE(passwords::verify(stored, QStringLiteral("zile46")));
    EXPECT_EQ(dialogs->texts(), QStringList({"kaydedildi"}));
}

// --- Buses and employees --------------------------------------------------------------------

TEST_F(MasterdataTest, BusAddedWithTheNavigatorIsInTheBusListTheTripWindowWalks)
{
    store.db()
        .exec(QStringLiteral("INSERT INTO oto (Adi, Model) VALUES ('Kamil Koç 1', '0403')"))
        .finish();
    createForms();
    showing(otobus, [&] {
        // This window is worked through its navigator: Insert opens the blank record and Post
        // saves it.
        navigate(otobus->ui->DBNavigator1, Nav::Insert);
        typeText(otobus->ui->DBEdit1, QStringLiteral("Neoplan 2"));
        typeText(otobus->ui->DBEdit2, QStringLiteral("4711"));
        typeText(otobus->ui->DBEdit4, QStringLiteral("46"));
        typeText(otobus->ui->DBEdit6, QStringLiteral("Şükrü"));
        navigate(otobus->ui->DBNavigator1, Nav::Post);
        EXPECT_EQ(Datamod->ototablo->State(), State::Browse);
    });
    EXPECT_TRUE(dialogs->shown.empty());
    // Rereads the rows, so the walk below covers what was stored and not just what the window had
    // in memory.
    Datamod->ototablo->Refresh();
    QStringList walked;
    for (Datamod->ototablo->First(); !Datamod->ototablo->Eof(); Datamod->ototablo->Next())
        walked << Datamod->ototabloAdi->AsString();
    EXPECT_EQ(walked, QStringList({"Kamil Koç 1", "Neoplan 2"}));
    // The first bus was inserted without a line number or driver, so its NULLs come back as "".
    EXPECT_EQ(column("oto", "Hat_no"), QStringList({"", "4711"}));
    EXPECT_EQ(column("oto", "Sofor"), QStringList({"", "Şükrü"}));
}

TEST_F(MasterdataTest, BusTabOrderRunsNameModelLine)
{
    createForms();
    QStringList order;
    showing(otobus, [&] {
        otobus->ui->DBEdit1->setFocus();
        for (int i = 0; i < 8; ++i) {
            // The control is noted before Tab is sent, so eight rounds give the starting edit and
            // the seven stops after it. focusWidget() is asked of the window, which remembers its
            // focused child even when the window is not active.
            order << otobus->focusWidget()->objectName();
            QTest::keyClick(otobus->focusWidget(), Qt::Key_Tab);
        }
    });
    EXPECT_EQ(order, QStringList({"DBEdit1", "DBEdit5", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit6",
                                  "DBEdit7", "Button1"}));
}

TEST_F(MasterdataTest, BusNumberEditsRefuseLettersWithABeep)
{
    store.db().exec(QStringLiteral("INSERT INTO oto (Adi) VALUES ('Neoplan 1')")).finish();
    createForms();
    showing(otobus, [&] {
        for (dbc::DBEdit *edit : {otobus->ui->DBEdit2, otobus->ui->DBEdit3, otobus->ui->DBEdit4}) {
            // The counter runs on for the whole test, so each edit is measured against the count
            // just before its own key.
            const int beeps = dialogs->beeps;
            QTest::keyClick(edit, Qt::Key_A);
            EXPECT_EQ(dialogs->beeps, beeps + 1) << edit->DataField().toStdString();
            EXPECT_EQ(edit->text(), QString());
            // Digits are still accepted after a refused letter, and the edit holds nothing but
            // them.
            typeText(edit, QStringLiteral("12"));
            EXPECT_EQ(edit->text(), QStringLiteral("12"));
        }
        // The contrast: DBEdit5 holds the model, which is free text, so a letter raises no beep.
        const int beeps = dialogs->beeps;
        typeText(otobus->ui->DBEdit5, QStringLiteral("a"));
        EXPECT_EQ(dialogs->beeps, beeps);
        // Typing in the four edits changed a single record, and this one Post stores it all.
        navigate(otobus->ui->DBNavigator1, Nav::Post);
    });
    EXPECT_EQ(column("oto", "Mevcut"), QStringList({"12"}));
    EXPECT_EQ(column("oto", "Model"), QStringList({"a"}));
}

TEST_F(MasterdataTest, KapatLeavesAnEditPendingForTheNextShowing)
{
    store.db().exec(QStringLiteral("INSERT INTO oto (Adi) VALUES ('Neoplan 1')")).finish();
    createForms();
    showing(otobus, [&] {
        retype(otobus->ui->DBEdit1, QStringLiteral("Neoplan 9"));
        otobus->ui->Button1->click();
        // Checked inside the steps, because the helper closes the window afterwards and would hide
        // a button that did nothing.
        EXPECT_FALSE(otobus->isVisible());
    });
    // The change lives in the dataset and not in the window: still in Edit after closing, while
    // the table keeps the old name.
    EXPECT_EQ(Datamod->ototablo->State(), State::Edit);
    EXPECT_EQ(column("oto", "Adi"), QStringList({"Neoplan 1"}));
    showing(otobus, [&] {
        EXPECT_EQ(otobus->ui->DBEdit1->text(), QStringLiteral("Neoplan 9"));
        EXPECT_TRUE(otobus->ui->DBNavigator1->button(Nav::Post)->isEnabled());
        // Cancel is what finally drops the text; closing and reopening left it in place.
        navigate(otobus->ui->DBNavigator1, Nav::Cancel);
        EXPECT_EQ(otobus->ui->DBEdit1->text(), QStringLiteral("Neoplan 1"));
    });
    EXPECT_EQ(column("oto", "Adi"), QStringList({"Neoplan 1"}));
}

TEST_F(MasterdataTest, EmployeeTypedIntoTheEightEditsIsStored)
{
    createForms();
    // The order ties three lists together: these values, the edits DBEdit1 to DBEdit8 and the
    // columns of the SELECT below. A change to one needs the same change in the others.
    const QStringList values = {"Ali", "1024", "Yılmaz", "3", "Gaziosmanpaşa Blv. 12",
                                "0356 212 00 00", "12500", "Şoför"};
    showing(Formcalisan, [&] {
        navigate(Formcalisan->ui->DBNavigator1, Nav::Insert);
        const QList<dbc::DBEdit *> edits = {Formcalisan->ui->DBEdit1, Formcalisan->ui->DBEdit2,
                                            Formcalisan->ui->DBEdit3, Formcalisan->ui->DBEdit4,
                                            Formcalisan->ui->DBEdit5, Formcalisan->ui->DBEdit6,
                                            Formcalisan->ui->DBEdit7, Formcalisan->ui->DBEdit8};
        for (int i = 0; i < edits.size(); ++i)
            typeText(edits.at(i), values.at(i));
        navigate(Formcalisan->ui->DBNavigator1, Nav::Post);
        Formcalisan->ui->Button1->click();
        EXPECT_FALSE(Formcalisan->isVisible());
    });
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->texts().join(u'|').toStdString();
    QSqlQuery q = store.db().exec(QStringLiteral(
        "SELECT Adi, Sicil_no, Soyadi, Sube_no, Adres, Telefon, Ucret, Yap_is FROM calisan"));
    ASSERT_TRUE(q.next());
    QStringList stored;
    for (int i = 0; i < 8; ++i)
        stored << q.value(i).toString();
    q.finish();
    // Compared as text, so "1024" and "12500" must come back without separators or decimals, and
    // "Şoför" with its letters intact.
    EXPECT_EQ(stored, values);
}

// --- The data operations menu opens them ----------------------------------------------------

TEST_F(MasterdataTest, MenuButtonsShowTheWindowsModallyAndTheMenuStaysWhereItWas)
{
    createForms();
    const std::pair<QPushButton *, forms::Form *> buttons[] = {
        {veri->ui->Button1, subem}, {veri->ui->Button5, Formcalisan}, {veri->ui->Button6, otobus}};
    showing(veri, [&] {
        for (const auto &[button, window] : buttons) {
            const QPoint menuAt = veri->pos();
            // Moves the main window by 30 and 20 pixels while the menu stays open. If the menu
            // lined itself up with the main window again on return, its position would no longer
            // match menuAt.
            Anaform->move(Anaform->x() + 30, Anaform->y() + 20);
            bool shownModally = false;
            // click() does not return until the opened window closes, so the check and the Close()
            // are queued first. The copy "window = window" is there because a C++17 lambda cannot
            // capture a structured binding directly.
            QTimer::singleShot(0, window, [&, window = window] {
                shownModally = window->isShowingModal() && window->isVisible();
                window->Close();
            });
            button->click();
            // The flag is set inside the modal loop and read here, since by now the window is
            // closed.
            EXPECT_TRUE(shownModally) << window->objectName().toStdString();
            EXPECT_FALSE(window->isVisible());
            // Coming back from a window is no activation of the menu.
            EXPECT_EQ(veri->pos(), menuAt);
        }
    });
    EXPECT_TRUE(dialogs->shown.empty());
}

// --- Layout ---------------------------------------------------------------------------------

struct Placed
{
    const char *control;
    QRect geometry;
    // Compared for labels and push buttons alone; other controls carry "" here.
    const char *text;
};

void expectPlaced(const QWidget *window, const QList<Placed> &controls)
{
    for (const Placed &p : controls) {
        // Searches nested children too, so controls inside a panel are found by name. Their
        // geometry is relative to their own parent, not to the window.
        const auto *w = window->findChild<QWidget *>(QLatin1String(p.control));
        // Leaves the function at the first missing control, as the lines below would dereference
        // null.
        ASSERT_NE(w, nullptr) << p.control;
        // For a label the width and height in the table are not compared, just the top left corner
        // and the caption.
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            // A label stands where it was put and is as wide as its text (layoutFaults).
            EXPECT_EQ(w->pos(), p.geometry.topLeft()) << p.control;
            EXPECT_EQ(label->text(), QString::fromUtf8(p.text)) << p.control;
        } else {
            EXPECT_EQ(w->geometry(), p.geometry) << p.control;
        }
        if (const auto *button = qobject_cast<const QPushButton *>(w)) {
            // The text includes the "&" that marks the shortcut letter, so "&Kapat" must be
            // written that way in the table.
            EXPECT_EQ(button->text(), QString::fromUtf8(p.text)) << p.control;
        }
    }
}

TEST_F(MasterdataTest, WindowsHoldTheirControlsWhereTheyBelong)
{
    // Sizes and positions are read before any window is shown; the overlap check at the end opens
    // each one in turn.
    createForms();
    EXPECT_EQ(subem->windowTitle(), QStringLiteral("Şube_İşlem"));
    EXPECT_EQ(subem->size(), QSize(331, 274));
    EXPECT_EQ(subem->pos(), QPoint(365, 252));
    expectPlaced(subem, {{"Panel1", {0, 0, 321, 113}, ""},
                         {"Label1", {8, 24, 49, 13}, "Sube_no :"},
                         {"Label2", {128, 24, 51, 13}, "Şube_adı :"},
                         {"DBEdit5", {208, 80, 105, 21}, ""},
                         {"DBGrid1", {0, 120, 328, 120}, ""},
                         {"DBNavigator1", {0, 248, 80, 25}, ""},
                         {"duzen", {80, 248, 57, 25}, "Düzen"},
                         {"vazgec", {136, 248, 49, 25}, "Vazgeç"},
                         {"ekle", {184, 248, 49, 25}, "Ekle"},
                         {"sil", {232, 248, 41, 25}, "Sil"},
                         {"degis", {272, 248, 57, 25}, "Değiştir"}});

    EXPECT_EQ(Formcalisan->windowTitle(), QStringLiteral("Çalışanlar"));
    EXPECT_EQ(Formcalisan->pos(), QPoint(277, 172));
    expectPlaced(Formcalisan, {{"Panel1", {8, 8, 345, 209}, ""},
                               {"Label7", {176, 120, 35, 13}, "Ücret  :"},
                               {"Label8", {8, 152, 54, 13}, "Yaptığı_iş  :"},
                               {"DBEdit8", {72, 144, 177, 21}, ""},
                               {"DBNavigator1", {8, 176, 240, 25}, ""},
                               {"Button1", {256, 176, 75, 25}, "&Kapat"}});

    EXPECT_EQ(otobus->windowTitle(), QStringLiteral("Otobüs"));
    EXPECT_EQ(otobus->size(), QSize(384, 152));
    EXPECT_EQ(otobus->pos(), QPoint(270, 219));
    expectPlaced(otobus, {{"Panel1", {8, 8, 369, 137}, ""},
                          {"Label1", {8, 16, 63, 13}, "Otobüs_adı  :"},
                          {"Label6", {8, 80, 34, 13}, "Şoför  :"},
                          {"DBEdit4", {304, 40, 57, 21}, ""},
                          {"DBNavigator1", {8, 104, 230, 25}, ""},
                          {"Button1", {248, 104, 113, 25}, "&Kapat"}});

    // The system menu only: no minimise or maximise box.
    for (const QWidget *w : {static_cast<QWidget *>(subem), static_cast<QWidget *>(Formcalisan),
                             static_cast<QWidget *>(otobus)})
        EXPECT_FALSE(w->windowFlags()
                     & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << w->objectName().toStdString();

    // Every caption whole, with its colon, and no control over another.
    for (forms::Form *w : {static_cast<forms::Form *>(subem),
                           static_cast<forms::Form *>(Formcalisan),
                           static_cast<forms::Form *>(otobus)})
        showing(w, [&] {
            EXPECT_EQ(testing_support::layoutFaults(w), QStringList()) << w->objectName().toStdString();
        });
}

// Enter in an edit presses no button: the windows have no default button.
TEST_F(MasterdataTest, EnterInAnEditPressesNoButton)
{
    addBranch(QStringLiteral("Tokat"));
    store.db().exec(QStringLiteral("INSERT INTO oto (Adi) VALUES ('Neoplan 1')")).finish();
    // One row per table, so that typing in any of the three windows edits an existing record.
    store.db().exec(QStringLiteral("INSERT INTO calisan (Adi) VALUES ('Ayşe')")).finish();
    createForms();

    showing(subem, [&] {
        subem->activateWindow();
        subem->ui->DBEdit2->setFocus();
        // Moves the cursor behind "Tokat", so the typed "x" gives "Tokatx" and does not replace a
        // selection.
        QTest::keyClick(subem->ui->DBEdit2, Qt::Key_End);
        typeText(subem->ui->DBEdit2, QStringLiteral("x"));
        // Return and the keypad's Enter are separate keys in Qt, so both are tried.
        QTest::keyClick(subem->ui->DBEdit2, Qt::Key_Return);
        QTest::keyClick(subem->ui->DBEdit2, Qt::Key_Enter);
        // "Düzen" would have started a blank record and greyed out "Sil".
        EXPECT_EQ(Datamod->sube->State(), State::Edit);
        EXPECT_EQ(subem->ui->DBEdit2->text(), QStringLiteral("Tokatx"));
        EXPECT_EQ(enabledButtons(), QStringList({"duzen", "sil", "degis"}));
    });
    EXPECT_TRUE(dialogs->shown.empty());

    const std::pair<forms::Form *, QLineEdit *> windows[] = {
        {otobus, otobus->ui->DBEdit1}, {Formcalisan, Formcalisan->ui->DBEdit1}};
    for (const auto &[window, edit] : windows) {
        // Visibility is recorded inside the steps, because showing() closes the window before the
        // result can be checked.
        bool open = false;
        showing(window, [&, window = window, edit = edit] {
            window->activateWindow();
            edit->setFocus();
            typeText(edit, QStringLiteral("y"));
            QTest::keyClick(edit, Qt::Key_Return);
            // "&Kapat" would have closed the window with the record still in edit.
            open = window->isVisible();
        });
        EXPECT_TRUE(open) << window->objectName().toStdString();
    }
    // Neither Return nor closing the window has posted or cancelled the change to the bus.
    EXPECT_EQ(Datamod->ototablo->State(), State::Edit);
}

} // namespace

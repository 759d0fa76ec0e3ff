/*
 * Checks three separate behaviours: which keys registering and unregistering leave in an ini file,
 * what the closing questions look like, and how a provider's parameter is compared with the
 * records. The first test works on a temporary file of its own; the other two use the ServerTest
 * fixture for clients, answered dialogs and the store. Each reads its result back from the place
 * it ends up in: the file, the recorded questions or the fetched records.
 */
#include "serverfixture.h"

#include "Tirvana/server/Tirvana_TLB.h"
#include "Tirvana/shell/anamakina.h"
#include "ui_anamakina.h"

#include "platform/rpc/registration.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Unregistering takes away every key registering wrote, and nothing of anyone else's.
TEST(Unregistration, LeavesNoKeyOfTheRegistrationBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    {
        // The scope ends the QSettings object, whose destructor writes pending changes, so the
        // foreign key is in the file before the registration opens it.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Other.Program/Default"), QStringLiteral("kept"));
    }
    rpc::Registration registration(path);
    registration.registerServer(Tirvana_TLB::library(), QStringLiteral("/opt/tirvana/bin/tirvana"),
                                QStringLiteral("ws://127.0.0.1:4211/"));
    {
        QSettings ini(path, QSettings::IniFormat);
        // Without this check the last comparison would also pass if registering had written
        // nothing at all.
        ASSERT_GT(ini.allKeys().size(), 10) << ini.allKeys().join(QLatin1Char(' ')).toStdString();
    }
    registration.unregisterServer(Tirvana_TLB::library());
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.allKeys(), QStringList{QStringLiteral("Other.Program/Default")});
}

// Closing with live objects: the server's question has a warning icon, Yes and No, No first.
TEST_F(ServerTest, TheServersClosingQuestionOffersYesAndNoWithNoAsDefault)
{
    auto c = connectClient();
    c->createObject();
    dialogs->answer(QMessageBox::Yes); // the main window's question
    dialogs->answer(QMessageBox::No);  // the server's: keep running
    run([&] {
        Anaform->ui->Button4->click();
        dialogs->answer(QMessageBox::Yes);
        Anaform->close();
    });
    const auto asked = dialogs->questions();
    // Three questions come in order: the button asks its own and then the server's, answered No;
    // the direct close() asks only the server's, answered Yes.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Çıkış"));
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(asked[i].title, QStringLiteral("COM Server Warning"));
        EXPECT_EQ(asked[i].text, kLiveObjectsWarning);
        EXPECT_EQ(asked[i].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked[i].defaultButton, QMessageBox::No);
        EXPECT_EQ(asked[i].icon, QMessageBox::Warning);
    }
}

// A parameter that looks like SQL is matched as text against records that are there.
TEST_F(ServerTest, AHostileParameterIsMatchedAsText)
{
    const QString hostile = QStringLiteral("x' OR '1'='1");
    for (const auto &[from, hat] : {std::pair{QStringLiteral("Tokat"), 120},
                                    std::pair{QStringLiteral("Ankara"), 300},
                                    std::pair{hostile, 400}})
        store.db()
            .exec(QStringLiteral("INSERT INTO hatlar VALUES (?,?,?,?,?,?,?)"),
                  {from, hat, QStringLiteral("Sivas"), QStringLiteral("cuma"), 0, QString(), 100})
            .finish();
    auto c = connectClient();
    const int object = c->createObject();
    const int lines = c->provider(object, QStringLiteral("tedarikhat"));
    const struct
    {
        QString nereden;
        QJsonArray hats;
    } cases[] = {
        {hostile, {400}},
        {QStringLiteral("Tokat' --"), {}},
        {QStringLiteral("%"), {}},
        {QStringLiteral("Tokat"), {120}},
    };
    // Read as SQL, the first parameter would hold for each record and give 120, 300 and 400. As
    // text it matches only the record stored under that very string.
    for (const auto &k : cases) {
        c->setParams(lines, {{QStringLiteral("nereden"), k.nereden}});
        EXPECT_EQ(column(c->getRecords(lines), QStringLiteral("Hat_no")), k.hats)
            << k.nereden.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("hatlar")), 3);
}

} // namespace

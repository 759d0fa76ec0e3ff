#include "serverfixture.h"

#include "Tirvana/server/Tirvana_TLB.h"
#include "Tirvana/server/comserver.h"
#include "Tirvana/shell/anamakina.h"
#include "ui_anamakina.h"

#include "platform/rpc/registration.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

// Unregistering takes away every key registering wrote, and nothing of anyone else's.
TEST(Unregistration, LeavesNoKeyOfTheRegistrationBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Other.Program/Default"), QStringLiteral("kept"));
    }
    rpc::Registration registration(path);
    registration.registerServer(Tirvana_TLB::library(), QStringLiteral("/opt/tirvana/bin/tirvana"),
                                QStringLiteral("ws://127.0.0.1:4211/"));
    {
        QSettings ini(path, QSettings::IniFormat);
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
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Çıkış"));
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(asked[i].title, QStringLiteral("COM Server Warning"));
        EXPECT_EQ(asked[i].text, comserver::kWarningText);
        EXPECT_EQ(asked[i].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked[i].defaultButton, QMessageBox::No);
        EXPECT_EQ(asked[i].icon, QMessageBox::Warning);
    }
}

} // namespace

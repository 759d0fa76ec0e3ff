/*
 * Checks a running server from both ends: clients call it over a connection, and the tests look at
 * the replies, the database and the server's own windows. A client creates an object, asks it for
 * a provider, and uses that handle to set parameters, fetch rows or apply a delta. Parameter
 * values live with the object, so they differ between clients but are shared by the handles on one
 * provider. Where a window changes because a client went away, the test waits, as the server hears
 * of it later. The switch test at the end needs no server.
 */
#include "serverfixture.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/shell/anamakina.h"
#include "Tirvana/shell/veri_isle.h"
#include "ui_anamakina.h"

#include "platform/rpc/switches.h"

#include <QTest>
#include <QTimer>

namespace {
// The order matters: it is the order in which the server lists its providers, and the position
// plus 2 is the DISPID, from 2 for tedariksefer to 9 for tedarikdurum.
const QString kProviders[] = {QStringLiteral("tedariksefer"), QStringLiteral("tedarikhat"),
                              QStringLiteral("tedarikgelen"), QStringLiteral("tedariksifre"),
                              QStringLiteral("tedarikrapor"), QStringLiteral("tedarikadet"),
                              QStringLiteral("tdurum"), QStringLiteral("tedarikdurum")};

// An empty result means that f raised no client::Error. Exceptions of other types pass through and
// fail the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const client::Error &e) {
        return e.message();
    }
    return {};
}
} // namespace

// The counter follows objects, not connections: two clients with three objects show 3.
TEST_F(ServerTest, CounterAndBranchLabelFollowObjects)
{
    EXPECT_EQ(Anaform->ui->Label6->text(), QStringLiteral("Tokat"));
    auto a = connectClient();
    auto b = connectClient();
    const int first = a->createObject();
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("1"));
    // The branch name shown at the start is cleared by the first object and doesn't come back when
    // objects are released.
    EXPECT_EQ(Anaform->ui->Label6->text(), QString());
    b->createObject();
    a->createObject();
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("3"));
    // Of the three objects, one is released by hand, leaving 2; closing b takes its one along,
    // leaving 1.
    a->releaseObject(first);
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("2"));
    b->close(); // a client that goes away releases what it held
    // The server notices the closed connection only when its events are processed, so the test
    // keeps them running for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Anaform->ui->say->text() == QStringLiteral("1"); }, 10000));
    EXPECT_EQ(Anaform->ui->Label6->text(), QString());
}

// No parameter is set here, so each provider answers with the values its query was stored with.
TEST_F(ServerTest, StoredParameterValuesDecideWhatAFreshObjectServes)
{
    // The rows differ in direction, day and in the case of "tokat", so that each provider picks
    // out a recognisable part of them.
    store.exec({QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no, Nereye, Gun, Sefer_adet, Fiyat) VALUES "
                               "('Sivas', 1, 'tokat', 'sali', 2, 300), ('Sivas', 2, 'Tokat', 'cuma', 0, 300), "
                               "('Tokat', 3, 'Sivas', 'cuma', 0, 300)"),
                QStringLiteral("INSERT INTO sefer (Sefer_no, Gun, Hat, Saat, Nereden, Nereye) VALUES "
                               "(1, 'sali', 1, '08:30:00', 'Sivas', 'tokat'), (9, 'sali', 1, '17:00:00', 'Sivas', 'tokat'), "
                               "(1, 'cuma', 2, '09:00:00', 'Sivas', 'Tokat')")});
    store.addSeat(today, 1, 1, 5);
    store.addSeat(today, 1, 1, 6);
    store.addSeat(today, 1, 9, 7);
    store.addSeat(today, 2, 1, 8);
    auto c = connectClient();
    const int o = c->createObject();
    // Asks for a new handle on each call; the count of -1 sets no limit on the rows.
    auto fetch = [&](const QString &name) { return c->getRecords(c->provider(o, name), -1, true); };
    EXPECT_EQ(column(fetch(QStringLiteral("tedarikgelen")), QStringLiteral("Hat_no")), (QJsonArray{1}));
    EXPECT_EQ(column(fetch(QStringLiteral("tedariksefer")), QStringLiteral("Koltuk")), (QJsonArray{5, 6}));
    EXPECT_EQ(column(fetch(QStringLiteral("tedarikadet")), QStringLiteral("Sefer_no")), (QJsonArray{1, 9}));
    EXPECT_EQ(rows(fetch(QStringLiteral("tedarikhat"))), 0);
    EXPECT_EQ(rows(fetch(QStringLiteral("tedariksifre"))), 0);
    // The report joins tables: the price was stored with the line and the time with the trip.
    const QJsonObject report = fetch(QStringLiteral("tedarikrapor"));
    EXPECT_EQ(column(report, QStringLiteral("Fiyat")), (QJsonArray{300}));
    EXPECT_EQ(column(report, QStringLiteral("Saat")), (QJsonArray{QStringLiteral("08:30:00")}));
    // This provider isn't narrowed to a trip and gives all four seats.
    EXPECT_EQ(rows(fetch(QStringLiteral("tedarikdurum"))), 4);
}

TEST_F(ServerTest, TwoClientsKeepTheirOwnParameters)
{
    store.exec({QStringLiteral("INSERT INTO hatlar (Nereden, Hat_no, Nereye) VALUES ('Tokat', 4, 'Sivas'), ('Amasya', 5, 'Sivas')")});
    auto a = connectClient();
    auto b = connectClient();
    const int pa = a->provider(a->createObject(), QStringLiteral("tedarikhat"));
    const int pb = b->provider(b->createObject(), QStringLiteral("tedarikhat"));
    a->setParams(pa, {{QStringLiteral("nereden"), QStringLiteral("Tokat")}});
    b->setParams(pb, {{QStringLiteral("nereden"), QStringLiteral("Amasya")}});
    EXPECT_EQ(column(a->getRecords(pa), QStringLiteral("Hat_no")), (QJsonArray{4}));
    EXPECT_EQ(column(b->getRecords(pb), QStringLiteral("Hat_no")), (QJsonArray{5}));
    // Read after b's calls, so it also shows that b didn't overwrite a's value.
    EXPECT_EQ(a->getParams(pa).at(0).toObject().value(QLatin1String("value")).toString(), QStringLiteral("Tokat"));
}

// A fetch that brings parameters does the work of setParams and getRecords in one call.
TEST_F(ServerTest, ParametersCanComeWithTheFetch)
{
    store.addSeat(today, 1, 1, 5);
    store.addSeat(today, 1, 2, 6);
    store.addSeat(today, 1, 2, 7);
    auto c = connectClient();
    const int p = c->provider(c->createObject(), QStringLiteral("tedariksefer"));
    auto trip = [](int sefer) { return QJsonObject{{QStringLiteral("hat"), 1}, {QStringLiteral("sefer"), sefer}}; };
    EXPECT_EQ(column(c->getRecords(p, trip(2)), QStringLiteral("Koltuk")), (QJsonArray{6, 7}));
    // New values start the fetch again, and are kept as provider.setParams keeps them.
    EXPECT_EQ(column(c->getRecords(p, trip(2), 1), QStringLiteral("Koltuk")), (QJsonArray{6}));
    EXPECT_EQ(column(c->getRecords(p, trip(1), 1), QStringLiteral("Koltuk")), (QJsonArray{5}));
    // Position 1 is the trip; the line comes first.
    EXPECT_EQ(c->getParams(p).at(1).toObject().value(QLatin1String("value")).toInt(), 1);
    // Without parameters the fetch goes on from where it stood. Trip 1 has the single seat 5,
    // already delivered, so nothing is left.
    EXPECT_TRUE(c->getRecords(p).value(QLatin1String("eof")).toBool());
    try {
        // An unknown name has to raise an error that mentions it; the next line is reached only if
        // the call went through.
        c->getRecords(p, QJsonObject{{QStringLiteral("yok"), 1}});
        ADD_FAILURE() << "an unknown parameter was taken";
    } catch (const client::Error &e) {
        EXPECT_NE(std::string(e.what()).find("yok"), std::string::npos) << e.what();
    }
}

// Handles are compared by number, the provider behind them by its effect: a parameter set through
// one handle changes what another one reads.
TEST_F(ServerTest, EveryReadGivesANewHandleOnTheSameProvider)
{
    store.addSeat(today, 1, 1, 5);
    auto c = connectClient();
    const int o = c->createObject();
    const int first = c->provider(o, QStringLiteral("tedariksefer"));
    const int second = c->provider(o, QStringLiteral("tedariksefer"));
    const int byDispid = c->provider(o, 2);
    EXPECT_NE(first, second);
    EXPECT_NE(second, byDispid);
    // Trip 2 has no seats, so the second handle finds nothing. Setting trip 1 through the third
    // handle then lets the first one find seat 5.
    c->setParams(first, {{QStringLiteral("hat"), 1}, {QStringLiteral("sefer"), 2}});
    // Both handles serve the one provider and its one dataset.
    EXPECT_EQ(rows(c->getRecords(second)), 0);
    c->setParams(byDispid, {{QStringLiteral("hat"), 1}, {QStringLiteral("sefer"), 1}});
    EXPECT_EQ(rows(c->getRecords(first)), 1);
}

TEST_F(ServerTest, ProviderNamesAndDispidsComeFromTheTypeLibrary)
{
    auto c = connectClient();
    const int o = c->createObject();
    QStringList expected;
    for (const QString &n : kProviders)
        expected << n;
    EXPECT_EQ(c->providerNames(o), expected);
    // Runs over all eight entries of kProviders, whose index is the DISPID less 2.
    for (int dispid = 2; dispid <= 9; ++dispid) {
        const int p = c->provider(o, dispid);
        const QString name = kProviders[dispid - 2];
        // This provider has no dataset, and asking it for metadata raises an error.
        if (name == QLatin1String("tdurum"))
            continue;
        // Two handles on one provider have different numbers, so the metadata is compared instead.
        EXPECT_EQ(c->getMetaData(p), c->getMetaData(c->provider(o, name))) << name.toStdString();
    }
    // 1 lies just below the first provider's DISPID.
    EXPECT_TRUE(errorOf([&] { c->provider(o, 1); }).contains(QStringLiteral("DISPID")));
    const QJsonObject library = c->typeLibrary();
    EXPECT_EQ(library.value(QLatin1String("library")).toObject().value(QLatin1String("libid")).toString(),
              QStringLiteral("{C45398E5-4FA8-11D4-B4A9-C001089E9847}"));
    EXPECT_NO_THROW(c->createObjectByClsid(QStringLiteral("{C45398E8-4FA8-11D4-B4A9-C001089E9847}")));
}

TEST_F(ServerTest, ProviderWithoutDatasetAndProviderOfAReleasedObject)
{
    auto c = connectClient();
    const int o = c->createObject();
    // Getting the handle succeeds; the error comes only with a call that needs the dataset.
    const int none = c->provider(o, QStringLiteral("tdurum"));
    EXPECT_EQ(errorOf([&] { c->getRecords(none); }), QStringLiteral("Missing DataSet property"));
    EXPECT_EQ(errorOf([&] { c->getMetaData(none); }), QStringLiteral("Missing DataSet property"));
    // Taken before the release, so the handle outlives its object. Calls on it must fail with a
    // clear message.
    const int kept = c->provider(o, QStringLiteral("tedarikdurum"));
    c->releaseObject(o);
    EXPECT_EQ(errorOf([&] { c->getRecords(kept); }),
              QStringLiteral("Invalid provider. Provider was freed by the application server"));
}

TEST_F(ServerTest, BranchRecordGoesOutWithoutItsPassword)
{
    auto c = connectClient();
    const int p = c->provider(c->createObject(), QStringLiteral("tedariksifre"));
    c->setParams(p, {{QStringLiteral("sube_adi"), QStringLiteral("Tokat")}});
    const QJsonObject packet = c->getRecords(p);
    ASSERT_EQ(rows(packet), 1);
    // The operator's name shows that the stored branch record was really read, so the next check
    // isn't made on a blank row.
    EXPECT_EQ(column(packet, QStringLiteral("Operator")), (QJsonArray{QStringLiteral("Ayşe")}));
    EXPECT_EQ(column(packet, QStringLiteral("Sifre")), (QJsonArray{QString()}));
    // Nor can a client write a password through it.
    const QJsonObject result = c->applyUpdates(
        p, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                        {QStringLiteral("values"), QJsonObject{{QStringLiteral("Sube_adi"), QStringLiteral("X")},
                                                               {QStringLiteral("Sifre"), QStringLiteral("clear")}}}}},
        -1);
    EXPECT_EQ(result.value(QLatin1String("errorCount")).toInt(), 1);
    // One branch was stored before the insert and one is there after it, so the refused row left
    // nothing behind.
    EXPECT_EQ(count(QStringLiteral("sube")), 1);
}

// Goes from a client's delta through the database to the dataset the administration uses. The
// record has no Alindigi_yer and is still accepted.
TEST_F(ServerTest, SeatWrittenByAWorkstationShowsInTheAdministration)
{
    auto c = connectClient();
    const int p = c->provider(c->createObject(), QStringLiteral("tedariksefer"));
    c->setParams(p, {{QStringLiteral("hat"), 7}, {QStringLiteral("sefer"), 70}});
    const QJsonObject result = c->applyUpdates(
        p, {QJsonObject{{QStringLiteral("state"), QStringLiteral("insert")},
                        {QStringLiteral("values"), QJsonObject{{QStringLiteral("Tarih"), today.toString(Qt::ISODate)},
                                                               {QStringLiteral("Hat"), 7}, {QStringLiteral("Sefer"), 70},
                                                               {QStringLiteral("Durum"), QStringLiteral("satildi")},
                                                               {QStringLiteral("Cins"), QStringLiteral("kadin")},
                                                               {QStringLiteral("Koltuk"), 12}}}}},
        0);
    EXPECT_EQ(result.value(QLatin1String("errorCount")).toInt(), 0);
    // What the seat map opens for that trip.
    Datamod->sefer->Close();
    Datamod->sefer->Params()[0].setValue(7);
    Datamod->sefer->Params()[1].setValue(70);
    Datamod->sefer->Open();
    ASSERT_EQ(Datamod->sefer->RecordCount(), 1);
    EXPECT_EQ(Datamod->seferKoltuk->AsInteger(), 12);
    EXPECT_EQ(Datamod->seferCins->AsString(), QStringLiteral("kadin"));
}

TEST_F(ServerTest, ClosingWithLiveObjectsAsksAfterTheMainWindowsOwnQuestion)
{
    auto c = connectClient();
    c->createObject();
    // The answers are used up in the order given, one for each question. A question too many or
    // too few would shift the later ones, which is why the texts shown are checked as well.
    dialogs->answer(QMessageBox::Yes); // the main window's question
    dialogs->answer(QMessageBox::No);  // the server's: keep running
    dialogs->answer(QMessageBox::Yes); // close box: the server's question only
    bool runningAfterNo = false;
    run([&] {
        // The button asks two questions: Yes to the main window's, then No to the server's, which
        // keeps the program running.
        Anaform->ui->Button4->click();
        // Has to be noted now, because the close that follows ends the program before the checks
        // after run() are made.
        runningAfterNo = Anaform->isVisible() && !app->terminated();
        Anaform->close();
    });
    EXPECT_TRUE(runningAfterNo);
    EXPECT_TRUE(app->terminated());
    // Stops the test if the number is wrong, as the lines below index the list.
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown[0].title, QStringLiteral("Çıkış"));
    EXPECT_EQ(dialogs->shown[1].title, QStringLiteral("COM Server Warning"));
    EXPECT_EQ(dialogs->shown[1].text, kLiveObjectsWarning);
    EXPECT_EQ(dialogs->shown[2].title, QStringLiteral("COM Server Warning"));
}

TEST_F(ServerTest, NoServerQuestionWithoutLiveObjects)
{
    auto c = connectClient();
    // The client stays connected; what decides whether the question appears is a live object, not
    // an open connection.
    c->releaseObject(c->createObject());
    run([&] { Anaform->close(); });
    EXPECT_TRUE(app->terminated());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ServerTest, RequestsAreServedWhileAModalWindowIsOpen)
{
    run([&] {
        // Queued before ShowModal blocks, so it fires once the modal loop is running. That is the
        // situation to be tested: the calls inside can be answered only if that loop serves
        // requests.
        QTimer::singleShot(0, [&] {
            auto c = connectClient(); // served from inside the menu's modal loop
            c->createObject();
            EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("1"));
            c->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return Anaform->ui->say->text() == QStringLiteral("0"); }, 10000));
            // Lets ShowModal return; otherwise the main window would not be closed and the run
            // would not end.
            veri->Close();
        });
        veri->ShowModal();
        Anaform->close();
    });
}

// The switches are read from left to right and the last one known decides: "-unregserver
// /regserver" gives RegServer. Exactly one slash or dash is taken off, so "--regserver" and a bare
// "regserver" leave the normal start.
TEST(Switches, AreReadAfterSlashOrDashInAnyCaseInTheirOrder)
{
    using rpc::StartMode;
    struct Case { QStringList args; StartMode mode; };
    const Case cases[] = {
        {{}, StartMode::User},
        {{"/regserver"}, StartMode::RegServer},
        {{"-RegServer"}, StartMode::RegServer},
        {{"/UNREGSERVER"}, StartMode::UnregServer},
        {{"-Embedding"}, StartMode::Automation},
        {{"/automation"}, StartMode::Automation},
        {{"-unregserver", "/regserver"}, StartMode::RegServer},
        {{"/regserver", "-embedding"}, StartMode::Automation},
        {{"regserver"}, StartMode::User},
        {{"--regserver"}, StartMode::User},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rpc::startModeFrom(QStringList{QStringLiteral("tirvana")} + c.args), c.mode) << c.args.join(' ').toStdString();
}

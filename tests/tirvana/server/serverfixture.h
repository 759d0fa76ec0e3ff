#pragma once

#include "tirvana/tirvanafixture.h"

#include "client/seyahatclient.h"
#include "platform/rpc/objectserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

// The error code a call through the client ends with (0 when it succeeds), and its text.
int codeOf(const std::function<void()> &call, QString *message = nullptr);
// Whether a line the server logged holds the text.
bool loggedContains(const QSignalSpy &spy, const QString &text);

// The program's form set and its object server on a free loopback port, a branch "Tokat"
// with a known password, and real clients to talk to it.
class ServerTest : public TirvanaTest
{
protected:
    ServerTest();
    ~ServerTest() override;

    // A connected client logged in as a branch whose password is kPassword.
    std::unique_ptr<client::SeyahatClient> connectClient(const QString &branch = QStringLiteral("Tokat"));
    // The number of records a provider returns in one fetch of everything.
    static int rows(const QJsonObject &packet);
    static QJsonArray column(const QJsonObject &packet, const QString &field);
    // The errors of an applyUpdates result as "row: message".
    static QStringList errors(const QJsonObject &result);

    static inline const QString kPassword = QStringLiteral("gizli-123");
    // The server's question before the program closes with objects alive, word for word.
    static inline const QString kLiveObjectsWarning = QStringLiteral(
        "There are still active COM objects in this application.  One or more clients may have "
        "references to these objects, so manually closing this application may cause those "
        "client application(s) to fail.\r\n\r\nAre you sure you want to close this "
        "application?");
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<rpc::ObjectServer> server;
    QUrl url;
};

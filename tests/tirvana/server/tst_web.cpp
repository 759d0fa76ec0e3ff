/*
 * Speaks raw HTTP to the server's port and checks the answers byte by byte, beside WebSocket
 * clients that use the same port. The exchange helper sends the bytes as given and returns the
 * whole answer, which statusLine, header and body take apart, so malformed and unfinished requests
 * can be sent too. Most tests use the fixture's running server; the TLS test starts a second one
 * with its own certificate. The last test goes from the main window's button to the page it opens.
 */
#include "httppeer.h"
#include "serverfixture.h"

#include "Tirvana/server/comserver.h"
#include "Tirvana/shell/anamakina.h"
#include "ui_anamakina.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace httppeer;

TEST_F(ServerTest, ThePageAndItsPicturesAreServedOnTheRpcPort)
{
    const QByteArray page = exchange(url, get("/"));
    EXPECT_EQ(statusLine(page), "HTTP/1.1 200 OK");
    EXPECT_TRUE(header(page, "Content-Type").startsWith("text/html"));
    EXPECT_EQ(header(page, "Content-Security-Policy"),
              "default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
    // The page compiled into the program's resources is the reference, so the test need not change
    // when the page does.
    QFile index(QStringLiteral(":/web/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(body(page), index.readAll());

    const QByteArray picture = exchange(url, get("/pictures/kadin.png"));
    EXPECT_EQ(statusLine(picture), "HTTP/1.1 200 OK");
    EXPECT_EQ(header(picture, "Content-Type"), "image/png");
    // The hex escape ends at P, which is no hex digit, so this is the byte 0x89 followed by the
    // letters PNG.
    EXPECT_TRUE(body(picture).startsWith("\x89PNG"));

    // HEAD: the same headers, no body.
    const QByteArray head = exchange(url, get("/", "HEAD"));
    EXPECT_EQ(statusLine(head), "HTTP/1.1 200 OK");
    // A HEAD answer states the length a GET would have sent, here the size of the index file,
    // although its body is empty.
    EXPECT_EQ(header(head, "Content-Length"), QByteArray::number(index.size()));
    EXPECT_TRUE(body(head).isEmpty());

    // And the same port still speaks JSON-RPC over a WebSocket.
    auto c = connectClient();
    // createObject needs a full round trip, so it shows that the connection works after the
    // upgrade and not just that it opened.
    EXPECT_NO_THROW(c->createObject());
}

TEST_F(ServerTest, RequestsOutsideThePageAreRefused)
{
    // Raw requests with the status they must get. Paths that climb out are tried plainly,
    // percent-encoded, with a double slash and below a real file name. The last case has 9000
    // bytes and no line end, so the size limit must apply while the head is still incomplete.
    const struct { QByteArray request; QByteArray status; } cases[] = {
        {get("/../../../etc/passwd"), "HTTP/1.1 404 Not Found"},
        {get("/%2e%2e/%2e%2e/etc/passwd"), "HTTP/1.1 404 Not Found"},
        {get("//etc/passwd"), "HTTP/1.1 404 Not Found"},
        {get("/index.html/../../../etc/passwd"), "HTTP/1.1 404 Not Found"},
        {get("/Tirvana/Tirvana_tlb.json"), "HTTP/1.1 404 Not Found"},
        {get("/rpc/openrpc.json"), "HTTP/1.1 404 Not Found"},
        {get("/", "POST"), "HTTP/1.1 405 Method Not Allowed"},
        {get("/", "PUT"), "HTTP/1.1 405 Method Not Allowed"},
        {get("/", "DELETE"), "HTTP/1.1 405 Method Not Allowed"},
        {get("/", "OPTIONS"), "HTTP/1.1 405 Method Not Allowed"},
        {"GET http://example.com/ HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"\x16\x03\x01\x02\x05\x01\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"GET /" + QByteArray(9000, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto &c : cases) {
        const QByteArray answer = exchange(url, c.request);
        // Cut to 60 bytes, as some of the requests are over 9000 bytes long.
        EXPECT_EQ(statusLine(answer), c.status) << c.request.left(60).constData();
        // A passwd file has a line starting with root:, so this catches a leaked file even if the
        // status line were right.
        EXPECT_FALSE(body(answer).contains("root:")) << c.request.left(60).constData();
        // Refusals carry the policy header as well as pages do.
        EXPECT_FALSE(header(answer, "Content-Security-Policy").isEmpty());
    }
    EXPECT_EQ(header(exchange(url, get("/", "PUT")), "Allow"), "GET, HEAD");
}

TEST_F(ServerTest, AConnectionThatSendsNoRequestIsClosed)
{
    // A copy with one value changed, so that the other limits stay as the fixture set them. It
    // must be in force before the connection below is opened.
    rpc::Limits limits = server->limits();
    limits.requestTimeoutMs = 300;
    server->setLimits(limits);
    // Attached before the request, because a spy records just the signals sent after it was made.
    QSignalSpy logged(server.get(), &rpc::ObjectServer::logged);
    // Half a request head, never finished.
    EXPECT_TRUE(exchange(url, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n").isEmpty());
    // The log entry may come after the peer sees the close, so the entries are searched again
    // until one names requestTimeout.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const QList<QVariant> &args : logged)
            if (args.at(0).toString().contains(QLatin1String("requestTimeout")))
                return true;
        return false;
    }, 5000));
    // Those that finish their requests are still served.
    EXPECT_EQ(statusLine(exchange(url, get("/"))), "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, WithTlsThePageIsHttpsAndTheRpcWssOnOnePort)
{
    // A self-signed certificate for 127.0.0.1, made for this test.
    QProcess openssl;
    // The bare names key.pem and cert.pem given to openssl land in this directory, where filePath
    // finds them below.
    openssl.setWorkingDirectory(config.path());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().constData();
    const QString cert = config.filePath(QStringLiteral("cert.pem"));

    rpc::ServerOptions options;
    // Port 0 lets the system pick a free port, so this server cannot collide with the fixture's.
    // The real number is known after listen(), which is why endpoint() is read later.
    options.port = 0;
    options.certificateFile = cert;
    options.keyFile = config.filePath(QStringLiteral("key.pem"));
    // Shares the first server's library and takes the program's own credentials, so the branch
    // login below works here too.
    rpc::ObjectServer secure(server->library(), [](const rpc::Caller &) { return nullptr; }, comserver::credentials());
    secure.setPages(rpc::StaticPages(QStringLiteral(":/web")));
    secure.listen(options);
    const QUrl wss = secure.endpoint();
    EXPECT_EQ(wss.scheme(), QStringLiteral("wss"));

    // The self-signed certificate is passed as the authority to trust; without it the handshake
    // would be refused.
    const QByteArray page = exchange(wss, get("/"), cert);
    EXPECT_EQ(statusLine(page), "HTTP/1.1 200 OK");
    EXPECT_TRUE(header(page, "Content-Type").startsWith("text/html"));

    client::SeyahatClient c;
    c.setTimeout(10000);
    // Set before connectTo, as the handshake takes place while connecting.
    c.setCaCertificates(cert);
    c.connectTo(wss);
    EXPECT_NO_THROW(c.login(QStringLiteral("Tokat"), kPassword));
    // Plain text on the TLS port is not served.
    EXPECT_FALSE(exchange(wss, get("/")).startsWith("HTTP/1.1 200"));
}

TEST_F(ServerTest, TheWebPageButtonOpensThePageOfThisServerInTheBrowser)
{
    Anaform->show();
    QTest::mouseClick(Anaform->ui->Button3, Qt::LeftButton);
    // One recorded dialog: the scripted dialogs note the address instead of starting a real
    // browser.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown.at(0).kind, forms::ScriptedDialogs::Kind::Browser);
    const QUrl page(dialogs->shown.at(0).text);
    EXPECT_EQ(page.scheme(), QStringLiteral("http"));
    // The address comes from the running server, whose port changes from run to run, so it is
    // compared with url.
    EXPECT_EQ(page.port(), url.port());
    EXPECT_EQ(statusLine(exchange(page, get("/"))), "HTTP/1.1 200 OK");

    // No browser: the address is shown for the user to open.
    dialogs->browserOpens = false;
    QTest::mouseClick(Anaform->ui->Button3, Qt::LeftButton);
    // The second click adds two entries, the failed attempt at index 1 and the message at index 2;
    // index 0 is still the first click.
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown.at(2).kind, forms::ScriptedDialogs::Kind::Message);
    EXPECT_EQ(dialogs->shown.at(2).text,
              QStringLiteral("Web sayfası açılamadı. Tarayıcıda şu adresi açın: ") + page.toString());
    EXPECT_EQ(Anaform->ui->say->text(), QStringLiteral("0"));
}

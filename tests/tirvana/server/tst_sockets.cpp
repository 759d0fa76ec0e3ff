// The sockets' own thread: what the port does while a request holds the windows' thread.

#include "serverfixture.h"

#include <QTcpSocket>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

// A request that runs long (a message box, a slow store) leaves the port served: a page is
// answered from the sockets' thread while the windows' thread is held.
TEST_F(ServerTest, ThePortIsServedWhileARequestHoldsTheWindowsThread)
{
    std::mutex mutex;
    std::condition_variable done;
    bool served = false;
    std::unique_ptr<QThread> peer;
    server->addMethod(QStringLiteral("test.hold"), [&](const rpc::Caller &, const QJsonObject &) -> QJsonValue {
        // A peer of its own thread asks for a page; this thread waits for its answer.
        peer.reset(QThread::create([&, port = url.port()] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
            if (!socket.waitForConnected(10000))
                return;
            socket.write("GET /errorcodes.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QByteArray answer;
            while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
                answer += socket.readAll();
            const std::lock_guard lock(mutex);
            served = answer.startsWith("HTTP/1.1 200");
            done.notify_all();
        }));
        peer->start();
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::seconds(8), [&] { return served; });
        return served;
    }, QJsonObject{{QStringLiteral("name"), QStringLiteral("test.hold")}});
    auto c = connectClient();
    c->setTimeout(30000);
    EXPECT_TRUE(c->call(QStringLiteral("test.hold")).toBool());
    peer->wait();
}

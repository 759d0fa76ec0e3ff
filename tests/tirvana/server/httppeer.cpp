/*
 * Sends raw request bytes to a server and returns all it answers until it closes the connection,
 * over TLS when a CA file is given and over plain TCP otherwise. A plain socket can first be bound
 * to a local address. get() builds the bytes for exchange(), and the other functions cut its
 * answer into status line, header and body.
 */
#include "httppeer.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <memory>

namespace httppeer {

QByteArray exchange(const QUrl &url, const QByteArray &bytes, const QString &caFile, const QString &from)
{
    std::unique_ptr<QTcpSocket> socket;
    if (caFile.isEmpty()) {
        socket = std::make_unique<QTcpSocket>();
        if (!from.isEmpty() && !socket->bind(QHostAddress(from))) {
            ADD_FAILURE() << "cannot send from " << from.toStdString();
            return {};
        }
        socket->connectToHost(url.host(), quint16(url.port()));
    } else {
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration tls = ssl->sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile));
        ssl->setSslConfiguration(tls);
        ssl->connectToHostEncrypted(url.host(), quint16(url.port()));
        socket = std::move(ssl);
    }
    QByteArray answer;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] { answer += socket->readAll(); });
    bool sent = false;
    // A TLS socket is already connected before its handshake is done, so the bytes must wait for
    // encryption too.
    const auto ready = [&] {
        auto *ssl = qobject_cast<QSslSocket *>(socket.get());
        return socket->state() == QAbstractSocket::ConnectedState && (!ssl || ssl->isEncrypted());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (!sent && ready()) {
            socket->write(bytes);
            sent = true;
        }
        // A new socket is also unconnected, so only after sending does that state mean that the
        // server has closed.
        return sent && socket->state() == QAbstractSocket::UnconnectedState;
    }, 10000)) << "the server did not answer and close";
    return answer + socket->readAll();
}

QByteArray get(const QByteArray &path, const QByteArray &method)
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

QByteArray statusLine(const QByteArray &answer) { return answer.left(answer.indexOf("\r\n")); }

QByteArray header(const QByteArray &answer, const QByteArray &name)
{
    // Splitting at the line feed leaves a carriage return at the end, which trimmed() takes off
    // the value.
    for (const QByteArray &line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

QByteArray body(const QByteArray &answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

} // namespace httppeer

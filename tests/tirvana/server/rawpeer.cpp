/*
 * Opens a TCP connection, sends a hand-written upgrade request over it and then text frames.
 * sendText() has a use only after open() has returned true, since both share one socket and frames
 * mean something only after the 101 answer. Nothing here parses what comes in: it stays in the
 * socket's buffer, where received() counts it.
 */
#include "rawpeer.h"

#include <QHostAddress>
#include <QTest>

bool RawPeer::open(const QUrl &url, const QString &from, const QByteArray &origin)
{
    if (!from.isEmpty() && !m_socket.bind(QHostAddress(from)))
        return false;
    m_socket.connectToHost(url.host(), quint16(url.port()));
    if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return false;
    m_socket.write(QStringLiteral("GET / HTTP/1.1\r\nHost: %1:%2\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\n%3\r\n")
                       .arg(url.host()).arg(url.port())
                       .arg(origin.isEmpty() ? QString() : QStringLiteral("Origin: %1\r\n").arg(QString::fromLatin1(origin)))
                       .toLatin1());
    QByteArray head;
    (void)QTest::qWaitFor([&] {
        // Read a byte at a time so as to stop right after the blank line: frames that follow the
        // head stay in the socket.
        while (m_socket.bytesAvailable() && !head.endsWith("\r\n\r\n"))
            head += m_socket.read(1);
        return head.endsWith("\r\n\r\n") || m_socket.state() != QAbstractSocket::ConnectedState;
    }, 10000);
    m_status = head.left(head.indexOf('\r'));
    return head.startsWith("HTTP/1.1 101");
}

void RawPeer::sendText(const QByteArray &text)
{
    // A client's frames are masked; a mask of zeros leaves the payload as it is.
    QByteArray frame(1, char(0x81));
    const quint64 n = quint64(text.size());
    // Up to 125 the length fits the second byte; above that a marker comes first, then two or
    // eight bytes, high byte first: 300 goes out as 0xfe 0x01 0x2c.
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else if (n < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(n >> 8));
        frame.append(char(n & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            frame.append(char((n >> (8 * i)) & 0xff));
    }
    frame.append(QByteArray(4, '\0'));
    frame.append(text);
    m_socket.write(frame);
}

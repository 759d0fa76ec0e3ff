#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>

// A WebSocket peer written by hand, to behave as Qt's own client never does: it does not
// answer pings and can stop reading altogether.
class RawPeer
{
public:
    // Connects and upgrades; false when the server did not accept. From a local address of
    // its own (loopback has many: 127.0.0.2 …) and with an Origin header when given.
    bool open(const QUrl &url, const QString &from = {}, const QByteArray &origin = {});
    // The status line the server answered the upgrade with.
    QByteArray status() const { return m_status; }
    void sendText(const QByteArray &text);
    // Stops taking what the server sends off the wire (the kernel buffers fill up).
    void stopReading() { m_socket.setReadBufferSize(1); }
    qint64 received() const { return m_socket.bytesAvailable(); }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_status;
};

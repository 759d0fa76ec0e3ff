#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>

// A WebSocket peer written by hand, to behave as Qt's own client never does: it does not
// answer pings and can stop reading altogether.
class RawPeer
{
public:
    // Connects and upgrades; false when the server did not accept.
    bool open(const QUrl &url);
    void sendText(const QByteArray &text);
    // Stops taking what the server sends off the wire (the kernel buffers fill up).
    void stopReading() { m_socket.setReadBufferSize(1); }
    qint64 received() const { return m_socket.bytesAvailable(); }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
};

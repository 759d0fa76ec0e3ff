#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Plain HTTP/1.1 to the server's port, written by hand, and the parts of what it answers.
namespace httppeer {

// Sends raw bytes to the server's port (over TLS when a CA is given, from a local address of
// its own when one is given: loopback has many, 127.0.0.2 …) and returns all it answers until
// it closes.
QByteArray exchange(const QUrl &url, const QByteArray &bytes, const QString &caFile = QString(),
                    const QString &from = QString());
// A request head for a path.
QByteArray get(const QByteArray &path, const QByteArray &method = "GET");

QByteArray statusLine(const QByteArray &answer);
QByteArray header(const QByteArray &answer, const QByteArray &name);
QByteArray body(const QByteArray &answer);

} // namespace httppeer

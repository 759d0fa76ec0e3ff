#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <map>
#include <stdexcept>

QT_BEGIN_NAMESPACE
class QWebSocket;
QT_END_NAMESPACE

namespace client {

// An error answered by the server (code and message) or met on the way to it.
class Error : public std::runtime_error
{
public:
    Error(int code, const QString &message) : std::runtime_error(message.toStdString()), m_code(code) {}
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_code;
};

// A branch workstation's connection to the application server. Every call waits for its
// answer (running the event loop meanwhile, bounded by the timeout) and throws client::Error.
class SeyahatClient : public QObject
{
    Q_OBJECT

public:
    explicit SeyahatClient(QObject *parent = nullptr);
    ~SeyahatClient() override;

    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    // A PEM file of the authority that signed the server's certificate (wss:// only).
    void setCaCertificates(const QString &pemFile);

    void connectTo(const QUrl &url);
    // Finds the server registered for a ProgID (or CLSID); when nothing answers there, starts
    // the registered program with -embedding and waits for it to listen.
    void connectByProgId(const QString &progId, const QString &registryFile = QString());
    void close();
    bool isConnected() const;

    // The server's OpenRPC document, and the type library it carries.
    QJsonObject discover();
    QJsonObject typeLibrary();
    void login(const QString &branch, const QString &password);

    int createObject(const QString &progId = QStringLiteral("Tirvana.seyahat"));
    int createObjectByClsid(const QString &clsid);
    int provider(int object, const QString &name);
    int provider(int object, int dispid);
    QStringList providerNames(int object);
    void releaseObject(int object);
    void releaseProvider(int provider);

    QJsonObject getRecords(int provider, int count = -1, bool metadata = true);
    // New parameter values and the fetch in one request.
    QJsonObject getRecords(int provider, const QJsonObject &params, int count = -1, bool metadata = true);
    QJsonObject getMetaData(int provider);
    QJsonArray getParams(int provider);
    void setParams(int provider, const QJsonObject &params);
    QJsonObject applyUpdates(int provider, const QJsonArray &delta, int maxErrors = -1);
    void reset(int provider);

    // Asks for "seats.changed" whenever a seat record of this line, trip and day changes;
    // returns the watch's number, which the notifications carry.
    int watchSeats(int line, int trip, const QDate &date);
    void unwatchSeats(int watch);

    // Any request; returns its result.
    QJsonValue call(const QString &method, const QJsonObject &params = {});
    // Sends a text as it is and returns the whole answer (for probing the server).
    QJsonObject sendRaw(const QString &text);

Q_SIGNALS:
    // A notification from the server ("seats.changed"); it arrives while the event loop runs.
    void notified(const QString &method, const QJsonObject &params);

private:
    QJsonObject waitForReply(const QJsonValue &id);
    bool tryConnect(const QUrl &url, int timeout);
    // Why the server closed the connection, with its close code and reason when it gave one.
    Error closedError() const;

    QWebSocket *m_socket;
    int m_timeout = 30000;
    int m_nextId = 1;
    std::map<QString, QJsonObject> m_replies; // by id, as text
    QList<QJsonObject> m_unmatched;
};

} // namespace client

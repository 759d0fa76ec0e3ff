#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <map>

namespace rpc {

// A request as a page the program makes sees it.
struct HttpRequest
{
    QByteArray method; // GET or HEAD
    QByteArray path;   // without the query
    QHostAddress peer;
    bool isHead() const { return method == "HEAD"; }
};

// The files of a web page, embedded in the program, answered to plain HTTP requests. Only a
// path that names one of them exactly is served: nothing of a request reaches the file system.
class StaticPages
{
public:
    // A request head larger than this is refused (431), and so is one that never ends.
    static constexpr int kMaxHeadBytes = 8192;

    StaticPages() = default;
    // Every file below the resource directory root (":/web") at its path below it; "/" is
    // its index.html.
    explicit StaticPages(const QString &root);

    // Adds one file under a path of its own ("/pictures/bos.png").
    void add(const QString &path, const QString &resource);
    // Adds a file the program makes itself.
    void addText(const QString &path, const QByteArray &contentType, const QByteArray &body);
    bool isEmpty() const { return m_files.empty() && m_dynamic.empty(); }

    // Takes the whole response of one request; it may be called after the connection has gone.
    using Reply = std::function<void(const QByteArray &response)>;
    // A page made anew for each GET or HEAD request: it replies once, at once or later.
    using DynamicPage = std::function<void(const HttpRequest &request, const Reply &reply)>;
    void addDynamic(const QString &path, DynamicPage page);

    // Answers one request head (request line and header lines, up to the empty line) from a
    // peer: the file or an error status with a short text at once, a dynamic page when it
    // replies.
    void answer(const QByteArray &head, const QHostAddress &peer, const Reply &reply) const;
    // The status line and headers of a response, and the body unless it answers HEAD.
    static QByteArray response(int status, const QByteArray &contentType, const QByteArray &body,
                               bool withBody = true);

private:
    struct File
    {
        QByteArray contentType;
        QByteArray body;
    };
    std::map<QByteArray, File> m_files;
    std::map<QByteArray, DynamicPage> m_dynamic;
};

} // namespace rpc

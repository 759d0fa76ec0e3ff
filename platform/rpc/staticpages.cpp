#include "staticpages.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace rpc {

namespace {

QByteArray contentTypeOf(const QString &path)
{
    static const std::map<QString, QByteArray> types = {
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("mjs"), "text/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    const auto it = types.find(QFileInfo(path).suffix().toLower());
    return it != types.end() ? it->second : QByteArray("application/octet-stream");
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

StaticPages::StaticPages(const QString &root)
{
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString resource = it.next();
        add(resource.mid(root.size()), resource);
    }
    const auto index = m_files.find("/index.html");
    if (index != m_files.end())
        m_files.emplace("/", index->second);
}

void StaticPages::addText(const QString &path, const QByteArray &contentType, const QByteArray &body)
{
    m_files[path.toUtf8()] = {contentType, body};
}

void StaticPages::add(const QString &path, const QString &resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return;
    m_files[path.toUtf8()] = {contentTypeOf(resource), f.readAll()};
}

QByteArray StaticPages::response(int status, const QByteArray &contentType, const QByteArray &body,
                                 bool withBody)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The page may talk to its own server and nothing else, and may not be framed.
    out += "Content-Security-Policy: default-src 'self'; object-src 'none'; base-uri 'none'; "
           "frame-ancestors 'none'\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "Cache-Control: no-cache\r\n";
    if (status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

void StaticPages::addDynamic(const QString &path, DynamicPage page)
{
    m_dynamic[path.toUtf8()] = std::move(page);
}

void StaticPages::answer(const QByteArray &head, const QHostAddress &peer, const Reply &reply) const
{
    const auto error = [&reply](int status, const QByteArray &text, bool withBody = true) {
        reply(response(status, "text/plain; charset=utf-8", text + '\n', withBody));
    };
    if (head.size() > kMaxHeadBytes)
        return error(431, "The request is too large");
    const int lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1.") || !parts.at(1).startsWith('/'))
        return error(400, "Not an HTTP request");
    HttpRequest request{parts.at(0), parts.at(1), peer};
    if (request.method != "GET" && !request.isHead())
        return error(405, "Only GET and HEAD are answered here");
    const int query = request.path.indexOf('?');
    if (query >= 0)
        request.path.truncate(query);
    if (const auto page = m_dynamic.find(request.path); page != m_dynamic.end())
        return page->second(request, reply);
    const auto it = m_files.find(request.path);
    if (it == m_files.end())
        return error(404, "No such page", !request.isHead());
    reply(response(200, it->second.contentType, it->second.body, !request.isHead()));
}

} // namespace rpc

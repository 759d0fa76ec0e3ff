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

QByteArray StaticPages::answer(const QByteArray &head) const
{
    const auto error = [](int status, const QByteArray &text, bool withBody = true) {
        return response(status, "text/plain; charset=utf-8", text + '\n', withBody);
    };
    if (head.size() > kMaxHeadBytes)
        return error(431, "The request is too large");
    const int lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1.") || !parts.at(1).startsWith('/'))
        return error(400, "Not an HTTP request");
    const QByteArray &method = parts.at(0);
    const bool isHead = method == "HEAD";
    if (method != "GET" && !isHead)
        return error(405, "Only GET and HEAD are answered here");
    QByteArray path = parts.at(1);
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return error(404, "No such page", !isHead);
    return response(200, it->second.contentType, it->second.body, !isHead);
}

} // namespace rpc

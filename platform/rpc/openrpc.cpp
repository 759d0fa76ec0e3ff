#include "openrpc.h"

#include <QFile>
#include <QJsonDocument>

namespace rpc {

QJsonObject openRpcDocument(const TypeLibrary &library)
{
    QFile file(QStringLiteral(":/rpc/openrpc.json"));
    QJsonObject doc;
    if (file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject info = doc.value(QLatin1String("info")).toObject();
    info.insert(QStringLiteral("title"), QStringLiteral("%1 application server").arg(library.libraryName()));
    info.insert(QStringLiteral("version"), library.version());
    info.insert(QStringLiteral("description"),
                QStringLiteral("%1 (%2, ProgID %3, CLSID %4) over JSON-RPC 2.0 on a WebSocket")
                    .arg(library.description(), library.interfaceName(), library.progId(), library.clsid()));
    doc.insert(QStringLiteral("info"), info);
    doc.insert(QLatin1String(kTypeLibraryField), library.document());
    return doc;
}

} // namespace rpc

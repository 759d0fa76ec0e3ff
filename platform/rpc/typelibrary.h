#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace rpc {

// The description of the published class and its interface, read from a JSON document.
// Names, DISPIDs and the class description come from here, never from copies.
class TypeLibrary
{
public:
    // Throws rpc::Error when the document lacks the coclass or its interface.
    explicit TypeLibrary(const QJsonObject &document, const QString &componentClass);
    static TypeLibrary fromResource(const QString &path, const QString &componentClass);

    const QJsonObject &document() const { return m_document; }
    QString libraryName() const;
    QString libid() const;
    QString version() const;
    QString className() const { return m_coclass.value(QLatin1String("name")).toString(); }
    QString clsid() const { return m_coclass.value(QLatin1String("clsid")).toString(); }
    QString description() const { return m_coclass.value(QLatin1String("helpString")).toString(); }
    QString progId() const { return libraryName() + QLatin1Char('.') + className(); }
    QString interfaceName() const { return m_interface.value(QLatin1String("name")).toString(); }
    QString iid() const { return m_interface.value(QLatin1String("iid")).toString(); }

    // The property names in DISPID order.
    QStringList memberNames() const;
    // -1 when there is no such member.
    int dispidOf(const QString &name) const;
    QString nameOfDispid(int dispid) const;

private:
    QJsonObject m_document;
    QJsonObject m_coclass;
    QJsonObject m_interface;
};

} // namespace rpc

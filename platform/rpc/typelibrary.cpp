/*
 * Finds the published class and its dispatch interface in a JSON type description and answers
 * lookups on them. The constructor follows the path from coclass to interface once and throws if a
 * step fails, so the other methods can count on both being there. Keys missing further down read
 * as empty strings or 0.
 */
#include "typelibrary.h"

#include "errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace rpc {

TypeLibrary::TypeLibrary(const QJsonObject &document, const QString &componentClass)
    : m_document(document)
{
    const QJsonArray types = document.value(QLatin1String("types")).toArray();
    // There is no break, so of several coclasses the last one counts.
    for (const QJsonValue &t : types)
        if (t.toObject().value(QLatin1String("kind")).toString() == QLatin1String("coclass"))
            m_coclass = t.toObject();
    if (m_coclass.isEmpty())
        throw rpc::Error(QStringLiteral("Type information missing for class %1").arg(componentClass));
    const QJsonArray impl = m_coclass.value(QLatin1String("implements")).toArray();
    if (impl.isEmpty())
        throw rpc::Error(QStringLiteral("Incorrect type information for class %1").arg(componentClass));
    // Only the first implemented interface is looked at; later entries are ignored.
    const QString wanted = impl.first().toObject().value(QLatin1String("interface")).toString();
    for (const QJsonValue &t : types) {
        const QJsonObject o = t.toObject();
        if (o.value(QLatin1String("kind")).toString() == QLatin1String("dispinterface")
            && o.value(QLatin1String("name")).toString() == wanted)
            m_interface = o;
    }
    if (m_interface.isEmpty())
        throw rpc::Error(QStringLiteral("Dispatch interface missing from class %1").arg(componentClass));
}

TypeLibrary TypeLibrary::fromResource(const QString &path, const QString &componentClass)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rpc::Error(QStringLiteral("Type information missing for class %1").arg(componentClass));
    // Text that is not valid JSON gives an empty object here, and the constructor then throws the
    // same error as for an unopened file.
    return TypeLibrary(QJsonDocument::fromJson(file.readAll()).object(), componentClass);
}

QString TypeLibrary::libraryName() const
{
    return m_document.value(QLatin1String("library")).toObject().value(QLatin1String("name")).toString();
}

QString TypeLibrary::libid() const
{
    return m_document.value(QLatin1String("library")).toObject().value(QLatin1String("libid")).toString();
}

QString TypeLibrary::version() const
{
    return m_document.value(QLatin1String("library")).toObject().value(QLatin1String("version")).toString();
}

QStringList TypeLibrary::memberNames() const
{
    // Pairs sort by DISPID first and by name on a tie: (2, "Width") and (1, "Height") come out as
    // Height, Width.
    QList<QPair<int, QString>> members;
    for (const QJsonValue &m : m_interface.value(QLatin1String("members")).toArray())
        members.append({m.toObject().value(QLatin1String("dispid")).toInt(),
                        m.toObject().value(QLatin1String("name")).toString()});
    std::sort(members.begin(), members.end());
    QStringList names;
    for (const auto &m : members)
        names << m.second;
    return names;
}

int TypeLibrary::dispidOf(const QString &name) const
{
    // The case of the letters is ignored, and the first match wins.
    for (const QJsonValue &m : m_interface.value(QLatin1String("members")).toArray())
        if (m.toObject().value(QLatin1String("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return m.toObject().value(QLatin1String("dispid")).toInt();
    return -1;
}

QString TypeLibrary::nameOfDispid(int dispid) const
{
    for (const QJsonValue &m : m_interface.value(QLatin1String("members")).toArray())
        if (m.toObject().value(QLatin1String("dispid")).toInt() == dispid)
            return m.toObject().value(QLatin1String("name")).toString();
    // An unknown DISPID gives a null string, as dispidOf() gives -1 for an unknown name.
    return {};
}

} // namespace rpc

#include "registration.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace rpc {

namespace {
// QSettings treats "/" as a group separator and "\" as an escape; registry keys use "\".
QString key(const QString &registryKey) { return QString(registryKey).replace(QLatin1Char('\\'), QLatin1Char('/')); }
// The default value of a key, as the registry has one per key.
const QString kDefault = QStringLiteral("/Default");
} // namespace

QString Registration::defaultPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("tirvana/registry.ini"));
}

void Registration::registerServer(const TypeLibrary &library, const QString &programPath,
                                  const QString &endpoint)
{
    const QString clsidKey = QStringLiteral("CLSID\\") + library.clsid();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings s(m_path, QSettings::IniFormat);
    s.setValue(key(QStringLiteral("TypeLib\\%1\\%2\\0\\win32").arg(library.libid(), library.version())) + kDefault,
               programPath);
    s.setValue(key(QStringLiteral("TypeLib\\%1\\%2\\HELPDIR").arg(library.libid(), library.version())) + kDefault,
               QFileInfo(programPath).absolutePath());
    s.setValue(key(clsidKey) + kDefault, library.description());
    s.setValue(key(clsidKey + QStringLiteral("\\LocalServer32")) + kDefault, programPath);
    s.setValue(key(library.progId()) + kDefault, library.description());
    s.setValue(key(library.progId() + QStringLiteral("\\Clsid")) + kDefault, library.clsid());
    s.setValue(key(clsidKey + QStringLiteral("\\ProgID")) + kDefault, library.progId());
    s.setValue(key(clsidKey + QStringLiteral("\\Version")) + kDefault, library.version());
    s.setValue(key(clsidKey + QStringLiteral("\\TypeLib")) + kDefault, library.libid());
    s.setValue(key(clsidKey + QStringLiteral("\\Borland DataBroker")) + kDefault, QString());
    s.setValue(key(clsidKey + QStringLiteral("\\Endpoint")) + kDefault, endpoint);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw rpc::Error(QStringLiteral("Error creating system registry entry"));
}

void Registration::unregisterServer(const TypeLibrary &library)
{
    const QFileInfo file(m_path);
    if (!file.exists())
        return; // nothing was registered here
    QSettings s(m_path, QSettings::IniFormat);
    s.remove(key(QStringLiteral("TypeLib\\") + library.libid()));
    s.remove(key(QStringLiteral("CLSID\\") + library.clsid()));
    s.remove(key(library.progId()));
    s.sync();
    // QSettings reports no error when it cannot replace the file: look at what is left.
    if (s.status() != QSettings::NoError || !file.isFile()
        || QSettings(m_path, QSettings::IniFormat).contains(key(library.progId()) + kDefault))
        throw rpc::Error(QStringLiteral("Error removing system registry entry %1").arg(m_path));
}

std::optional<Registration::Entry> Registration::lookup(const QString &progIdOrClsid) const
{
    QSettings s(m_path, QSettings::IniFormat);
    QString clsid = progIdOrClsid;
    if (!clsid.startsWith(QLatin1Char('{')))
        clsid = s.value(key(progIdOrClsid + QStringLiteral("\\Clsid")) + kDefault).toString();
    if (clsid.isEmpty())
        return std::nullopt;
    const QString clsidKey = QStringLiteral("CLSID\\") + clsid;
    Entry e;
    e.clsid = clsid;
    e.program = s.value(key(clsidKey + QStringLiteral("\\LocalServer32")) + kDefault).toString();
    e.endpoint = s.value(key(clsidKey + QStringLiteral("\\Endpoint")) + kDefault).toString();
    if (e.program.isEmpty())
        return std::nullopt;
    return e;
}

} // namespace rpc

#include "alias.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace db {

static const char kSqliteFileName[] = "tirvana.sqlite3";

QString sqliteFileIn(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(kSqliteFileName));
}

StoreLocation locationFromUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://")))
        return {StoreLocation::Kind::PostgreSQL, url};
    QString path = url;
    if (path.startsWith(QLatin1String("sqlite:")))
        path = path.mid(7);
    if (path.startsWith(QLatin1String("//")))
        path = path.mid(2);
    const QFileInfo info(path);
    // A directory holds the store file; anything else names the file itself.
    if (info.isDir() || path.endsWith(QLatin1Char('/')) || info.suffix().isEmpty())
        return {StoreLocation::Kind::SQLite, sqliteFileIn(path)};
    return {StoreLocation::Kind::SQLite, path};
}

QString settingsFile(const QString &name)
{
    const QString relative = QStringLiteral("tirvana/") + name;
    const QString found = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, relative);
    if (!found.isEmpty())
        return found;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(relative);
}

StoreLocation resolveAlias(const QString &alias)
{
    const QByteArray envName = "TIRVANA_" + alias.toUpper().toLatin1();
    const QString fromEnv = qEnvironmentVariable(envName.constData());
    if (!fromEnv.isEmpty())
        return locationFromUrl(fromEnv);

    const QString ini = settingsFile(QStringLiteral("aliases.ini"));
    if (QFileInfo::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        const QString url = settings.value(alias + QStringLiteral("/url")).toString();
        if (!url.isEmpty())
            return locationFromUrl(url);
    }

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {StoreLocation::Kind::SQLite, sqliteFileIn(QDir(dataDir).filePath(QStringLiteral("tirvana/") + alias))};
}

} // namespace db

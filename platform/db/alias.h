#pragma once

#include <QString>

namespace db {

// Where an alias points: a SQLite directory (or file) or a PostgreSQL URL.
struct StoreLocation
{
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString target; // the SQLite file path, or the PostgreSQL URL
};

// The alias "yol" resolves from $TIRVANA_YOL, then from [yol] url= in
// $XDG_CONFIG_HOME/tirvana/aliases.ini, then to $XDG_DATA_HOME/tirvana/yol.
// Other aliases follow the same rule with their own name.
StoreLocation resolveAlias(const QString &alias);

// A settings file of the programs ("aliases.ini", "server.ini"): the user's own,
// $XDG_CONFIG_HOME/tirvana/NAME, when there is one, else the system's in $XDG_CONFIG_DIRS
// (/etc/xdg/tirvana/NAME, or /etc/tirvana/NAME for the service), else the user's path.
QString settingsFile(const QString &name);

// The location named by a directory, a "sqlite:" path or a "postgresql://" URL.
StoreLocation locationFromUrl(const QString &url);

// The SQLite file inside a store directory.
QString sqliteFileIn(const QString &directory);

} // namespace db
